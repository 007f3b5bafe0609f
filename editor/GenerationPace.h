#pragma once
// How fast generations go on this machine, and how long one will take. The pace is the
// project's milliseconds written per second of wall time for each million output pixels,
// so that one measured at 1280x720 also predicts 1920x1080. A finished generation stores
// its pace in the cache folder ("GenerationPace"), for the next estimate before a start.
#include <cstdint>
#include <optional>
#include <string>

// Measures a running generation from its progress. Pauses do not count: measuring starts
// again from the progress at a resume. One thread (the UI's).
class GenerationPace {
public:
    // Measuring starts (a start, a resume) at this progress (ms of the project).
    void start(int64_t progressMs, int64_t nowMs);
    // Seconds still needed to reach totalMs at the pace measured since start(); nothing
    // during the first seconds, while the measure would mislead.
    std::optional<int64_t> secondsLeft(int64_t progressMs, int64_t totalMs, int64_t nowMs) const;

private:
    static constexpr int64_t kSettleMs = 3000;
    int64_t startProgressMs_ = 0;
    int64_t startMs_ = -1;
};

// The pace of the last finished generation (ms of the project per second, per million
// pixels), if one was stored.
std::optional<double> StoredGenerationPace();
// Any thread: keeps the pace of a generation that wrote durationMs of width x height in
// wallMs of running time.
void StoreGenerationPace(int64_t durationMs, int width, int height, int64_t wallMs);
// Seconds a generation of durationMs at width x height takes at the stored pace.
std::optional<int64_t> EstimatedGenerationSeconds(int64_t durationMs, int width, int height);

// "约 3 分 20 秒", "约 45 秒", "约 1 小时 5 分": seconds under a minute are rounded up to 5,
// minutes up to 10 seconds, hours up to minutes.
std::string ApproxDurationText(int64_t seconds);
// "剩余约 3 分 20 秒".
inline std::string TimeLeftText(int64_t seconds) { return "剩余" + ApproxDurationText(seconds); }
