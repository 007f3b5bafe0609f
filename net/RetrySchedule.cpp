/*
 * Computes jittered back-off waits from a fixed unit table, scaled by a caller-given unit and
 * capped by what remains of the outage budget.
 */
#include "net/RetrySchedule.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kWaitUnits[] = {1, 2, 4, 8, 15, 30};

std::atomic<int64_t> g_unitMs{1000};

}  // namespace

// The unit is floored at 1 ms so that the budget never becomes zero.
RetrySchedule::RetrySchedule(std::chrono::milliseconds unit, uint32_t seed)
    : unit_(std::max(unit, std::chrono::milliseconds(1))), random_(seed) {}

std::optional<std::chrono::milliseconds> RetrySchedule::nextWait(
    int failures, std::chrono::milliseconds outage) {
    const std::chrono::milliseconds left = budget() - outage;
    if (failures < 1 || left <= std::chrono::milliseconds(0)) return std::nullopt;
    constexpr int kSteps = static_cast<int>(std::size(kWaitUnits));
    // Failures past the table reuse its last step: 3 failures give 4 units, 9 give min(9, 6) - 1 =
    // index 5, i.e. 30. With a 1000 ms unit and jitter 1.1, 3 failures wait 4400 ms, cut to 3000
    // if only 3000 ms are left.
    const int units = kWaitUnits[std::min(failures, kSteps) - 1];
    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    const auto wait = std::chrono::milliseconds(
        static_cast<int64_t>(static_cast<double>(unit_.count()) * units * jitter(random_)));
    return std::min(wait, left);
}

std::chrono::milliseconds UploadRetryUnit() { return std::chrono::milliseconds(g_unitMs.load()); }

void SetUploadRetryUnit(std::chrono::milliseconds unit) { g_unitMs = unit.count(); }
