#pragma once
// The "同时录制系统声音" box of the recording pages: shown only where the computer's sound
// can be recorded (the speakers have a monitor), its state kept in the settings.
class QCheckBox;

// Shows or hides the box and checks it as the settings say; every toggle is saved. A null
// box (a page without one) is left alone.
void SetUpSystemSoundBox(QCheckBox* box);
// The user asks for the computer's sound: the box is there, shown and checked.
bool SystemSoundWanted(const QCheckBox* box);
