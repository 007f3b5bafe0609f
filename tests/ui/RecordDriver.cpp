/*
 * Script threads call OnUiThread, which blocks until the UI thread has run the work, while
 * RunScriptBesideLoop keeps that thread's event loop going. Pointer and key input is sent as
 * xdotool command lines through RunShell. The tray icon's geometry and media properties are read
 * back from xdotool's and ffprobe's output through CaptureShell. The script-side functions are
 * meant for the script thread: a blocking queued call from the UI thread to itself would wait on
 * itself.
 */
#include "tests/ui/RecordDriver.h"

#include <QApplication>
#include <QMetaObject>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <sstream>
#include <thread>

#include "media/CaptureDevices.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"

void OnUiThread(const std::function<void()>& f) {
    // BlockingQueuedConnection queues f to qApp's thread and waits until it has run, so OnUi's
    // captures by reference stay valid.
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

bool RunScriptBesideLoop(const std::function<void()>& script, int timeoutMs,
                         const std::function<void()>& finish) {
    // The thread captures locals by reference, so it has to be joined before this function
    // returns.
    std::atomic<bool> done{false};
    std::thread thread([&] {
        script();
        if (finish) finish();
        done = true;
    });
    // This thread waits with the loop running, so the script's OnUi calls are served.
    const bool finished = WaitFor([&] { return done.load(); }, timeoutMs);
    // A late script gets up to a minute more with the loop still running; joining at once would
    // leave a pending OnUi call unserved and the join would never end.
    if (!finished) WaitFor([&] { return done.load(); }, 60000);
    thread.join();
    return finished;
}

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    // Checks at 0, 50, 100 ms and so on; the default 10000 ms makes 201 checks, plus the time the
    // checks themselves take.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The centre in widget coordinates, mapped to screen coordinates because xdotool moves in those.
QPoint CentreOf(const QWidget* control) { return control->mapToGlobal(control->rect().center()); }

void ClickAt(const QPoint& point, int button) {
    // The 0.1 s between the move and the click lets the pointer's arrival be seen first.
    RunShell("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
             " sleep 0.1 click " + std::to_string(button));
}

void DragFromTo(const QPoint& from, const QPoint& to) {
    std::string command = "xdotool mousemove " + std::to_string(from.x()) + " " +
                          std::to_string(from.y()) + " sleep 0.1 mousedown 1";
    for (int step = 1; step <= 5; ++step) {
        // Steps 1 to 5 of the way: from (0,0) to (100,50) this visits (20,10), (40,20) and so on
        // up to (100,50), so the last step lands on `to`.
        const QPoint at = from + (to - from) * step / 5;
        command += " sleep 0.05 mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y());
    }
    RunShell(command + " sleep 0.1 mouseup 1");
}

void PressKey(const std::string& key) { RunShell("xdotool key " + key); }

bool TrayIconCenter(QPoint* center) {
    // The X windows owned by this process, one id per word.
    std::istringstream ids(CaptureShell("xdotool search --pid " + std::to_string(getpid()) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        const std::string shell = CaptureShell("xdotool getwindowgeometry --shell " + id);
        int x = 0, y = 0, width = 0, height = 0;
        // An id whose geometry output does not match the expected shape is skipped.
        if (sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height) != 4)
            continue;
        // The first window no larger than 64x64 and not at the origin is taken as the tray icon;
        // for example, 22x22 at (1800,4) gives (1811,15).
        if (width > 0 && width <= 64 && height <= 64 && (x > 0 || y > 0)) {
            *center = QPoint(x + width / 2, y + height / 2);
            return true;
        }
    }
    return false;
}

CaptureInput LavfiSource(const std::string& graph) {
    CaptureInput input;
    input.formatName = "lavfi";
    // With the lavfi format, the graph itself is the input's URL.
    input.url = graph;
    return input;
}

std::string SineMicrophone() {
    std::vector<std::string> devices;
    ListCaptureDevices(devices, DeviceKind::Audio);
    // The first audio device whose name contains "Sine". When there is none, the result is empty,
    // which callers assert against.
    for (const std::string& name : devices)
        if (name.find("Sine") != std::string::npos) return name;
    return {};
}

double MediaSeconds(const std::string& path) {
    // atof gives 0 when ffprobe prints nothing, as for a missing file.
    return std::atof(CaptureShell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
}

std::string VideoSize(const std::string& path) {
    std::string size = CaptureShell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                    "-of csv=p=0:s=x '" + path + "'");
    while (!size.empty() && (size.back() == '\n' || size.back() == ' ')) size.pop_back();
    return size;
}

bool HasAudio(const std::string& path) {
    // True if the file has at least one audio stream.
    return CaptureShell("ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 '" +
                        path + "'").find("audio") != std::string::npos;
}
