#include "record/MicrophoneMonitor.h"

#include "editor/AudioOutput.h"
#include "media/AudioResampler.h"
#include "media/DShowReader.h"
#include "media/FrameQueue.h"
#include "platform/ThreadName.h"
#include "record/MicLevel.h"
#include "record/NoiseSuppressor.h"

namespace {
constexpr int kQueuedFrames = 50;  // about half a second of microphone frames
}

MicrophoneMonitor::MicrophoneMonitor(std::unique_ptr<DShowReader> microphone, bool playBack)
    : microphone_(std::move(microphone)), converted_(av_frame_alloc()),
      queue_(std::make_unique<FrameQueue>(kQueuedFrames)), playBack_(playBack) {
    const AVCodecContext* decoder = microphone_->decoder(0);
    if (!decoder || decoder->codec_type != AVMEDIA_TYPE_AUDIO || decoder->sample_rate <= 0 ||
        decoder->ch_layout.nb_channels <= 0)
        return;
    AudioParams input{decoder->ch_layout.nb_channels, decoder->sample_rate, decoder->sample_fmt};
    auto suppressor = std::make_unique<NoiseSuppressor>(input);
    if (suppressor->ready()) {
        input = suppressor->output();
        suppressor_ = std::move(suppressor);
    }
    if (playBack_) resampler_ = std::make_unique<AudioResampler>(input, AudioOutput::Format());
}

MicrophoneMonitor::~MicrophoneMonitor() {
    // Only our own source goes: a preview that shares the output is heard again.
    if (output_) output_->removeSource(this);
    output_.reset();
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void MicrophoneMonitor::Start() {
    if (running_) return;
    if (playBack_) {
        output_ = AudioOutput::Acquire();
        output_->addSource(this);
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void MicrophoneMonitor::Run() {
    SetCurrentThreadName("rec/mictest");
    FramePtr frame(av_frame_alloc());
    while (running_ && frame && converted_) {
        if (microphone_->readFrame(frame.get()) < 0) break;  // the microphone went away
        if (suppressor_) {
            suppressor_->setActive(suppressNoise_);
            suppressor_->process(frame.get(), [this](AVFrame* clean) { hear(clean); });
        } else {
            hear(frame.get());
        }
        av_frame_unref(frame.get());
    }
    level_ = 0;
    microphone_->close();
}

// Monitor thread.
void MicrophoneMonitor::hear(AVFrame* frame) {
    level_ = FramePeakLevel(frame);
    if (!resampler_ || !resampler_->pushFrame(frame)) return;
    while (resampler_->pullFrame(converted_.get())) {
        // The queue blocks a push that fills it, and nobody may take from it any more
        // once the window closes: a frame that would fill it is dropped instead.
        if (queue_->size() + 1 < queue_->capacity()) queue_->push(av_frame_clone(converted_.get()));
        av_frame_unref(converted_.get());
    }
}

AVFrame* MicrophoneMonitor::getAudioFrame() {
    AVFrame* frame = nullptr;
    return queue_->tryPop(&frame) ? frame : nullptr;
}
