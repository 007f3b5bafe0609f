#pragma once
// Turns a reader (in practice a capture device) into a background task that reads one frame
// per step and hands it to its listener's onProgress. Ownership of each frame passes to the
// listener, which frees it; every listener gets the same pointer, so a capturer has exactly
// one listener, registered before execute(1). Stopping is cancel().
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/AsynTask.h"
#include "media/FFmpegPtr.h"

class FFmpegReader;

class FrameCapturer : public AsynTask<AVFrame*> {
public:
    // ownsReader: the capturer deletes the reader when it stops or is destroyed.
    // threadName: "cap/<device>", at most 15 characters.
    FrameCapturer(FFmpegReader* reader, bool ownsReader, const char* threadName = "cap/device");
    // Stops the Looper (listeners get no more calls), waits until its thread has left this
    // object's code, then closes the reader and deletes it if owned.
    ~FrameCapturer() override;

    FFmpegReader* reader() const;
    // Before execute: when a read fails, close and reopen the device up to `tries` times
    // in a row before failing (a screen given another resolution fails its next read and
    // opens fine at the new size).
    void setReopenTries(int tries) { reopenTries_ = tries; }

protected:
    // All run on the capturer's Looper thread ("cap/..."), except onStop after a cancel of a
    // capturer without a running Looper, which runs on the cancelling thread.
    void step() override;
    void onStart() override;
    void onStop() override;

private:
    void closeReader();
    // Looper thread; true when the reader is open again.
    bool reopenReader();

    mutable std::mutex readerLock_;  // protects reader_ (reading, opening, closing, deleting)
    FFmpegReader* reader_;
    const bool ownsReader_;

    std::mutex stopLock_;  // protects destroying_, stoppedForDestruction_, looperThread_
    std::condition_variable stoppedCondition_;
    bool destroying_ = false;             // the destructor has begun: no more notifications
    bool stoppedForDestruction_ = false;  // onStop has run after the destructor's cancel
    std::thread::id looperThread_;        // the thread that last ran a step

    int reopenTries_ = 0;
    int reopensLeft_ = 0;  // Looper thread: reopens allowed before the next good read
};
