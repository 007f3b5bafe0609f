/*
 * Turns a lane's fragments into one frame stream. The constructor builds a FragmentReader per
 * fragment, and a detached thread prepares them a few ahead of the consumer. readNext switches
 * between gap mode, which emits black or silent filler up to the next fragment's lane time, and
 * reading the current fragment until it runs dry. account() tracks how far pictures and sound have
 * reached, which decides which kind of filler comes next and where it starts. index_ is what the
 * preparation thread follows.
 */
#include "editor/LaneReader.h"

#include <algorithm>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "media/FrameHelpers.h"
#include "platform/ThreadName.h"

LaneReader::LaneReader(std::unique_ptr<MediaLane> lane, int start)
    : lane_(std::move(lane)),
      videoPos_(start),
      audioPos_(start),
      endTime_(lane_->end()),
      wantAudio_(lane_->EnableAudio != 0),
      wantVideo_(lane_->EnableVideo != 0) {
    for (const auto& fragment : lane_->Fragments)
        readers_.push_back(std::make_unique<FragmentReader>(*fragment));
    if (!readers_.empty()) {
        current_ = readers_.front().get();
        currentFragment_ = &current_->fragment();
        // With no fragments, inGap_ stays true and the filler runs to endTime_. Otherwise, gap
        // mode fills up to a first fragment that starts after the start time.
        inGap_ = currentFragment_->LaneTime > start;
    }
}

LaneReader::~LaneReader() = default;

void LaneReader::setVideoFormat(const VideoParams& format) {
    videoFormat_ = format;
    for (auto& reader : readers_) reader->setVideoFormat(format);
}

void LaneReader::setAudioFormat(const AudioParams& format) {
    audioFormat_ = format;
    // Derived from audioPos_ at the start time, so silence and sound samples line up with
    // FragmentReader::SampleAt from the first frame.
    audioSamples_ = FragmentReader::SampleAt(audioPos_, format.sampleRate);
    for (auto& reader : readers_) reader->setAudioFormat(format);
}

void LaneReader::setDecoderThreads(int count) {
    for (auto& reader : readers_) reader->setDecoderThreads(count);
}

void LaneReader::startPreparing() {
    // exchange makes any later call return without starting a second thread.
    if (preparing_.exchange(true)) return;
    std::vector<FragmentReader*> readers;
    for (auto& reader : readers_) readers.push_back(reader.get());
    std::thread([this, readers = std::move(readers)] { prepareAll(readers); }).detach();
}

// Preparation thread. Readers behind the consumer may already be deleted; this thread
// touches each one only until it is marked ready.
void LaneReader::prepareAll(std::vector<FragmentReader*> readers) {
    SetCurrentThreadName("lane/prepare");
    for (size_t i = 0; i < readers.size(); ++i) {
        // Waits while fragment i is more than kPrepareAhead beyond the one being read: while
        // index_ is 0, fragments 0 to 2 are prepared.
        while (!stopRequested && i > index_ + kPrepareAhead)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FragmentReader* reader = readers[i];
        if (!stopRequested) reader->prepare();
        // A stopped lane still hands its fragments over, empty, so that no consumer waits
        // for them forever.
        reader->markReady();
    }
    preparing_ = false;  // the last touch of this object: the registry may delete it now
    ReleaseRegistry::instance().releasePending();
}

// Consumer thread.
AVFrame* LaneReader::readNext() {
    for (;;) {
        if (inGap_) {
            // After the last fragment the gap runs to the end time.
            const int64_t gapEnd = currentFragment_ ? currentFragment_->LaneTime : endTime_;
            if (FramePtr filler = makeFiller(gapEnd)) {
                account(*filler);
                return filler.release();
            }
            if (!currentFragment_) return nullptr;  // every kind has reached the end time
            inGap_ = false;
            continue;
        }
        if (AVFrame* frame = current_->next()) {
            account(*frame);
            return frame;
        }
        // Only with stopOnUnreadable set; otherwise the failed fragment is passed over and its
        // time is filled by the next gap.
        if (stopOnUnreadable_ && current_->failed()) {
            failedFile_ = currentFragment_->Video.VideoPath;
            return nullptr;
        }
        advance();
    }
}

FramePtr LaneReader::makeFiller(int64_t gapEnd) {
    if (!wantAudio_ && !wantVideo_) return nullptr;
    // Sound fills first while it is behind the pictures, and pictures fill on a tie; with only one
    // kind wanted, that kind.
    const bool audio = wantAudio_ && (!wantVideo_ || audioPos_ < videoPos_);
    if (audio) return makeSilence(gapEnd);
    // Each black frame covers at most kMaxFillerMs: a 100 ms gap yields frames of 40, 40 and 20
    // ms.
    const int64_t durationMs = std::min<int64_t>(gapEnd - videoPos_, kMaxFillerMs);
    if (durationMs <= 0 || !videoFormat_) return nullptr;
    FramePtr frame(CreateBlackFrame(videoFormat_->width, videoFormat_->height, videoFormat_->pixelFormat));
    if (!frame) return nullptr;
    frame->pts = videoPos_;
    frame->pkt_duration = durationMs;
    return frame;
}

FramePtr LaneReader::makeSilence(int64_t gapEnd) {
    if (!audioFormat_) return nullptr;
    const int rate = audioFormat_->sampleRate;
    // Counted in samples rather than ms, so silence frames and fragment sound join without
    // rounding drift; one frame holds at most kMaxFillerMs worth.
    const int64_t samples = std::min(FragmentReader::SampleAt(gapEnd, rate) - audioSamples_,
                                     FragmentReader::SampleAt(kMaxFillerMs, rate));
    if (samples <= 0) return nullptr;
    FramePtr frame(CreateSilentSamples(audioFormat_->channels, rate, audioFormat_->sampleFormat, samples));
    if (!frame) return nullptr;
    frame->pts = av_rescale(audioSamples_, 1000, rate);
    // pts and duration are both rounded from sample counts, so each frame ends exactly where the
    // next begins.
    frame->pkt_duration = av_rescale(audioSamples_ + samples, 1000, rate) - frame->pts;
    return frame;
}

void LaneReader::advance() {
    size_t index = index_;
    if (index < readers_.size()) readers_[index].reset();  // finished: free its decoders now
    // Publishing the new index lets the preparation thread move on to the next fragment.
    index_ = ++index;
    // Every fragment is entered through gap mode, which emits nothing when both positions already
    // reach its lane time.
    inGap_ = true;
    if (index < readers_.size()) {
        current_ = readers_[index].get();
        currentFragment_ = &current_->fragment();
    } else {
        current_ = nullptr;
        currentFragment_ = nullptr;
    }
}

void LaneReader::account(const AVFrame& frame) {
    if (frame.sample_rate > 0) {
        audioSamples_ += frame.nb_samples;
        // With a known format the position comes from the running sample count, keeping it exact;
        // otherwise it is the frame's own end.
        audioPos_ = audioFormat_ ? av_rescale(audioSamples_, 1000, audioFormat_->sampleRate)
                                 : frame.pts + frame.pkt_duration;
    } else if (frame.width > 0) {
        videoPos_ = frame.pts + frame.pkt_duration;
    }
}
