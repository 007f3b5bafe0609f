/*
 * Estimates generation time from a pace in project milliseconds per wall second per megapixel. A
 * running generation is measured against its own progress since start(). A finished generation
 * stores its pace as text in the cache folder, and that value is read back for estimates before a
 * start. ApproxDurationText rounds seconds into the displayed text.
 */
#include "editor/GenerationPace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/Folders.h"
#include "store/AtomicWrite.h"

namespace {

std::string PaceFile() { return GetCacheDir() + "/GenerationPace"; }

double Megapixels(int width, int height) { return static_cast<double>(width) * height / 1e6; }

}  // namespace

void GenerationPace::start(int64_t progressMs, int64_t nowMs) {
    startProgressMs_ = progressMs;
    startMs_ = nowMs;
}

std::optional<int64_t> GenerationPace::secondsLeft(int64_t progressMs, int64_t totalMs, int64_t nowMs) const {
    const int64_t elapsedMs = nowMs - startMs_;
    const int64_t doneMs = progressMs - startProgressMs_;
    // startMs_ stays -1 until start() is called; a doneMs of zero would divide by zero.
    if (startMs_ < 0 || elapsedMs < kSettleMs || doneMs <= 0) return std::nullopt;
    // Remaining project time is scaled by wall ms per project ms so far: 10 000 ms done in 5 000
    // ms of wall time with 20 000 ms left gives 10 000 ms, so 10 seconds. Progress past totalMs
    // counts as nothing left.
    const double left = static_cast<double>(std::max<int64_t>(totalMs - progressMs, 0)) * elapsedMs / doneMs;
    return static_cast<int64_t>(std::ceil(left / 1000));
}

std::optional<double> StoredGenerationPace() {
    std::ifstream in(PaceFile());
    double pace = 0;
    // A missing file, unparsable text, zero, a negative or an infinite value all mean no stored
    // pace; !(pace > 0) also rejects NaN.
    if (!(in >> pace) || !(pace > 0) || !std::isfinite(pace)) return std::nullopt;
    return pace;
}

void StoreGenerationPace(int64_t durationMs, int width, int height, int64_t wallMs) {
    if (durationMs <= 0 || width <= 0 || height <= 0 || wallMs <= 0) return;
    // For example, 60 000 ms of 1920x1080 (2.0736 megapixels) written in 120 s gives 1036.8.
    const double pace = durationMs * Megapixels(width, height) / (wallMs / 1000.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f\n", pace);
    WriteFileAtomically(PaceFile(), text);  // an estimate: a failed write only loses it
}

std::optional<int64_t> EstimatedGenerationSeconds(int64_t durationMs, int width, int height) {
    const std::optional<double> pace = StoredGenerationPace();
    if (!pace || durationMs <= 0 || width <= 0 || height <= 0) return std::nullopt;
    // The inverse of the stored formula: at pace 1036.8, the same 60 s project at 1920x1080 takes
    // ceil(120) = 120 seconds.
    return static_cast<int64_t>(std::ceil(durationMs * Megapixels(width, height) / *pace));
}

std::string ApproxDurationText(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    char text[64];
    if (seconds <= 55) {
        // Rounds up to a multiple of 5, at least 5: 0 gives 5 and 42 gives 45.
        std::snprintf(text, sizeof text, "约 %lld 秒", static_cast<long long>(std::max<int64_t>((seconds + 4) / 5 * 5, 5)));
        return text;
    }
    // Rounds up to 10 seconds: 200 stays 200, which is 3 min 20 s; 56 becomes 60, which is 1 min.
    const int64_t tens = (seconds + 9) / 10 * 10;
    if (tens < 3600) {
        const long long minutes = tens / 60, rest = tens % 60;
        if (rest == 0) std::snprintf(text, sizeof text, "约 %lld 分", minutes);
        else std::snprintf(text, sizeof text, "约 %lld 分 %lld 秒", minutes, rest);
        return text;
    }
    // Rounds up to whole minutes: 3 900 s is 65 min, which is 1 h 5 min.
    const int64_t minutes = (seconds + 59) / 60;
    const long long hours = minutes / 60, rest = minutes % 60;
    if (rest == 0) std::snprintf(text, sizeof text, "约 %lld 小时", hours);
    else std::snprintf(text, sizeof text, "约 %lld 小时 %lld 分", hours, rest);
    return text;
}
