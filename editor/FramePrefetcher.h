#pragma once
// Reads a LaneReader ahead on a thread of its own into a short queue, so that decoding and
// conversion run beside the consumer's own work (the encoder, during generation). Each frame
// may go through a further stage on that thread before it is queued (generation burns in
// the logo there).
//
// Queue contract: the reading thread blocks while `capacity` frames wait; next() blocks
// while none waits and the lane has not ended. Queued frames belong to the prefetcher, a
// returned one to the caller.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "editor/LaneReader.h"
#include "media/FFmpegPtr.h"

class FramePrefetcher {
public:
    // Runs on the reading thread for every frame read; returns the frame to queue, or null
    // to leave it out.
    using Stage = std::function<FramePtr(FramePtr)>;

    // Starts reading at once; the reader must already be preparing. What the stage uses
    // must outlive the prefetcher.
    FramePrefetcher(LaneReaderPtr reader, size_t capacity, const char* threadName, Stage stage = {});
    // Stops and joins the reading thread, then releases the reader.
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // Consumer thread: the lane's next frame, or null at its end.
    AVFrame* next();
    // After next() returned null: the file that ended the lane early, or empty.
    std::string failedFile();

private:
    void run(const char* threadName);

    LaneReaderPtr reader_;
    const size_t capacity_;
    const Stage stage_;
    std::mutex mutex_;  // protects queue_, ended_, failedFile_ and stopping_
    std::condition_variable changed_;
    std::deque<FramePtr> queue_;
    bool ended_ = false;     // the reader returned null
    std::string failedFile_;  // the reader's, copied when it ended
    bool stopping_ = false;  // the destructor runs
    std::thread thread_;     // last: started once everything above exists
};
