#include "ui/editor/EditorClock.h"

#include <cstdlib>

// The sign is split off so the magnitude is formatted; hours do not wrap. For example, -61005
// gives "-0:01:01.005".
QString EditorClock(int64_t ms) {
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    const int64_t t = std::llabs(ms);
    return sign + QStringLiteral("%1:%2:%3.%4")
                      .arg(t / 3600000)
                      .arg(t / 60000 % 60, 2, 10, QLatin1Char('0'))
                      .arg(t / 1000 % 60, 2, 10, QLatin1Char('0'))
                      .arg(t % 1000, 3, 10, QLatin1Char('0'));
}

QString RulerLabel(int64_t ms, int64_t stepMs) {
    // chopped(4) drops ".mmm" for whole-second steps, so 61005 with a 5000 step gives "0:01:01".
    if (stepMs % 1000 != 0) return EditorClock(ms);
    return EditorClock(ms).chopped(4);
}
