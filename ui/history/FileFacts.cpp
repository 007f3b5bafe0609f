/*
 * Stats files on the UI thread and reads media durations on one background queue, caching each
 * result under the file's path, size and modification time. A request joins a list of waiters for
 * its key, and only the first request for a key pushes a read. The result comes back through
 * RunOnUiThread to Deliver, which caches it and then calls each waiter whose context object still
 * exists.
 */
#include "ui/history/FileFacts.h"

#include <QPointer>
#include <chrono>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "core/UiDispatcher.h"
#include "media/FFmpegReader.h"
#include "store/VideoInfo.h"
#include "ui/history/BackgroundQueue.h"

namespace {

// A file as it was when read: a change of size or time means another file.
struct FileKey {
    std::string path;
    int64_t sizeBytes;
    int64_t modifiedNs;
    // The defaulted comparison gives std::map its ordering; two stats of one path that differ in
    // size or time are different keys, so a replaced file misses the cache.
    auto operator<=>(const FileKey&) const = default;
};

FileKey KeyOf(const std::string& path, const FileStat& stat) {
    return {path, stat.sizeBytes, stat.modifiedNs};
}

BackgroundQueue& Readers() {
    static BackgroundQueue* queue = new BackgroundQueue("ui/facts");
    return *queue;
}

// UI thread only, like every function of this file but the read itself.
std::map<FileKey, int64_t>& Durations() {
    static std::map<FileKey, int64_t> durations;
    return durations;
}

using Waiter = std::pair<QPointer<QObject>, std::function<void(int64_t)>>;
// Files being read, with the rows that wait for them. UI thread only.
std::map<FileKey, std::vector<Waiter>>& Waiting() {
    static std::map<FileKey, std::vector<Waiter>> waiting;
    return waiting;
}

// The queue's thread.
int64_t ReadDurationMs(const std::string& path) {
    FFmpegReader reader(path, nullptr);
    const std::unique_ptr<VideoInfo> info = reader.probeInfo();
    // -1 marks a file the reader could not probe; it is cached like any duration, so that file is
    // not probed again until its size or time changes.
    return info ? info->Duration : -1;
}

// UI thread.
void Deliver(const FileKey& key, int64_t durationMs) {
    Durations()[key] = durationMs;
    auto found = Waiting().find(key);
    if (found == Waiting().end()) return;
    // The waiters are moved out and the entry erased before any callback runs, so a callback that
    // requests the same file again gets a fresh entry and a new read instead of changing the
    // vector being walked.
    std::vector<Waiter> waiters = std::move(found->second);
    Waiting().erase(found);
    for (auto& [context, done] : waiters)
        if (context) done(durationMs);
}

}  // namespace

FileStat StatFile(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
    const auto size = std::filesystem::file_size(path, error);
    if (error) return {};
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return {};
    return {true, int64_t(size),
            int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count())};
}

std::optional<int64_t> CachedDurationMs(const std::string& path, const FileStat& stat) {
    auto found = Durations().find(KeyOf(path, stat));
    if (found == Durations().end()) return std::nullopt;
    return found->second;
}

void RequestDurationMs(QObject* context, const std::string& path, const FileStat& stat,
                       std::function<void(int64_t durationMs)> done) {
    const FileKey key = KeyOf(path, stat);
    std::vector<Waiter>& waiters = Waiting()[key];
    waiters.emplace_back(context, std::move(done));
    if (waiters.size() > 1) return;  // already being read
    Readers().push([key] {
        const int64_t durationMs = ReadDurationMs(key.path);
        RunOnUiThread([key, durationMs] { Deliver(key, durationMs); });
    });
}

int PendingDurations() { return Readers().pending(); }
