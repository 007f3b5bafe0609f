#include "media/FrameCapturer.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "media/FFmpegReader.h"

FrameCapturer::FrameCapturer(FFmpegReader* reader, bool ownsReader, const char* threadName)
    : AsynTask<AVFrame*>(threadName), reader_(reader), ownsReader_(ownsReader) {}

FrameCapturer::~FrameCapturer() {
    bool onLooperThread;
    {
        std::lock_guard lock(stopLock_);
        destroying_ = true;
        onLooperThread = looperThread_ == std::this_thread::get_id();
    }
    // The base destructor would end the Looper only after this object's part is gone, while
    // its thread could still be inside step(). cancel() ends the steps and, through onStop,
    // says when the Looper thread is done with this object (at once when there is none).
    cancel();
    if (!onLooperThread) {
        std::unique_lock lock(stopLock_);
        stoppedCondition_.wait(lock, [this] { return stoppedForDestruction_; });
    }
    closeReader();
}

FFmpegReader* FrameCapturer::reader() const {
    std::lock_guard lock(readerLock_);
    return reader_;
}

void FrameCapturer::closeReader() {
    std::lock_guard lock(readerLock_);
    if (!reader_) return;
    reader_->close();
    if (ownsReader_) {
        delete reader_;
        reader_ = nullptr;
    }
}

void FrameCapturer::onStart() {
    reopensLeft_ = reopenTries_;
    AsynTask<AVFrame*>::onStart();
    char message[512] = {};
    {
        std::lock_guard lock(readerLock_);
        if (!reader_ || reader_->open(true)) return;
        snprintf(message, sizeof message, "打开%s失败", reader_->url().c_str());
    }
    onError(message);
}

void FrameCapturer::step() {
    {
        std::lock_guard lock(stopLock_);
        looperThread_ = std::this_thread::get_id();
    }
    FramePtr frame(av_frame_alloc());
    bool read;
    {
        std::lock_guard lock(readerLock_);
        read = frame && reader_ && reader_->readFrame(frame.get()) >= 0;
    }
    if (!read) {
        frame.reset();
        if (reopenReader()) return;
        onError("读取frame失败");
        return;
    }
    reopensLeft_ = reopenTries_;
    publishProgress(frame.release());  // the listener takes the frame over
}

bool FrameCapturer::reopenReader() {
    if (reopensLeft_ <= 0) return false;
    --reopensLeft_;
    // A device that has just changed may need a moment before it opens again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(readerLock_);
    if (!reader_) return false;
    reader_->close();
    return reader_->open(true);
}

void FrameCapturer::onStop() {
    bool destroying;
    {
        std::lock_guard lock(stopLock_);
        destroying = destroying_;
    }
    if (!destroying) {
        // Reader first: a listener told of the stop may delete this capturer at once.
        closeReader();
        AsynTask<AVFrame*>::onStop();
        return;
    }
    std::lock_guard lock(stopLock_);
    stoppedForDestruction_ = true;
    stoppedCondition_.notify_all();
}
