#include "platform/GlobalKeyGrab.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>

#include "platform/ThreadName.h"

namespace {

// Xlib's error handler is process-wide: it is swapped only around our own requests, under
// this lock, and an error just marks the grab as failed instead of ending the process.
std::mutex errorMutex;  // protects grabFailed and the swap of the handler
bool grabFailed = false;

int NoteError(Display*, XErrorEvent*) {
    grabFailed = true;
    return 0;
}

// Caps Lock and Num Lock would otherwise make the keys pass ungrabbed.
const unsigned kLockModifiers[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

void ChangeGrab(Display* display, bool grab) {
    const Window root = DefaultRootWindow(display);
    for (KeySym sym : {XK_F8, XK_F10}) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (!code) continue;
        for (unsigned modifiers : kLockModifiers) {
            if (grab) XGrabKey(display, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
            else XUngrabKey(display, code, modifiers, root);
        }
    }
}

}  // namespace

bool GlobalKeyGrab::Grab(Handler handler) {
    if (display_) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // A held key repeats as press/release pairs; with detection it releases once.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    bool failed;
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        grabFailed = false;
        auto previous = XSetErrorHandler(NoteError);
        ChangeGrab(display, true);
        XSync(display, False);
        failed = grabFailed;
        if (failed) {
            ChangeGrab(display, false);
            XSync(display, False);
        }
        XSetErrorHandler(previous);
    }
    const int wakeFd = failed ? -1 : eventfd(0, EFD_CLOEXEC);
    if (failed || wakeFd < 0) {
        XCloseDisplay(display);
        return false;
    }
    display_ = display;
    wakeFd_ = wakeFd;
    handler_ = std::move(handler);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void GlobalKeyGrab::Release() {
    if (!display_) return;
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) != sizeof one) {}
    thread_.join();
    ChangeGrab(display_, false);
    XSync(display_, False);
    XCloseDisplay(display_);
    close(wakeFd_);
    display_ = nullptr;
    wakeFd_ = -1;
    handler_ = nullptr;
}

// Grab thread: reads the connection's events until woken through wakeFd_.
void GlobalKeyGrab::Run() {
    SetCurrentThreadName("plat/keygrab");
    Display* display = display_;
    const KeyCode f8 = XKeysymToKeycode(display, XK_F8);
    const KeyCode f10 = XKeysymToKeycode(display, XK_F10);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyRelease) continue;
            if (event.xkey.keycode == f8) handler_(GrabbedKey::kF8);
            else if (event.xkey.keycode == f10) handler_(GrabbedKey::kF10);
        }
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the X server went away
    }
}
