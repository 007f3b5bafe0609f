/*
 * Holds the UI hooks the main window installs and routes work through them. runOnUiThread and
 * windowExists copy their hook under mutex_ and call it after unlocking. RunDetached starts named,
 * detached threads.
 */
#include "core/UiDispatcher.h"

#include <string>

#include "platform/ThreadName.h"

UiDispatcher& UiDispatcher::instance() {
    static UiDispatcher* dispatcher = new UiDispatcher;  // lives until the process ends
    return *dispatcher;
}

void UiDispatcher::install(PostFunction post, std::thread::id uiThread,
                           WindowExistsFunction windowExists) {
    std::lock_guard lock(mutex_);
    post_ = std::move(post);
    uiThread_ = uiThread;
    windowExists_ = std::move(windowExists);
}

// Afterwards uiThread_ holds the id of no thread, so isUiThread is false on every thread and
// runOnUiThread runs functions inline.
void UiDispatcher::uninstall() { install(nullptr, std::thread::id(), nullptr); }

bool UiDispatcher::isUiThread() const {
    std::lock_guard lock(mutex_);
    return uiThread_ == std::this_thread::get_id();
}

void UiDispatcher::runOnUiThread(std::function<void()> function) {
    PostFunction post;
    {
        std::lock_guard lock(mutex_);
        // post_ is called after the lock is dropped, so a post function that calls back into the
        // dispatcher does not block on mutex_.
        if (uiThread_ != std::this_thread::get_id()) post = post_;
    }
    if (post)
        post(std::move(function));
    else
        function();
}

bool UiDispatcher::windowExists(void* window) const {
    WindowExistsFunction exists;
    {
        std::lock_guard lock(mutex_);
        exists = windowExists_;
    }
    return exists ? exists(window) : false;
}

void RunOnUiThread(std::function<void()> function) {
    UiDispatcher::instance().runOnUiThread(std::move(function));
}

void RunDetached(std::function<void()> function, const char* threadName) {
    // Copied because the thread may start after the caller's string is gone.
    std::string name = threadName;
    std::thread([function = std::move(function), name] {
        SetCurrentThreadName(name.c_str());
        function();
    }).detach();
}
