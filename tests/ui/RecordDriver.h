#pragma once
// Driving the recording windows as a user does, from a script thread while the test's main
// thread runs the event loop (the pages run modal loops of their own): the pointer and keys
// go through the X server with xdotool, and what the script reads or sets in the windows
// runs on the UI thread.
#include <QApplication>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>
#include <type_traits>

// Runs f on the UI thread and returns its result; call from the script thread.
void OnUiThread(const std::function<void()>& f);
template <class F>
auto OnUi(F f) -> decltype(f()) {
    if constexpr (std::is_void_v<decltype(f())>) {
        OnUiThread(f);
    } else {
        decltype(f()) result{};
        OnUiThread([&] { result = f(); });
        return result;
    }
}

// The visible top-level window of that class, or null (UI thread).
template <class T>
T* VisibleWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) return window;
    return nullptr;
}

// Runs the script on a thread of its own while this (UI) thread runs the event loop; then
// `finish` on the script's thread, before the loop is let go. False when the script ran past
// timeoutMs; it is still waited for, up to a minute more, so that it ends before its test.
bool RunScriptBesideLoop(const std::function<void()>& script, int timeoutMs,
                         const std::function<void()>& finish = {});

// Polls the condition (evaluated on the script thread) every 50 ms; false on time-out.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 10000);

// The centre of a control on the screen (UI thread).
QPoint CentreOf(const QWidget* control);
void ClickAt(const QPoint& point, int button = 1);
// Presses the button at from, moves to `to` in steps, releases.
void DragFromTo(const QPoint& from, const QPoint& to);
void PressKey(const std::string& key);

// The icon's centre inside the real tray (Qt only knows it relative to the tray).
bool TrayIconCenter(QPoint* center);

// A capture source standing in for a camera: a lavfi graph.
struct CaptureInput;
CaptureInput LavfiSource(const std::string& graph);

// The sine source of ./test.sh's PulseAudio, by its device name.
std::string SineMicrophone();

// The duration in seconds and the size of the video of a file, from ffprobe.
double MediaSeconds(const std::string& path);
std::string VideoSize(const std::string& path);  // "WIDTHxHEIGHT"
bool HasAudio(const std::string& path);
