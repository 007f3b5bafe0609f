#pragma once
// The MP4 file of a recording, shared by the screen recorder and the camera page: written
// under a temporary name that the journal knows of (a crash or a power cut keeps it for
// the next start), written while it can be (the first write error is told once), and at
// the end moved to its name, kept beside it when the writer failed, or removed when not one
// picture was recorded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/FFmpegPtr.h"
#include "media/Mp4Writer.h"

class RecordingFile {
public:
    // Why a file cannot be made or written, for the user.
    static constexpr const char* kFileCreateError = "无法创建录制文件，请检查保存位置是否可写";
    static constexpr const char* kDiskFullError = "磁盘空间不足，录制已停止";
    static constexpr const char* kFileTooLargeError = "录制文件已达到系统允许的大小，录制已停止";
    static constexpr const char* kWriteError = "写入录制文件出错，录制已停止";

    // writeFailed: called once, on the recording thread, with the text of the first write
    // error; the recording should then be stopped.
    RecordingFile(std::string outputPath, std::function<void(const char* text)> writeFailed);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Set up the streams here before open.
    Mp4Writer& writer() { return *writer_; }
    // Creates the file and journals it. False with the reason for the user.
    bool open(std::string* error);
    // Takes the file out of the journal and removes it; for a start that went no further.
    void abandon();

    // Recording thread, after open. False once writing has failed.
    bool writePicture(AVFrame* picture, int64_t milliseconds);
    bool writeSound(AVFrame* sound);
    bool failed() const { return failed_; }
    int64_t picturesWritten() const { return picturesWritten_; }
    // The longest time between two pictures written, in ms.
    int64_t longestGapMs() const { return longestGapMs_; }

    // Recording thread. Closes the file: the path it now has, empty when nothing was kept
    // (not one picture recorded, or nothing playable after a failure).
    std::string finish();

private:
    bool check(bool written);

    std::string outputPath_;
    std::function<void(const char*)> writeFailed_;
    std::unique_ptr<Mp4Writer> writer_;
    bool journaled_ = false;
    bool failed_ = false;
    int64_t picturesWritten_ = 0;
    int64_t lastPictureMs_ = -1;
    int64_t longestGapMs_ = 0;
};

// The user's text for a writer's error.
const char* WriteErrorText(WriteError error);

// Whether pictures the computer could not keep up with are worth telling: more than 1 % of
// them, or a gap of more than half a second in the video.
bool DroppedPicturesMatter(int64_t dropped, int64_t written, int64_t longestGapMs);

// Adds a finished recording to the record history, broadcasts RecordHistoryChanged and then
// RecordingSaved with the note, on the UI thread, whatever window is open by then. Any
// thread.
void ListRecording(const std::string& path, const std::string& note = "");
