/*
 * Runs one generation on the task's Looper thread. begin() opens the MP4 writer and starts either
 * the loudness measurement or the writing, and each step() then handles one frame. While
 * measureReader_ exists, a step feeds the meter; at the sound's end measureStep builds the gain
 * filter and calls startWriting, and from then on steps merge the picture and sound lanes by
 * timestamp. A run ends in onComplete, fail or onStop, each leaving no writer, and releaseWork
 * frees the readers and the logo filter. onPause and onResume keep count of the wall time for
 * StoreGenerationPace.
 */
#include "editor/EditTask.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/Folders.h"
#include "app/PathUtil.h"
#include "core/Log.h"
#include "editor/GenerationPace.h"
#include "editor/ImageSize.h"
#include "editor/Loudness.h"
#include "media/AudioResampler.h"
#include "media/CaptionFilter.h"
#include "media/ConverterTool.h"
#include "media/FFmpegReader.h"
#include "media/MediaHelpers.h"
#include "media/Mp4Writer.h"

namespace {

// Uses the steady clock, so the measured generation time ignores changes to the system clock.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RemoveFile(const std::string& path) {
    // The error_code overload ignores a missing file instead of throwing.
    std::error_code error;
    std::filesystem::remove(path, error);
}

// The picture rate of a file's first video stream; {0, 1} without one (a cover picture of
// a song is no video).
AVRational FileFrameRate(const std::string& path) {
    FFmpegReader reader(path, nullptr);
    const int stream = reader.open(false) ? reader.findStream(AVMEDIA_TYPE_VIDEO) : -1;
    if (stream < 0 || reader.formatContext()->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return {0, 1};
    return reader.frameRate(stream);
}

// A sound lane read in the output's format up to endMs, preparing already.
LaneReaderPtr SoundLaneReader(std::unique_ptr<MediaLane> lane, const AudioParams& format, int endMs, int threads) {
    LaneReaderPtr reader(new LaneReader(std::move(lane), 0));
    reader->setAudioFormat(format);
    reader->setEndTime(endMs);
    // An unreadable file ends the lane early and is named by failedFile(), which step and
    // measureStep check.
    reader->setStopOnUnreadable(true);
    reader->setDecoderThreads(threads);
    reader->startPreparing();
    return reader;
}

}  // namespace

VideoParams EditTask::ParseResolution(const std::string& resolution) {
    VideoParams format;
    // atoi stops at the '*': "1280*720" gives width 1280 and height 720; "1280" gives height 0.
    format.width = std::atoi(resolution.c_str());
    size_t star = resolution.find('*');
    format.height = star == std::string::npos ? 0 : std::atoi(resolution.c_str() + star + 1);
    format.pixelFormat = AV_PIX_FMT_YUV420P;
    return format;
}

// These initialisers read item_, which the class declares before outputPath_ and the formats, so
// it is built first; reordering those fields would read a null item_.
EditTask::EditTask(const EditItem& item)
    : AsynTask<long long>("gen/task"),
      item_(item.Clone()),
      outputPath_(item_->GetOutputPath()),
      videoFormat_(ParseResolution(item_->Resolution)),
      audioFormat_{kAudioChannels, kAudioSampleRate, AV_SAMPLE_FMT_FLTP} {
    CreateDirectories(GetParentDir(outputPath_));
}

EditTask::~EditTask() {
    stopLooperAndWait();  // no step may run on what follows
    // The unfinished file is removed before the readers are freed. A completed run has no writer
    // left, so its file stays.
    discardOutput();
    releaseWork();
    if (!captionFile_.empty()) RemoveFile(captionFile_);
}

// Looper thread, as every function below.
void EditTask::onStart() {
    AsynTask<long long>::onStart();
    begin();
}

