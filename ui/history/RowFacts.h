#pragma once
// The line of a history row under its time: how long the video is and how big its file is
// ("时长 1:05 · 12.3 MB"), or why there is no file ("未生成", "文件已丢失").
#include <cstdint>
#include <optional>
#include <string>

struct RowFacts {
    std::optional<int64_t> durationMs;  // unknown yet, or -1: not told
    bool generated = true;              // the row's video file is supposed to exist
    bool fileExists = false;
    int64_t sizeBytes = 0;
};

// To the nearest second: "0:45", "12:03", "1:02:03".
std::string DurationText(int64_t durationMs);
// Binary units, one decimal below ten: "980 B", "12 KB", "3.4 MB", "1.2 GB".
std::string SizeText(int64_t sizeBytes);
std::string FactsText(const RowFacts& facts);
