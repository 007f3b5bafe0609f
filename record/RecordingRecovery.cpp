#include "record/RecordingRecovery.h"

#include <cerrno>

#include "core/Log.h"
#include "media/FFmpegPtr.h"
#include "media/FFmpegReader.h"
#include "media/Mp4Fragments.h"
#include "platform/OutputFile.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"

namespace {

constexpr int kMaxRecoveryNames = 100;

bool HoldsAPicture(const std::string& path) {
    FFmpegReader reader(path, nullptr);
    if (!reader.open(true)) return false;
    FramePtr frame(av_frame_alloc());
    return frame && reader.readFrame(frame.get()) >= 0;
}

// "folder/name(恢复).mp4" for number 1, "folder/name(恢复2).mp4" for 2, ...
std::string RecoveryName(const std::string& finalPath, int number) {
    size_t slash = finalPath.rfind('/');
    size_t dot = finalPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = finalPath.size();
    std::string mark = number == 1 ? "(恢复)" : "(恢复" + std::to_string(number) + ")";
    return finalPath.substr(0, dot) + mark + finalPath.substr(dot);
}

std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string KeepUnfinishedRecording(const std::string& tempPath, const std::string& finalPath) {
    if (!TrimToCompleteFragments(tempPath) || !HoldsAPicture(tempPath)) {
        LogWarning("record", "removing %s: nothing playable in it", tempPath.c_str());
        RemoveOutputFile(tempPath);
        return "";
    }
    for (int number = 0; number <= kMaxRecoveryNames; ++number) {
        const std::string target = number == 0 ? finalPath : RecoveryName(finalPath, number);
        const int result = RenameOutputFileNoReplace(tempPath, target);
        if (result == 0) return target;
        if (result != -EEXIST) {
            LogError("record", "cannot move %s to %s (error %d)", tempPath.c_str(), target.c_str(), -result);
            return "";
        }
    }
    return "";
}

std::vector<std::string> RecoverInterruptedRecordings() {
    std::vector<std::string> recovered;
    RecordingJournal& journal = RecordingJournal::instance();
    for (const JournalEntry& entry : journal.entries()) {
        if (OutputFileExists(entry.tempPath)) {
            const std::string kept = KeepUnfinishedRecording(entry.tempPath, entry.finalPath);
            if (!kept.empty()) {
                if (!DataStore::instance().recordHistory().Add(kept))
                    LogError("record", "%s: %s", RecordHistory::kFileTimeError, kept.c_str());
                recovered.push_back(kept);
            }
        }
        journal.remove(entry.tempPath);
    }
    return recovered;
}

std::string RecoveryMessage(const std::vector<std::string>& recoveredPaths) {
    std::string text = "上次录制意外中断，已恢复录制文件：";
    for (const std::string& path : recoveredPaths) text += "\n" + FileName(path);
    return text;
}