bool EditTask::begin() {
    begun_ = true;
    discardOutput();  // an earlier run that failed starts afresh
    releaseWork();

    writer_ = std::make_unique<Mp4Writer>(outputPath_, kWriterQuality);
    if (videoSettings_) writer_->setVideoEncoderSettings(*videoSettings_);
    writer_->setAudio(audioFormat_, kAudioBitRate);
    writer_->setVideo(videoFormat_);
    std::unique_ptr<MediaLane> videoLane = item_->Info.flattenLanes(1, 0, 0);
    std::unique_ptr<MediaLane> audioLane = item_->Info.flattenLanes(0, 1, 0);
    writer_->setFrameRate(ChooseFrameRate(*videoLane));
    if (!writer_->open()) {
        fail("the file cannot be created");
        return false;
    }

    // The shorter stream is padded with black or silence up to the end of the longer one.
    durationMs_ = std::max(videoLane->end(), audioLane->end());
    // Starts this run's wall-time count afresh; onPause and onComplete add to it.
    runningMs_ = 0;
    runningSinceMs_ = NowMs();
    // Measuring first means the gain is known before any sound is written.
    if (normalizeLoudness_)
        startMeasuring();
    else
        startWriting();
    return true;
}

void EditTask::startMeasuring() {
    meter_ = std::make_unique<LoudnessMeter>(audioFormat_.channels, audioFormat_.sampleRate);
    measureReader_ = std::make_unique<FramePrefetcher>(
        SoundLaneReader(item_->Info.flattenLanes(0, 1, 0), audioFormat_, static_cast<int>(durationMs_), kDecoderThreads),
        kReadAheadFrames, "gen/measure");
}

void EditTask::measureStep() {
    // Null means the sound lane ended, either at its end or at a file it cannot read.
    FramePtr frame(measureReader_->next());
    if (frame) {
        meter_->add(frame.get());
        publishProgress(progressAt(frame->pts));
        return;
    }
    const std::string unreadable = measureReader_->failedFile();
    if (!unreadable.empty()) {
        failUnreadable(unreadable);
        return;
    }
    const LoudnessPlan plan = PlanLoudness(meter_->integratedLufs(), meter_->truePeakDbtp());
    // An absent measurement is logged as -inf.
    LogInfo("editor", "loudness %.1f LUFS, true peak %.1f dBTP: gain %.1f dB%s",
            meter_->integratedLufs().value_or(-INFINITY), meter_->truePeakDbtp().value_or(-INFINITY),
            plan.gainDb, plan.limit ? " and the limiter" : "");
    // Resetting measureReader_ switches step() and progressAt() over to the writing pass.
    measureReader_.reset();
    meter_.reset();
    const std::string filters = LoudnessFilters(plan);
    // Empty filters mean nothing needs changing: loudness_ stays null and the sound is written as
    // read.
    if (!filters.empty()) {
        loudness_ = std::make_unique<AudioResampler>(audioFormat_, audioFormat_, filters);
        if (!loudness_->ready()) {
            fail("the loudness filters cannot be built");
            return;
        }
    }
    startWriting();
}

void EditTask::startWriting() {
    const int end = static_cast<int>(durationMs_);
    LaneReaderPtr videoReader(new LaneReader(item_->Info.flattenLanes(1, 0, 0), 0));
    videoReader->setVideoFormat(videoFormat_);
    videoReader->setEndTime(end);
    videoReader->setStopOnUnreadable(true);
    videoReader->setDecoderThreads(kDecoderThreads);
    videoReader->startPreparing();
    LaneReaderPtr audioReader =
        SoundLaneReader(item_->Info.flattenLanes(0, 1, 0), audioFormat_, end, kDecoderThreads);

    if (item_->Info.Caption) setUpLogo();  // before the pictures' reading thread uses it
    FramePrefetcher::Stage logo;
    // Without a ready filter the stage stays empty and pictures pass through unchanged.
    if (captionFilter_) logo = [this](FramePtr frame) { return burnInLogo(std::move(frame)); };
    videoReader_ = std::make_unique<FramePrefetcher>(std::move(videoReader), kReadAheadFrames, "gen/readvideo",
                                                     std::move(logo));
    audioReader_ = std::make_unique<FramePrefetcher>(std::move(audioReader), kReadAheadFrames, "gen/readaudio");
}

