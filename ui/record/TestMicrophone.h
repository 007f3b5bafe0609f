#pragma once
// The microphone test of the recording and settings pages.
#include <QString>

class CBaseWnd;

// selection: the audio list's shown text. Shows "未选择音频输入设备" for none and the busy
// message when the device cannot be opened; otherwise runs the microphone test window
// modally over owner. UI thread.
void TestMicrophone(CBaseWnd* owner, const QString& selection);
