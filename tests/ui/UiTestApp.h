#pragma once
// The Qt side of the UI tests: one application object per test process (offscreen unless a
// test needs the real display and tray), waiting on the event loop, and message boxes
// answered by the test.
#include <QString>
#include <functional>
#include <vector>

#include "ui/toolkit/MessageBox.h"

class CMainWnd;
class DSRecorder;
class QApplication;

// Qt's offscreen platform, the program's style and controls.
QApplication& OffscreenApp();
// The X display of ./test.sh (xcb); call after QC_REQUIRE_DISPLAY().
QApplication& DisplayApp();

// Runs the event loop until condition holds or timeoutMs passed; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for a while (lets posted work and timers run).
void Pump(int ms = 50);
// UI thread: hands the recorder to the main window as a recording page does, waits until it
// has opened its devices, and ends the countdown. False when the recording did not begin.
bool BeginRecording(CMainWnd& window, DSRecorder* recorder);

// While alive, work that other threads hand to the UI thread (RunOnUiThread) is posted to
// the event loop, as the main window arranges it in the program; for tests that run pages
// without the main window, whose background work (covers, thumbnails) must not touch
// widgets from its own thread.
class PostingUiDispatcher {
public:
    PostingUiDispatcher();
    ~PostingUiDispatcher();
    PostingUiDispatcher(const PostingUiDispatcher&) = delete;
    PostingUiDispatcher& operator=(const PostingUiDispatcher&) = delete;
};

// While alive, message boxes are answered with `answer` and recorded instead of shown.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = kMessageOk);
    ~MessageRecorder();
    std::vector<QString> texts;
    std::vector<QString> captions;
    std::vector<MessageButtons> kinds;
    int answer;
};
