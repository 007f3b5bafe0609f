#pragma once
// F8 and F10 for the whole desktop while a recording runs: a passive grab of the two keys
// on the X root window, on a display connection of its own that a thread of its own
// ("plat/keygrab") reads. Other programs do not see the two keys while grabbed.
#include <functional>
#include <thread>

enum class GrabbedKey {
    kF8,   // pause or resume
    kF10,  // stop
};

class GlobalKeyGrab {
public:
    // Called on the grab thread when a grabbed key is released (auto-repeat gives one release).
    using Handler = std::function<void(GrabbedKey key)>;

    GlobalKeyGrab() = default;
    ~GlobalKeyGrab() { Release(); }
    GlobalKeyGrab(const GlobalKeyGrab&) = delete;
    GlobalKeyGrab& operator=(const GlobalKeyGrab&) = delete;

    // Grabs both keys (with or without Caps Lock and Num Lock). False when there is no X
    // display or another program holds one of them; nothing stays grabbed then. A second
    // call while grabbed keeps the first grab and returns true.
    bool Grab(Handler handler);
    // Ungrabs, closes the connection and joins the thread; waits for a running handler.
    void Release();
    bool grabbed() const { return display_ != nullptr; }

private:
    void Run();

    // Set by Grab, cleared by Release (the thread reads them in between).
    struct _XDisplay* display_ = nullptr;
    int wakeFd_ = -1;  // an eventfd that ends the thread
    Handler handler_;
    std::thread thread_;
};
