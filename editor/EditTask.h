#pragma once
// Generation: turns a project into one MP4 file. The timeline is flattened into a picture
// lane and a sound lane, both are read in the output format, the logo is burnt into every
// picture, and the frames are written in timestamp order (pictures first on equal times),
// one frame per step, so that pause and cancel take effect between two frames. Progress is
// the timestamp, in ms, of the last frame written.
//
// With loudness normalisation (on unless turned off before execute) a first pass reads the
// sound lane alone and measures it, a frame per step too, and the sound is then written
// through one gain (and a limiter where its peaks need one) to the target loudness. The
// first pass takes the first kMeasureProgressPercent of the progress, the writing the rest.
//
// The file appears under its final name only when it is complete. A generation whose file
// cannot be opened or written, or one of whose clips cannot be read, fails (kTaskFailed)
// and leaves no file behind; a cancelled one leaves none either, and neither touches what
// another generation to the same name writes. A failed task starts afresh with execute(1)
// or resume().
#include <memory>
#include <optional>
#include <string>

#include "core/AsynTask.h"
#include "editor/FramePrefetcher.h"
#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "media/Mp4Writer.h"
#include "store/EditItem.h"

class AudioResampler;
class CaptionFilter;
class LoudnessMeter;

// Threads: step and the hooks run on the task's Looper thread ("gen/task"), which feeds the
// encoders (x264 encodes on threads of its own); each lane is opened, decoded (on the
// decoder's threads), converted and, for pictures, given the logo ahead on threads of its
// own ("lane/prepare", "gen/readvideo", "gen/readaudio"). Destroying a running task stops
// it without callbacks and leaves no file.
class EditTask : public AsynTask<long long> {
public:
    static constexpr int kWriterQuality = 2;  // the best: nobody watches before it is finished
    static constexpr int kAudioBitRate = 44100;
    static constexpr int kAudioChannels = 2;
    static constexpr int kAudioSampleRate = 44100;
    // The text failures are reported with; the history page shows it for a failed task.
    static constexpr const char* kFailedText = "编码出错";
    // Frames each lane is read ahead of the encoder.
    static constexpr size_t kReadAheadFrames = 8;
    // Threads each clip's decoder may use (0: as many as the machine has cores).
    static constexpr int kDecoderThreads = 0;
    // Of the progress, the part the loudness measurement shows (it reads sound only, which
    // goes far faster than encoding pictures).
    static constexpr int kMeasureProgressPercent = 10;

    // Keeps a copy of the project, so that the user may go on editing; creates the output
    // folder.
    explicit EditTask(const EditItem& item);
    ~EditTask() override;

    const EditItem& item() const { return *item_; }
    // OutputDir + "/" + Name + ".mp4".
    const std::string& outputPath() const { return outputPath_; }
    // Before execute: other encoder settings than the writer's quality gives (benchmarks).
    void setVideoEncoderSettings(const VideoEncoderSettings& settings) { videoSettings_ = settings; }
    // Before execute: whether the sound is brought to the target loudness.
    void setNormalizeLoudness(bool on) { normalizeLoudness_ = on; }

    // "1280*720": the numbers before and after the first "*" (0 where there is none).
    static VideoParams ParseResolution(const std::string& resolution);
    // The output's picture rate: the highest of the lane's clips, at most 30, so that 25
    // and 30 fps clips keep every picture; 25 (a still picture's rate) when there are none.
    static AVRational ChooseFrameRate(const MediaLane& videoLane);
    static constexpr AVRational kMaxFrameRate{30, 1};
    static constexpr AVRational kPictureFrameRate{25, 1};

protected:
    void step() override;
    void onStart() override;
    void onStop() override;
    void onComplete() override;
    void onResume() override;
    void onPause() override;

private:
    // Opens the writer and starts measuring the sound, or the readers and the logo when
    // nothing is measured; false after reporting failure.
    bool begin();
    void startMeasuring();
    // One frame of the sound measured; at the end of the sound, the gain chosen and the
    // writing started.
    void measureStep();
    void startWriting();
    // Writes sound, through the loudness gain when there is one; false when it cannot.
    bool writeSound(AVFrame* frame);
    // The sound the loudness limiter still holds, at the end.
    bool flushSound();
    bool drainLoudness();
    // The progress for a frame at ms of the pass now running.
    long long progressAt(int64_t ms) const;
    void setUpLogo();
    // Reading thread of the pictures: the picture with the logo, or null when the filter
    // refuses it (that picture is left out).
    FramePtr burnInLogo(FramePtr frame);
    // Reports failure (what for the log, userText for the user): the unfinished file is
    // deleted.
    void fail(const char* what, const std::string& userText = kFailedText);
    // A clip's file cannot be read: the user is told which.
    void failUnreadable(const std::string& path);
    // Deletes the unfinished file, if one is open.
    void discardOutput();
    // Frees the readers, held frames and the logo filter.
    void releaseWork();

    std::unique_ptr<EditItem> item_;
    const std::string outputPath_;
    const VideoParams videoFormat_;
    const AudioParams audioFormat_;
    bool begun_ = false;  // begin() ran for this run (a resume may start a task that never ran)
    int64_t durationMs_ = 0;      // of this run's output
    int64_t runningMs_ = 0;       // wall time this run has run, up to runningSinceMs_
    int64_t runningSinceMs_ = -1;  // when it last started or resumed; -1 while paused
    std::unique_ptr<FramePrefetcher> videoReader_;  // the picture lane, read ahead
    std::unique_ptr<FramePrefetcher> audioReader_;  // the sound lane, read ahead
    std::unique_ptr<Mp4Writer> writer_;  // open while a run writes; null once it ended
    FramePtr nextAudio_;  // read ahead, not yet written
    FramePtr nextVideo_;
    // Used by the pictures' reading thread while videoReader_ exists.
    std::unique_ptr<CaptionFilter> captionFilter_;
    std::optional<VideoEncoderSettings> videoSettings_;
    bool normalizeLoudness_ = true;
    std::unique_ptr<FramePrefetcher> measureReader_;  // the sound lane, while it is measured
    std::unique_ptr<LoudnessMeter> meter_;            // the same
    std::unique_ptr<AudioResampler> loudness_;  // gain and limiter; null when nothing changes
    std::string captionFile_;  // the scaled logo in the cache folder, deleted with the task
};
