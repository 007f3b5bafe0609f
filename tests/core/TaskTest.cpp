/*
 * Tests AsynTask, AsynUpdater and ReleaseRegistry. CountingTask sleeps about 1 ms per step,
 * publishing its count, and completes or fails at a set step; EventLog records each listener call
 * with its thread, so tests can wait on an event and check the order. The task tests drive
 * execute, pause, resume and cancel from the test thread while the task steps on its own Looper
 * thread, including races timed by random delays and destruction mid-run. The updater tests show
 * how requests collapse and how stopping waits, and the registry test shows deferred deletion.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/AsynTask.h"
#include "core/AsynUpdater.h"
#include "core/ReleaseRegistry.h"

using namespace std::chrono_literals;

namespace {

// Counts to `steps`, publishing each count, then completes (or fails when told to).
class CountingTask : public AsynTask<long long> {
public:
    explicit CountingTask(long long steps, bool fail = false)
        : AsynTask("test/count"), steps_(steps), fail_(fail) {}
    // Atomic because the Looper thread writes it while tests read it.
    std::atomic<long long> done{0};

protected:
    // Each call counts one step; at steps_ it reports failure or completion, after which the tests
    // expect no further steps.
    void step() override {
        std::this_thread::sleep_for(1ms);
        publishProgress(++done);
        if (done < steps_) return;
        if (fail_) onError("broken");
        else onComplete();
    }

private:
    long long steps_;
    bool fail_;
};

// Records every notification with the thread it came on.
class EventLog : public StatusChangedListener<long long> {
public:
    void onStarted() override { add("started"); }
    void onPaused() override { add("paused"); }
    void onResumed() override { add("resumed"); }
    void onProgress(long long) override { ++progress; }
    void onFailed(const char* message) override { add(std::string("failed:") + message); }
    void onStopped() override { add("stopped"); }
    void onCompleted() override { add("completed"); }

    // Waits until `event` has been seen; false after two seconds.
    bool waitFor(const std::string& event) {
        std::unique_lock lock(mutex);
        // Waits on the condition that add() signals, rechecking the whole list each time, so an
        // event logged before the call also counts.
        return condition.wait_for(lock, 2s, [&] {
            for (auto& e : events) if (e.first == event) return true;
            return false;
        });
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.first);
        return out;
    }
    std::thread::id threadOf(const std::string& event) {
        std::lock_guard lock(mutex);
        for (auto& e : events) if (e.first == event) return e.second;
        return {};
    }
    std::atomic<int> progress{0};

private:
    // Stores the calling thread's id with the event, so tests can tell which thread delivered it.
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back({std::move(event), std::this_thread::get_id()});
        condition.notify_all();
    }
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<std::pair<std::string, std::thread::id>> events;
};

using Names = std::vector<std::string>;

}  // namespace

TEST(AsynTask, RunsToCompletionOnItsOwnThreadOnce) {
    CountingTask task(20);
    EventLog log;
    task.addStatusChangedListener(&log);
    task.addStatusChangedListener(&log);  // not added twice
    EXPECT_EQ(task.status(), kTaskNotStarted);
    task.execute(1);
    task.execute(1);  // a running task starts no second thread
    ASSERT_TRUE(log.waitFor("completed"));
    EXPECT_EQ(task.status(), kTaskCompleted);
    EXPECT_EQ(task.done, 20);
    EXPECT_EQ(log.progress, 20);
    // Exactly one started and one completed show that both the duplicate listener and the second
    // execute were ignored; progress events are counted, not logged.
    EXPECT_EQ(log.names(), (Names{"started", "completed"}));
    EXPECT_NE(log.threadOf("started"), std::this_thread::get_id());
    task.cancel();  // after completion: only reports the stop
    EXPECT_TRUE(log.waitFor("stopped"));
    EXPECT_EQ(task.status(), kTaskCompleted);
}

TEST(AsynTask, ResumeOfANeverStartedTaskStartsItWithResumed) {
    CountingTask task(5);
    EventLog log;
    task.addStatusChangedListener(&log);
    task.resume();
    ASSERT_TRUE(log.waitFor("completed"));
    EXPECT_EQ(log.names(), (Names{"resumed", "completed"}));
}

TEST(AsynTask, PauseBlocksSteppingUntilResume) {
    CountingTask task(1000000);
    EventLog log;
    task.addStatusChangedListener(&log);
    task.execute(1);
    task.pause();
    ASSERT_TRUE(log.waitFor("paused"));
    EXPECT_EQ(task.status(), kTaskPaused);
    // While the task is paused, done must not move over the next 50 ms.
    long long atPause = task.done;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(task.done, atPause);
    task.resume();
    ASSERT_TRUE(log.waitFor("resumed"));
    EXPECT_EQ(task.status(), kTaskRunning);
    while (task.done == atPause) std::this_thread::sleep_for(1ms);
    task.cancel();
    ASSERT_TRUE(log.waitFor("stopped"));
    EXPECT_EQ(log.names(), (Names{"started", "paused", "resumed", "stopped"}));
}

TEST(AsynTask, CancelWhilePausedStopsWithoutResuming) {
    CountingTask task(1000000);
    EventLog log;
    task.addStatusChangedListener(&log);
    task.execute(1);
    task.pause();
    ASSERT_TRUE(log.waitFor("paused"));
    long long atPause = task.done;
    task.cancel();
    ASSERT_TRUE(log.waitFor("stopped"));
    EXPECT_EQ(task.status(), kTaskCancelled);
    EXPECT_EQ(log.names(), (Names{"started", "paused", "stopped"}));
    EXPECT_EQ(log.threadOf("stopped"), log.threadOf("started"));  // the Looper thread
    std::this_thread::sleep_for(30ms);
    // No step runs after a cancel taken while paused.
    EXPECT_EQ(task.done, atPause);
}

TEST(AsynTask, CancelWithoutLooperStopsAtOnce) {
    CountingTask task(5);
    EventLog log;
    task.addStatusChangedListener(&log);
    // With no Looper yet, cancel reports stopped at once and the status stays not started.
    task.cancel();
    EXPECT_EQ(log.names(), (Names{"stopped"}));
    EXPECT_EQ(task.status(), kTaskNotStarted);
}

TEST(AsynTask, FailureIsReportedAndTheTaskCanRunAgain) {
    CountingTask task(3, true);
    EventLog log;
    task.addStatusChangedListener(&log);
    task.execute(1);
    ASSERT_TRUE(log.waitFor("failed:broken"));
    EXPECT_EQ(task.status(), kTaskFailed);
    // Restart of a failed task; the old Looper is released just after onFailed, so retry
    // until the new one exists (execute on a live Looper does nothing).
    for (int i = 0; i < 2000 && task.done < 4; ++i) {
        task.execute(1);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(task.done, 4);
    ASSERT_TRUE(log.waitFor("started"));
    while (task.status() != kTaskFailed) std::this_thread::sleep_for(1ms);
    // done is never reset, so the rerun's first step makes it 4, which is already past steps_ = 3
    // and fails at once.
    EXPECT_EQ(task.done, 4);
}

namespace {

// update() holds until release is set or the updater for key 0 is stopped, so tests can keep a
// worker busy and pile requests on it.
class SlowUpdater : public AsynUpdater<int> {
public:
    SlowUpdater() : AsynUpdater("test/updater") {}
    std::atomic<int> updates{0};
    std::atomic<bool> inUpdate{false};
    std::atomic<bool> release{false};

protected:
    void update(int) override {
        inUpdate = true;
        while (!release && isUpdaterRunning(0)) std::this_thread::sleep_for(1ms);
        ++updates;
        inUpdate = false;
    }
};

}  // namespace

TEST(AsynUpdater, RequestsDuringAnUpdateCollapseIntoOne) {
    SlowUpdater updater;
    updater.requestUpdate(0);
    while (!updater.inUpdate) std::this_thread::sleep_for(1ms);
    // Ten requests arrive during one update; the test expects them to produce a single further
    // update, two in total.
    for (int i = 0; i < 10; ++i) updater.requestUpdate(0);
    updater.release = true;
    while (updater.updates < 2) std::this_thread::sleep_for(1ms);
    // The extra 50 ms give any stray third update time to show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(updater.updates, 2);
    EXPECT_TRUE(updater.isUpdaterRunning(0));
    updater.stopUpdater(0);
    EXPECT_FALSE(updater.isUpdaterRunning(0));
    EXPECT_FALSE(updater.isUpdaterRunning(1));  // never requested
}

TEST(AsynUpdater, StopWaitsForTheWorkerToLeave) {
    SlowUpdater updater;  // release stays false: update ends only when stopped
    updater.requestUpdate(0);
    while (!updater.inUpdate) std::this_thread::sleep_for(1ms);
    // Stopping makes isUpdaterRunning(0) false, which lets update() leave its loop; by the time
    // stopUpdater returns, the update has finished.
    updater.stopUpdater(0);
    // The worker left update() before stopUpdater returned, having counted its single update.
    EXPECT_FALSE(updater.inUpdate);
    EXPECT_EQ(updater.updates, 1);
}

namespace {

// Counts its own deletion and allows release only once workerDone is set.
struct Deferred : RSObject {
    explicit Deferred(std::atomic<int>* deleted) : deleted(deleted) {}
    ~Deferred() override { ++*deleted; }
    bool canRelease() override { return workerDone; }
    std::atomic<bool> workerDone{false};
    std::atomic<int>* deleted;
};

}  // namespace

TEST(ReleaseRegistry, DefersDeletionUntilTheObjectAllowsIt) {
    std::atomic<int> deleted{0};
    auto* ready = new Deferred(&deleted);
    ready->workerDone = true;
    ReleaseRegistry::instance().release(ready);
    EXPECT_EQ(deleted, 1);

    auto* busy = new Deferred(&deleted);
    // stopRequested comes from RSObject; canRelease still returns false, so release keeps the
    // object pending.
    busy->stopRequested = true;
    ReleaseRegistry::instance().release(busy);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(ReleaseRegistry::instance().pendingCount(), 1u);
    busy->workerDone = true;
    // Rechecks the pending objects and deletes those whose canRelease now returns true.
    ReleaseRegistry::instance().releasePending();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(ReleaseRegistry::instance().pendingCount(), 0u);
}

namespace {

// Stops its Looper in its own destructor, as every subclass with state should.
class SelfStoppingTask : public CountingTask {
public:
    using CountingTask::CountingTask;
    // Stopping here, before the CountingTask part is destroyed, keeps the Looper from stepping on
    // a half-destroyed object.
    ~SelfStoppingTask() override { stopLooperAndWait(); }
};

}  // namespace

TEST(AsynTask, DestroyingARunningTaskStopsItsStepsFirst) {
    auto* task = new SelfStoppingTask(1000000);
    task->execute(1);
    while (task->done < 3) std::this_thread::sleep_for(1ms);
    delete task;  // no step may run on the destroyed object (sanitizers watch this)
}

namespace {

// Threads of this process, from the kernel's own list.
int ThreadCount() {
    // Counts the entries of /proc/self/task, one per thread; this works only on Linux.
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Polls every millisecond; returns true as soon as condition holds and false once limit has
// passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `call` on another thread; false when it has not returned within two seconds (the
// thread is then left behind, and the test fails anyway).
bool ReturnsInTime(std::function<void()> call) {
    // done is shared so the detached thread can still set it after this function has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([call = std::move(call), done] {
        call();
        *done = true;
    }).detach();
    return WaitUntil([&] { return done->load(); });
}

// Holds the calling thread for 0 to 1.5 ms, so that two calls meet the Looper at every
// point of its work.
void SmallRandomDelay(std::mt19937& random) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
}

struct TransitionCase {
    const char* name;
    // Acts on a running task after pause(); true when the task ended as expected.
    std::function<bool(SelfStoppingTask*&, EventLog&)> actAndCheck;
};

}  // namespace

// Requests in tight succession race the Looper taking them; whatever the order, no task
// stays paused with nobody to wake it, and every thread ends.
TEST(AsynTask, TransitionsInTightSuccessionNeverLeaveATaskStuck) {
    const TransitionCase cases[] = {
        {"pause then cancel",
         [](SelfStoppingTask*& task, EventLog& log) {
             // The cancel may reach the Looper before or after the pause was taken; either way,
             // stopped must follow.
             task->cancel();
             if (!log.waitFor("stopped")) return false;
             long long stoppedAt = task->done;
             std::this_thread::sleep_for(3ms);
             return task->status() != kTaskPaused && task->done == stoppedAt;
         }},
        {"pause then resume",
         [](SelfStoppingTask*& task, EventLog&) {
             task->resume();
             // Whether the pause was taken or withdrawn, stepping goes on.
             long long resumedAt = task->done;
             // Three steps past the resume point prove the Looper is stepping again.
             return WaitUntil([&] { return task->done > resumedAt + 2; }) &&
                    task->status() == kTaskRunning;
         }},
        {"pause then destroy",
         [](SelfStoppingTask*& task, EventLog&) {
             SelfStoppingTask* doomed = task;
             // Clearing the caller's pointer tells the loop below that this task is already
             // deleted.
             task = nullptr;
             return ReturnsInTime([doomed] { delete doomed; });
         }},
    };
    // A fixed seed repeats the same delays on every run.
    std::mt19937 random(12345);
    const int threadsBefore = ThreadCount();
    for (const TransitionCase& transition : cases) {
        for (int round = 0; round < 100; ++round) {
            // Enough steps that no task completes within a round.
            auto* task = new SelfStoppingTask(1000000000);
            EventLog log;
            task->addStatusChangedListener(&log);
            task->execute(1);
            SmallRandomDelay(random);
            task->pause();
            SmallRandomDelay(random);
            EXPECT_TRUE(transition.actAndCheck(task, log)) << transition.name << ", round " << round;
            // Cases that leave the task alive delete it here, and that deletion must also return
            // within two seconds.
            if (task) {
                EXPECT_TRUE(ReturnsInTime([task] { delete task; })) << transition.name;
            }
        }
    }
    // Every Looper thread must have ended once all tasks are deleted; only threads that existed
    // before this test may remain.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }))
        << ThreadCount() << " threads left, " << threadsBefore << " before";
}

TEST(AsynTask, ResumeOfAFinishedTaskDoesNothing) {
    for (bool cancelled : {false, true}) {
        // The cancelled case needs a task that cannot finish on its own before it is paused.
        CountingTask task(cancelled ? 1000000000 : 3);
        EventLog log;
        task.addStatusChangedListener(&log);
        task.execute(1);
        if (cancelled) {
            task.pause();
            ASSERT_TRUE(log.waitFor("paused"));
            task.cancel();
            ASSERT_TRUE(log.waitFor("stopped"));
        } else {
            ASSERT_TRUE(log.waitFor("completed"));
        }
        const int status = task.status();
        const long long done = task.done;
        // Taken after the task finished, so a new Looper thread started by resume would raise the
        // count.
        const int threads = ThreadCount();
        task.resume();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(task.status(), status);
        EXPECT_EQ(task.done, done);  // no new Looper stepping a finished task
        EXPECT_LE(ThreadCount(), threads);
    }
}

TEST(AsynTask, FailureTextIsKeptForTheUser) {
    CountingTask task(2, true);
    EventLog log;
    task.addStatusChangedListener(&log);
    EXPECT_EQ(task.failureText(), "");
    task.execute(1);
    ASSERT_TRUE(log.waitFor("failed:broken"));
    // The text passed to onError stays readable after the failure.
    EXPECT_EQ(task.failureText(), "broken");
}
