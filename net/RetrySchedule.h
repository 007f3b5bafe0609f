#pragma once
// When to try again while the platform cannot be reached (no connection, time-outs, HTTP 5xx
// or 429): after 1, 2, 4, 8, 15 and 30 seconds, then every 30 seconds, until the outage has
// lasted ten minutes. Each wait is stretched or shortened by up to a fifth at random, so that
// the clients of a school cut off together do not all come back in the same second.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

class RetrySchedule {
public:
    // `unit` stands for one second of the schedule; tests shrink it.
    RetrySchedule(std::chrono::milliseconds unit, uint32_t seed);

    // The wait before the next try, after `failures` failed tries (1 after the first) of an
    // outage that began `outage` ago; none once its ten minutes are spent. The last wait is
    // cut so that the last try falls at the end of the ten minutes.
    std::optional<std::chrono::milliseconds> nextWait(int failures,
                                                      std::chrono::milliseconds outage);

    std::chrono::milliseconds budget() const { return unit_ * kBudgetUnits; }

    static constexpr int kBudgetUnits = 600;

private:
    std::chrono::milliseconds unit_;
    std::mt19937 random_;
};

// The schedule's second for uploads: 1000 ms unless a test shrinks it. Any thread.
std::chrono::milliseconds UploadRetryUnit();
void SetUploadRetryUnit(std::chrono::milliseconds unit);