void EditTask::setUpLogo() {
    const CaptionItem& caption = *item_->Info.Caption;
    int imageWidth = 0;
    int imageHeight = 0;
    if (caption.Path.empty() || !ReadImageSize(caption.Path, &imageWidth, &imageHeight)) {
        LogWarning("editor", "the logo \"%s\" cannot be read; generating without it", caption.Path.c_str());
        return;
    }
    OverlayRect rect = FitOverlayRect(caption.Position, caption.LeftRightPadding, caption.TopBottomPadding,
                                      caption.WidthRadio, videoFormat_.width, videoFormat_.height,
                                      imageWidth, imageHeight);
    // A logo that fits into no pixels is skipped.
    if (rect.width() <= 0 || rect.height() <= 0) return;

    const std::string fileName = EditCaptionFileName(item_->Id);
    captionFile_ = GetCacheDir() + "/" + fileName;
    RemoveFile(captionFile_);  // never overlay a stale logo of another size
    RunConverterTool(ScaledLogoArguments(caption.Path, rect.width(), rect.height(), fileName));
    // The filter reads captionFile_, so the scaled logo has to be written before the filter is
    // built.
    auto filter = std::make_unique<CaptionFilter>(videoFormat_, captionFile_, rect.left, rect.top);
    // Without the filter every picture would be left out; a broken logo only drops the logo.
    if (!filter->ready()) {
        LogWarning("editor", "the logo \"%s\" cannot be overlaid (%s); generating without it",
                   caption.Path.c_str(), filter->errorText().c_str());
        return;
    }
    captionFilter_ = std::move(filter);
}

void EditTask::step() {
    if (!begun_ && !begin()) return;  // resume() of a task that never ran starts it here
    if (!writer_) return;             // this run has ended; the Looper is stopping
    if (measureReader_) {
        measureStep();
        return;
    }
    // A frame already held is kept. Each step reads at most one new frame per lane, and the lane
    // that is behind is compared again on the next step.
    if (!nextAudio_) nextAudio_.reset(audioReader_->next());
    if (!nextVideo_) nextVideo_.reset(videoReader_->next());
    if (!nextAudio_ || !nextVideo_) {
        // A lane that ended early met a file it cannot read: no file without its part.
        std::string unreadable = nextVideo_ ? "" : videoReader_->failedFile();
        if (unreadable.empty() && !nextAudio_) unreadable = audioReader_->failedFile();
        if (!unreadable.empty()) {
            failUnreadable(unreadable);
            return;
        }
    }

    FramePtr frame;
    // Pictures win ties: with a picture and a sound both at 400 ms, the picture is written first.
    // A lane that has ended leaves the other to run alone.
    if (nextVideo_ && (!nextAudio_ || nextVideo_->pts <= nextAudio_->pts)) frame = std::move(nextVideo_);
    else if (nextAudio_) frame = std::move(nextAudio_);
    else {
        // Both lanes are exhausted, so the limiter's held sound goes in before the writer closes.
        if (!flushSound()) {
            fail("the last sound cannot be written");
            return;
        }
        onComplete();
        return;
    }
    // A frame with a width is a picture; sound frames have none.
    bool written = frame->width > 0 ? writer_->writeVideoAt(frame.get(), frame->pts) : writeSound(frame.get());
    if (!written) {
        fail("a frame cannot be written");
        return;
    }
    publishProgress(progressAt(frame->pts));
}

bool EditTask::writeSound(AVFrame* frame) {
    // Through loudness_, one frame in may give none or several out, so everything ready is drained
    // at once.
    if (!loudness_) return writer_->writeAudio(frame);
    return loudness_->pushFrame(frame) && drainLoudness();
}

// A null frame tells the filter the sound has ended, so it gives out what it still holds.
bool EditTask::flushSound() { return !loudness_ || (loudness_->pushFrame(nullptr) && drainLoudness()); }

bool EditTask::drainLoudness() {
    // One frame is reused for every pull and unreferenced after each write; a failed allocation or
    // write returns false.
    FramePtr sound(av_frame_alloc());
    while (sound && loudness_->pullFrame(sound.get())) {
        if (!writer_->writeAudio(sound.get())) return false;
        av_frame_unref(sound.get());
    }
    return sound != nullptr;
}

long long EditTask::progressAt(int64_t ms) const {
    if (!normalizeLoudness_) return ms;
    // Example with 60000 ms and 10 percent: measuring at 30000 gives 3000; writing at 30000 gives
    // 6000 + 27000 = 33000, and the end gives 60000.
    const int64_t measured = durationMs_ * kMeasureProgressPercent / 100;
    if (measureReader_) return ms * kMeasureProgressPercent / 100;
    return measured + ms * (100 - kMeasureProgressPercent) / 100;
}

