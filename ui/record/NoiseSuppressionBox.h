#pragma once
// The "麦克风降噪" box of the recording pages: noise suppression on the microphone, its state
// kept in the settings (on unless the teacher turned it off).
#include <functional>

class QCheckBox;

// Checks the box as the settings say; every toggle is saved and told to changed. A null box
// (a page without one) is left alone.
void SetUpNoiseSuppressionBox(QCheckBox* box, std::function<void(bool on)> changed);
// Whether the microphone is to be cleaned of noise: the box's state, or the settings' when
// the page has no box.
bool NoiseSuppressionWanted(const QCheckBox* box);
