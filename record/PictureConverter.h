#pragma once
// Converts the pictures of one capture device on a thread of its own ("cnv/screen",
// "cnv/camera"). The capture thread then only grabs and stamps, and is back waiting for
// the next picture's moment at once: a screen grabber that is woken late takes its picture
// late, and one busy converting is woken late whenever the machine is busy.
//
// Queue contract: at most kWaitingAtMost pictures wait; push blocks while they do, so a
// converter that falls behind holds up the grabber (which then takes the pictures it owes
// at once, see PictureGrid) instead of piling up captured pictures, each larger than its
// conversion. Pictures are converted in the order pushed; the converter owns what it holds
// and frees what it has not converted when destroyed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "media/FFmpegPtr.h"

class PictureConverter {
public:
    // Runs on the converter's thread, once per picture, which it takes over.
    using Convert = std::function<void(FramePtr picture)>;
    // threadName: at most 15 characters.
    PictureConverter(const char* threadName, Convert convert);
    // Waits for the picture being converted, frees the others and ends the thread.
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    static constexpr size_t kWaitingAtMost = 2;

    // Capture thread.
    void push(FramePtr picture);

private:
    void run(const char* threadName);

    Convert convert_;
    std::mutex mutex_;  // protects pictures_ and stopping_
    std::condition_variable wake_;  // a picture came, or stopping
    std::condition_variable room_;  // a picture was taken from the queue, or stopping
    std::deque<FramePtr> pictures_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the fields above exist
};
