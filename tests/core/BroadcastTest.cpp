/*
 * Tests BroadcastCenter, the process-wide singleton that calls the receivers registered for a
 * filter, and UiDispatcher, which runs closures on an installed UI thread. FakeUiThread stands in
 * for that thread: it installs a poster, its thread id and a window-liveness check into
 * UiDispatcher, and runs posted closures in order until a null closure ends its loop. Each test
 * unregisters what it registered, because the center outlives the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"

using namespace std::chrono_literals;

namespace {

// Appends its id and the filter it was sent to a shared log, so tests can check delivery order
// across receivers.
struct RecordingReceiver : BroadcastReceiver {
    explicit RecordingReceiver(std::vector<std::pair<int, BroadcastFilter>>* log, int id)
        : log(log), id(id) {}
    void OnReceive(BroadcastFilter key, void*) override { log->push_back({id, key}); }
    std::vector<std::pair<int, BroadcastFilter>>* log;
    int id;
};

// A stand-in UI thread: runs posted closures in order until stopped.
class FakeUiThread {
public:
    // The constructor spins until run() has stored the new thread's id, because install needs that
    // id to recognise calls made on the UI thread.
    FakeUiThread() : thread_([this] { run(); }) {
        while (id_ == std::thread::id()) std::this_thread::yield();
        UiDispatcher::instance().install([this](std::function<void()> f) { post(std::move(f)); },
                                         id_, [this](void* w) { return w == liveWindow; });
    }
    // Uninstalls before stopping, so no closure is posted to a thread that has already ended; the
    // null closure then makes run() return.
    ~FakeUiThread() {
        UiDispatcher::instance().uninstall();
        post(nullptr);
        thread_.join();
    }
    void post(std::function<void()> f) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(f));
        condition_.notify_one();
    }
    std::thread::id id() const { return id_; }
    std::atomic<void*> liveWindow{nullptr};

private:
    void run() {
        id_ = std::this_thread::get_id();
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock lock(mutex_);
                condition_.wait(lock, [this] { return !queue_.empty(); });
                f = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!f) return;
            f();
        }
    }
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::function<void()>> queue_;
    std::atomic<std::thread::id> id_{};
    // Declared last so the thread starts only after the mutex, queue and id it uses have been
    // constructed.
    std::thread thread_;
};

}  // namespace

TEST(BroadcastCenter, DeliversInRegistrationOrderAndUnregistersEverywhere) {
    BroadcastCenter& center = BroadcastCenter::instance();
    std::vector<std::pair<int, BroadcastFilter>> log;
    RecordingReceiver first(&log, 1), second(&log, 2);
    center.Register(&first, StartRecord);
    center.Register(&first, PauseRecord);
    center.Register(&second, StartRecord);
    center.Send(StartRecord);
    center.Send(PauseRecord);
    center.Send(StopRecord);  // nobody registered: nothing happens
    using Entry = std::pair<int, BroadcastFilter>;
    // Within each send, receivers are called in registration order: StartRecord reaches 1 then 2,
    // PauseRecord reaches only 1, and StopRecord reaches nobody.
    EXPECT_EQ(log, (std::vector<Entry>{{1, StartRecord}, {2, StartRecord}, {1, PauseRecord}}));

    // Removes first from every filter it was registered for, leaving PauseRecord with no receiver.
    center.Unregister(&first);
    EXPECT_FALSE(center.hasReceivers(PauseRecord));
    EXPECT_TRUE(center.hasReceivers(StartRecord));
    log.clear();
    center.Send(StartRecord);
    center.Send(PauseRecord);
    EXPECT_EQ(log, (std::vector<Entry>{{2, StartRecord}}));
    center.Unregister(&second);
    EXPECT_FALSE(center.hasReceivers(StartRecord));
}

// Closing every window from a broadcast deletes windows whose receivers come later in the
// same delivery: they must not be called (under AddressSanitizer a call would be a
// use after free), and a receiver made meanwhile at any address is not either.
TEST(BroadcastCenter, ReceiversUnregisteredDuringASendAreNotCalled) {
    BroadcastCenter& center = BroadcastCenter::instance();
    std::vector<std::pair<int, BroadcastFilter>> log;
    auto later = std::make_unique<RecordingReceiver>(&log, 2);
    std::unique_ptr<RecordingReceiver> madeMeanwhile;
    struct Closer : BroadcastReceiver {
        std::function<void()> close;
        void OnReceive(BroadcastFilter, void*) override { close(); }
    } closer;
    // Runs inside the send: it deletes the next receiver and registers a new one for the same
    // filter before delivery moves on.
    closer.close = [&] {
        center.Unregister(later.get());
        later.reset();
        madeMeanwhile = std::make_unique<RecordingReceiver>(&log, 3);
        center.Register(madeMeanwhile.get(), CloseAllWindows);
    };
    center.Register(&closer, CloseAllWindows);
    center.Register(later.get(), CloseAllWindows);
    center.Send(CloseAllWindows);
    EXPECT_TRUE(log.empty());
    center.Unregister(&closer);
    center.Unregister(madeMeanwhile.get());
}

TEST(BroadcastCenter, SendsFromWorkerThreadOnThatThread) {
    struct ThreadReceiver : BroadcastReceiver {
        void OnReceive(BroadcastFilter, void* object) override {
            thread = std::this_thread::get_id();
            value = reinterpret_cast<intptr_t>(object);
        }
        std::thread::id thread;
        intptr_t value = 0;
    } receiver;
    BroadcastCenter::instance().Register(&receiver, RecordHistoryChanged);
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        // The integer 7 travels as the object pointer and is read back by the receiver.
        BroadcastCenter::instance().Send(RecordHistoryChanged, reinterpret_cast<void*>(intptr_t{7}));
    }).join();
    BroadcastCenter::instance().Unregister(&receiver);
    EXPECT_EQ(receiver.thread, worker);
    EXPECT_EQ(receiver.value, 7);
}

TEST(UiDispatcher, RunsAtOnceOnTheUiThreadAndPostsFromOthers) {
    FakeUiThread ui;
    std::atomic<int> step{0};
    std::promise<std::thread::id> ranOn;
    // From the UI thread: runs before RunOnUiThread returns.
    ui.post([&] {
        RunOnUiThread([&] { step = 1; });
        EXPECT_EQ(step, 1);
        step = 2;
    });
    while (step != 2) std::this_thread::sleep_for(1ms);
    // From another thread: returns at once, runs later on the UI thread.
    std::mutex gate;
    // The test holds the gate, so the next posted closure blocks the UI thread until it is
    // unlocked.
    gate.lock();
    ui.post([&] { gate.lock(); gate.unlock(); });  // holds the UI thread busy
    RunOnUiThread([&] { ranOn.set_value(std::this_thread::get_id()); });
    auto future = ranOn.get_future();
    // After 50 ms the closure has still not run, showing that RunOnUiThread queued it rather than
    // running it on this thread.
    EXPECT_EQ(future.wait_for(50ms), std::future_status::timeout);
    gate.unlock();
    EXPECT_EQ(future.get(), ui.id());
}

TEST(UiDispatcher, WithoutUiRunsOnTheCallingThread) {
    bool ran = false;
    // No FakeUiThread exists here, so nothing is installed and the closure runs before
    // RunOnUiThread returns.
    RunOnUiThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(BroadcastCenter, SendWhenGoneWaitsForTheWindow) {
    FakeUiThread ui;
    int window = 0;
    // The liveness check installed by FakeUiThread reports this address as a live window until
    // liveWindow is cleared.
    ui.liveWindow = &window;
    struct Waiter : BroadcastReceiver {
        void OnReceive(BroadcastFilter, void*) override { got.set_value(std::chrono::steady_clock::now()); }
        std::promise<std::chrono::steady_clock::time_point> got;
    } waiter;
    BroadcastCenter::instance().Register(&waiter, ShowWindows);
    BroadcastCenter::instance().SendWhenGone(&window, ShowWindows);
    auto future = waiter.got.get_future();
    EXPECT_EQ(future.wait_for(200ms), std::future_status::timeout);  // window still there
    auto gone = std::chrono::steady_clock::now();
    // Clearing liveWindow makes the liveness check fail, which should let the pending send go out.
    ui.liveWindow = nullptr;
    auto sent = future.get();
    BroadcastCenter::instance().Unregister(&waiter);
    EXPECT_GE(sent - gone, 100ms);
    EXPECT_LT(sent - gone, 1000ms);
}
