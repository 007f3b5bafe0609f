/*
 * Drives one Mp4Writer through a recording: open creates the file and journals its temporary path,
 * every write passes through check, and finish or abandon end the file and take its entry out of
 * the journal. The first failed write sets failed_, after which writes return false at once and
 * the callback has fired at most once.
 */
#include "record/RecordingFile.h"

#include <algorithm>
#include <ctime>

#include "core/BroadcastCenter.h"
#include "core/EngineFailure.h"
#include "core/Log.h"
#include "core/SavedRecording.h"
#include "core/UiDispatcher.h"
#include "record/RecordingRecovery.h"
#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "store/RecordingJournal.h"

namespace {

constexpr int kLiveQuality = 0;  // "ultrafast", "baseline"

}  // namespace

const char* WriteErrorText(WriteError error) {
    switch (error) {
    case WriteError::kDiskFull: return RecordingFile::kDiskFullError;
    case WriteError::kFileTooLarge: return RecordingFile::kFileTooLargeError;
    case WriteError::kCannotCreate: return RecordingFile::kFileCreateError;
    default: return RecordingFile::kWriteError;
    }
}

RecordingFile::RecordingFile(std::string outputPath, std::function<void(const char*)> writeFailed)
    : outputPath_(std::move(outputPath)), writeFailed_(std::move(writeFailed)),
      writer_(std::make_unique<Mp4Writer>(outputPath_, kLiveQuality)) {
    // A crash, a power cut or a full disk keeps what was recorded up to the last second.
    writer_->setFragmented(true);
}

RecordingFile::~RecordingFile() = default;

bool RecordingFile::open(std::string* error) {
    if (!writer_->open()) {
        *error = WriteErrorText(writer_->error());
        return false;
    }
    // journaled_ remembers whether the entry was added, so abandon and finish remove only an entry
    // that exists.
    journaled_ = RecordingJournal::instance().add(
        {outputPath_, writer_->tempPath(), static_cast<int64_t>(std::time(nullptr))});
    return true;
}

void RecordingFile::abandon() {
    if (!writer_->isOpen()) return;
    if (journaled_) RecordingJournal::instance().remove(writer_->tempPath());
    journaled_ = false;
    writer_->discard();
}

bool RecordingFile::writePicture(AVFrame* picture, int64_t milliseconds) {
    if (failed_) return false;
    if (!check(writer_->writeVideoAt(picture, milliseconds))) return false;
    ++picturesWritten_;
    // The gap is measured from the second picture on, since lastPictureMs_ starts at -1. Example:
    // pictures at 0, 40 and 700 ms give a longest gap of 660.
    if (lastPictureMs_ >= 0) longestGapMs_ = std::max(longestGapMs_, milliseconds - lastPictureMs_);
    lastPictureMs_ = milliseconds;
    return true;
}

bool RecordingFile::writeSound(AVFrame* sound) { return !failed_ && check(writer_->writeAudio(sound)); }

bool RecordingFile::check(bool written) {
    // A false return with no error recorded by the writer is not counted as a failure.
    if (written || writer_->error() == WriteError::kNone) return true;
    if (!failed_) {
        failed_ = true;
        if (writeFailed_) writeFailed_(WriteErrorText(writer_->error()));
    }
    return false;
}

std::string RecordingFile::finish() {
    if (!writer_->isOpen()) return "";
    const std::string tempPath = writer_->tempPath();
    std::string path;
    // A failure with no pictures still goes through close, so whatever was written is kept or
    // removed below.
    if (picturesWritten_ == 0 && !failed_) {
        // Stopped before the first picture (during the countdown): nothing was recorded.
        writer_->discard();
    } else if (writer_->close()) {
        path = outputPath_;
    } else {
        // Reports the close error through writeFailed_ unless a write failure was reported
        // already.
        check(false);
        // What was written before the failure stays playable: keep it beside the name.
        path = KeepUnfinishedRecording(tempPath, outputPath_);
    }
    // The entry goes whichever branch ran, so a later start does not recover a file already
    // handled.
    if (journaled_) RecordingJournal::instance().remove(tempPath);
    journaled_ = false;
    return path;
}

bool DroppedPicturesMatter(int64_t dropped, int64_t written, int64_t longestGapMs) {
    // Multiplying by 100 avoids a division: 2 dropped with 150 written gives 200 > 152, true; 1
    // dropped with 199 written gives 100 > 200, false.
    return (dropped > 0 && dropped * 100 > dropped + written) || longestGapMs > 500;
}

void ListRecording(const std::string& path, const std::string& note) {
    // The record history page lists and removes on the UI thread; adding there keeps the
    // store and the broadcast on one thread.
    RunOnUiThread([path, note] {
        std::optional<RecordItem> item = DataStore::instance().recordHistory().Add(path);
        if (!item) {
            ReportEngineFailure({EngineFailure::kRecording, RecordHistory::kFileTimeError, path});
            return;
        }
        BroadcastCenter::instance().Send(RecordHistoryChanged, reinterpret_cast<void*>(static_cast<intptr_t>(item->ID)));
        SavedRecording saved{path, note};
        BroadcastCenter::instance().Send(RecordingSaved, &saved);
    });
}