FramePtr EditTask::burnInLogo(FramePtr frame) {
    // The timestamp and duration are saved before the frame goes into the filter, then set again
    // on its output.
    const int64_t pts = frame->pts;
    const int64_t duration = frame->pkt_duration;  // how long it shows: the last picture keeps it
    FramePtr withLogo(av_frame_alloc());
    // The picture is ours alone: handed over, the overlay draws on it without a copy.
    if (!withLogo || !captionFilter_->giveFrame(frame.get()) || !captionFilter_->pullFrame(withLogo.get()))
        return nullptr;
    withLogo->pts = pts;
    withLogo->pkt_duration = duration;
    return withLogo;
}

void EditTask::onComplete() {
    if (!writer_ || !writer_->close()) {
        fail("the file cannot be finished");  // removes only this run's own temporary file
        return;
    }
    // Resetting the writer after a good close stops step() and makes later discardOutput calls
    // leave the finished file alone.
    writer_.reset();
    releaseWork();
    // A paused run (runningSinceMs_ is -1) has already added its time.
    if (runningSinceMs_ >= 0) runningMs_ += NowMs() - runningSinceMs_;
    StoreGenerationPace(durationMs_, videoFormat_.width, videoFormat_.height, runningMs_);
    AsynTask<long long>::onComplete();
}

void EditTask::onStop() {
    // A stopped run leaves no file; it is removed before the base hook reports the stop.
    discardOutput();
    releaseWork();
    AsynTask<long long>::onStop();
}

void EditTask::onResume() {
    // A run that ended (a failed one resumed from the history page) starts afresh; without
    // this every step would find no writer and the Looper would spin.
    if (!writer_) begun_ = false;
    // Starts a new running stretch, which onPause or onComplete adds to runningMs_.
    runningSinceMs_ = NowMs();
    AsynTask<long long>::onResume();
}

void EditTask::onPause() {
    // Example: resumed at 1000 and paused at 4000 adds 3000. A second pause adds nothing, as -1
    // marks the count stopped.
    if (runningSinceMs_ >= 0) runningMs_ += NowMs() - runningSinceMs_;
    runningSinceMs_ = -1;
    AsynTask<long long>::onPause();
}

void EditTask::fail(const char* what, const std::string& userText) {
    LogError("editor", "generating \"%s\" failed: %s", outputPath_.c_str(), what);
    // Discarding before onError means the failure is reported with no unfinished file left.
    discardOutput();
    releaseWork();
    AsynTask<long long>::onError(userText.c_str());
}

void EditTask::failUnreadable(const std::string& path) {
    // Example: "/a/b/clip.mp4" gives clip.mp4 for the user's text and the whole path for the log.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string what = "cannot read \"" + path + "\"";
    fail(what.c_str(), std::string(kFailedText) + "：无法读取 " + name);
}

void EditTask::discardOutput() {
    if (!writer_) return;
    writer_->discard();  // only the temporary file this writer made: another may share the name
    writer_.reset();
}

AVRational EditTask::ChooseFrameRate(const MediaLane& videoLane) {
    AVRational best{0, 1};
    std::map<std::string, AVRational> rates;  // a file cut into many fragments is opened once
    for (const auto& fragment : videoLane.Fragments) {
        if (!fragment->EnableVideo) continue;
        const std::string& path = fragment->Video.VideoPath;
        auto known = rates.find(path);
        if (known == rates.end())
            known = rates.emplace(path, fragment->isPicture() ? kPictureFrameRate : FileFrameRate(path)).first;
        AVRational rate = known->second;
        if (rate.num <= 0 || rate.den <= 0) continue;
        // Example: with clips at 25 and 60 fps, 60 is capped to 30, which beats 25, so the result
        // is 30.
        if (av_cmp_q(rate, kMaxFrameRate) > 0) rate = kMaxFrameRate;
        if (av_cmp_q(rate, best) > 0) best = rate;
    }
    // A lane with no usable rate, including one with no video at all, gets 25.
    return best.num > 0 ? best : kPictureFrameRate;
}

void EditTask::releaseWork() {
    measureReader_.reset();
    meter_.reset();
    loudness_.reset();
    nextAudio_.reset();
    nextVideo_.reset();
    videoReader_.reset();
    audioReader_.reset();
    // Freed after videoReader_, because that reader's thread uses the filter in burnInLogo.
    captionFilter_.reset();
}
