#pragma once
// Times as the editor shows them: "H:MM:SS.mmm", exact to the millisecond (the picture a
// teacher cuts at must be the one the clock names).
#include <QString>
#include <cstdint>

QString EditorClock(int64_t ms);
// A ruler label: whole seconds when the ruler's step is, else with milliseconds.
QString RulerLabel(int64_t ms, int64_t stepMs);
