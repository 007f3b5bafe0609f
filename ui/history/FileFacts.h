#pragma once
// What a history row tells about its file besides the name: whether it exists, its size and
// its duration. The size comes from the file system at once; the duration needs the file
// opened and its streams probed, so it is read on a background thread ("ui/facts") and
// kept for the rest of the session, tied to the file's size and modification time: a row
// bound again (scrolling, switching tabs, another refresh) shows it at once, and a file
// replaced under the same name is read again.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct FileStat {
    bool exists = false;  // a regular file
    int64_t sizeBytes = 0;
    int64_t modifiedNs = 0;
};

// UI thread. A few calls to the file system, no reading.
FileStat StatFile(const std::string& path);

// UI thread. The duration (ms) read earlier for this very file, or nothing.
std::optional<int64_t> CachedDurationMs(const std::string& path, const FileStat& stat);

// UI thread. Reads the file's duration in the background and calls done with it on the UI
// thread (-1 when the file is no media), unless context is gone by then. A file already
// being read is not read twice.
void RequestDurationMs(QObject* context, const std::string& path, const FileStat& stat,
                       std::function<void(int64_t durationMs)> done);

// Durations requested and not yet read (for tests and measurements). Any thread.
int PendingDurations();
