/*
 * Formats a history row's facts line: a rounded duration, then either a file size in binary units
 * or the reason there is no file, joined with " · ".
 */
#include "ui/history/RowFacts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

std::string DurationText(int64_t durationMs) {
    // Negative durations count as zero, and adding 500 rounds to the nearest second: 1499 ms gives
    // 1, 1500 ms gives 2.
    const int64_t seconds = (std::max<int64_t>(durationMs, 0) + 500) / 1000;
    char text[32];
    // An hour or more adds an hours field: 3723 s prints "1:02:03", 65 s prints "1:05".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

std::string SizeText(int64_t sizeBytes) {
    static const std::array<const char*, 4> kUnits{"B", "KB", "MB", "GB"};
    double value = double(std::max<int64_t>(sizeBytes, 0));
    size_t unit = 0;
    // Division stops at GB, so larger sizes stay in GB: 5 TB prints "5120 GB".
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Tenths only where they say something, and never for bytes.
    if (unit > 0 && value < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    return text;
}

std::string FactsText(const RowFacts& facts) {
    std::vector<std::string> parts;
    // An absent duration, or the -1 "not told", leaves the part out; the file part always follows.
    if (facts.durationMs && *facts.durationMs >= 0) parts.push_back("时长 " + DurationText(*facts.durationMs));
    if (!facts.generated) parts.push_back("未生成");
    else if (!facts.fileExists) parts.push_back("文件已丢失");
    else parts.push_back(SizeText(facts.sizeBytes));
    std::string text;
    // The separator goes only between parts: {"时长 1:05", "12 MB"} gives "时长 1:05 · 12 MB".
    for (const std::string& part : parts) text += (text.empty() ? "" : " · ") + part;
    return text;
}
