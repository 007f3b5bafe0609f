#pragma once
// Whether everything captured before a stop has reached the recording thread. Devices hand
// their frames over some time after capturing them (a sound server may hand out its sound
// in blocks of a second or two), so the file is finished only once every device has
// delivered past the stop instant, or is gone, or a bound has passed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Any thread.
class RecordingTail {
public:
    explicit RecordingTail(int devices);
    // For the next recording: nothing delivered, no stop.
    void clear();

    // A frame of `device` reached the recording thread; its capture ends at captureEndUs
    // on the recording clock.
    void delivered(int device, int64_t captureEndUs);
    // The device will deliver nothing more (lost, or not in this recording).
    void gone(int device);
    // The recording ends at stopUs.
    void stopAt(int64_t stopUs);
    // Blocks until every device has delivered past the stop, or for at most kWaitLimit;
    // true when nothing is missing.
    bool waitForAll();

    // Sound servers hand sound out in blocks of up to two seconds, later on a busy machine;
    // a device that is gone is not waited for.
    static constexpr std::chrono::milliseconds kWaitLimit{5000};

private:
    bool completeLocked() const;

    std::mutex mutex_;  // protects the fields below
    std::condition_variable changed_;
    std::vector<int64_t> deliveredToUs_;  // by device; INT64_MAX once gone
    int64_t stopUs_ = INT64_MAX;
};
