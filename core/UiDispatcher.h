#pragma once
#include <functional>
#include <mutex>
#include <thread>

// Runs work on the UI thread without knowing the toolkit: the main window installs a
// function that posts a closure to its event loop, the UI thread's id, and a way to ask
// whether a window still exists.
class UiDispatcher {
public:
    using PostFunction = std::function<void(std::function<void()>)>;
    using WindowExistsFunction = std::function<bool(void* window)>;

    static UiDispatcher& instance();

    // Called by the main window when it initialises, before any controller exists.
    void install(PostFunction post, std::thread::id uiThread, WindowExistsFunction windowExists);
    // Forgets the installed functions (the main window is going away).
    void uninstall();

    bool isUiThread() const;
    // On the UI thread: calls the function before returning. Elsewhere: posts a copy and
    // returns at once. Without an installed UI (tests, tools) there is no UI thread to hop
    // to, and the function runs at once on the calling thread.
    void runOnUiThread(std::function<void()> function);
    // False once the window has been destroyed, and always false without an installed UI.
    bool windowExists(void* window) const;

private:
    UiDispatcher() = default;

    mutable std::mutex mutex_;  // protects the three fields below
    PostFunction post_;
    std::thread::id uiThread_;
    WindowExistsFunction windowExists_;
};

// Shorthand for UiDispatcher::instance().runOnUiThread(function).
void RunOnUiThread(std::function<void()> function);

// Starts a detached thread named threadName ("layer/role", at most 15 characters).
void RunDetached(std::function<void()> function, const char* threadName = "core/detached");
