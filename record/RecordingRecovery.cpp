/*
 * Turns an unfinished temporary MP4 into a playable file under a free name, and at start-up does
 * so for each entry the journal still holds. Keeping first trims the file to its complete
 * fragments and checks that a frame can be read, else deletes it; then it tries the final name and
 * numbered recovery names without overwriting. Recovery checks each entry in turn (temporary name,
 * not held, present, MP4 header) before keeping it, and drops the entry except when the file is
 * held or its folder is missing.
 */
#include "record/RecordingRecovery.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/Log.h"
#include "media/FFmpegPtr.h"
#include "media/FFmpegReader.h"
#include "media/Mp4Fragments.h"
#include "media/Mp4Writer.h"
#include "platform/OutputFile.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"

namespace {

// With the final name itself this allows 101 tries before giving up.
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
    // A dot before the last slash belongs to a folder name, so the mark goes at the end: for
    // "a.b/rec" it follows "rec".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = finalPath.size();
    std::string mark = number == 1 ? "(恢复)" : "(恢复" + std::to_string(number) + ")";
    return finalPath.substr(0, dot) + mark + finalPath.substr(dot);
}

std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FolderOfFileExists(const std::string& path) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent and counts as present; a failed check counts as
    // missing.
    return folder.empty() || std::filesystem::is_directory(folder, error);
}

// A regular file (not a link to one elsewhere) whose first box is "ftyp": what the writer
// puts first. Anything else in the journal is not ours to cut or delete.
bool StartsAsMp4(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow a link, so a link to a file elsewhere fails here.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return false;
    std::ifstream file(path, std::ios::binary);
    char header[8];
    // The box type follows the four-byte box size; a file shorter than eight bytes fails the read
    // and counts as not MP4.
    return file.read(header, sizeof header) && std::memcmp(header + 4, "ftyp", 4) == 0;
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
        // The rename returns 0 or a negated errno; only -EEXIST means the name is taken and the
        // next one is tried.
        const int result = RenameOutputFileNoReplace(tempPath, target);
        if (result == 0) return target;
        if (result != -EEXIST) {
            LogError("record", "cannot move %s to %s (error %d)", tempPath.c_str(), target.c_str(), -result);
            return "";
        }
    }
    // Every name was taken: the temporary file stays where it is.
    return "";
}

std::vector<std::string> RecoverInterruptedRecordings() {
    std::vector<std::string> recovered;
    RecordingJournal& journal = RecordingJournal::instance();
    for (const JournalEntry& entry : journal.entries()) {
        if (!IsMp4TempPath(entry.tempPath, entry.finalPath)) {
            LogWarning("record", "%s is no temporary recording name: left alone", entry.tempPath.c_str());
            journal.remove(entry.tempPath);
            continue;
        }
        // Another program that shares the recordings' folder may be writing it right now.
        if (OutputFileIsHeld(entry.tempPath)) continue;
        if (!OutputFileExists(entry.tempPath)) {
            // Without its folder the file may be on a medium not plugged in: a later start
            // finds it.
            if (FolderOfFileExists(entry.tempPath)) journal.remove(entry.tempPath);
            continue;
        }
        if (!StartsAsMp4(entry.tempPath)) {
            LogWarning("record", "%s is not an MP4 file: left alone", entry.tempPath.c_str());
            journal.remove(entry.tempPath);
            continue;
        }
        // A crash while the stop copied the file into its regular form.
        RemoveUnfinishedCopies(entry.tempPath);
        const std::string kept = KeepUnfinishedRecording(entry.tempPath, entry.finalPath);
        if (!kept.empty()) {
            if (!DataStore::instance().recordHistory().Add(kept))
                LogError("record", "%s: %s", RecordHistory::kFileTimeError, kept.c_str());
            recovered.push_back(kept);
        }
        // The entry goes whether or not anything was kept.
        journal.remove(entry.tempPath);
    }
    return recovered;
}

std::string RecoveryMessage(const std::vector<std::string>& recoveredPaths) {
    std::string text = "上次录制意外中断，已恢复录制文件：";
    for (const std::string& path : recoveredPaths) text += "\n" + FileName(path);
    return text;
}
