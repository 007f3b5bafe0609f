#include "editor/AudioOutput.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "platform/ThreadName.h"

namespace {

constexpr int kBytesPerSample = 2 * AudioOutput::kChannels;
constexpr int kFifoStartSamples = 4000;

std::mutex& InstanceLock() {  // protects Instance() and LatestUser()
    static std::mutex lock;
    return lock;
}
AudioOutput*& Instance() {
    static AudioOutput* output = nullptr;
    return output;
}
int& LatestUser() {
    static int latest = 0;
    return latest;
}

void DeviceCallback(void* userdata, Uint8* stream, int len) {
    static_cast<AudioOutput*>(userdata)->fill(stream, len);
}

}  // namespace

AudioOutput* AudioOutput::Acquire(int* userNumber) {
    std::lock_guard lock(InstanceLock());
    if (!Instance()) {
        Instance() = new AudioOutput();
        Instance()->open();
    }
    *userNumber = ++LatestUser();
    return Instance();
}

void AudioOutput::Release(int userNumber) {
    AudioOutput* output = nullptr;
    {
        std::lock_guard lock(InstanceLock());
        if (userNumber != LatestUser() || !Instance()) return;
        output = Instance();
        Instance() = nullptr;
    }
    output->setSource(nullptr);
    delete output;
}

AudioOutput* AudioOutput::Current() {
    std::lock_guard lock(InstanceLock());
    return Instance();
}

AudioOutput::AudioOutput()
    : fifo_(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, kChannels, kFifoStartSamples)) {}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16LSB;
        want.channels = kChannels;
        want.samples = kBlockSamples;
        want.callback = DeviceCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // A device that wants other blocks gets them: fill() serves any length.
        if (SDL_OpenAudio(&want, &have) < 0) {
            fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        } else if (have.format != AUDIO_S16LSB) {
            fprintf(stderr, "SDL advised audio format %d m_streamstate not supported!\n", have.format);
            SDL_CloseAudio();
        } else {
            deviceOpen_ = true;
            deviceBlockSamples_ = have.samples;
            SDL_PauseAudio(0);
            return;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
    }
    wallClockRunning_ = true;
    wallClock_ = std::thread([this] { runWallClock(); });
}

void AudioOutput::close() {
    if (deviceOpen_) {
        SDL_CloseAudio();  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        deviceOpen_ = false;
    }
    wallClockRunning_ = false;
    if (wallClock_.joinable()) wallClock_.join();
}

void AudioOutput::setSource(AudioFrameGetter* source) {
    std::lock_guard lock(sourceLock_);
    source_ = source;
    if (!source) av_audio_fifo_reset(fifo_.get());
}

// Wall-clock thread: one block every 10 ms, on a schedule that does not drift.
void AudioOutput::runWallClock() {
    SetCurrentThreadName("edit/wallclock");
    uint8_t block[kBlockSamples * kBytesPerSample];
    auto next = std::chrono::steady_clock::now();
    while (wallClockRunning_) {
        fill(block, sizeof block);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

void AudioOutput::append(const AVFrame& frame) {
    if (frame.format != AV_SAMPLE_FMT_S16 || frame.ch_layout.nb_channels != kChannels) return;
    if (av_audio_fifo_space(fifo_.get()) < frame.nb_samples &&
        av_audio_fifo_realloc(fifo_.get(), av_audio_fifo_size(fifo_.get()) + frame.nb_samples) < 0)
        return;  // out of memory: this frame is not heard
    av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(frame.extended_data),
                        frame.nb_samples);
}

void AudioOutput::fill(uint8_t* out, int len) {
    memset(out, 0, static_cast<size_t>(len));
    std::lock_guard lock(sourceLock_);
    const int wanted = len / kBytesPerSample;
    int done = 0;
    while (done < wanted) {
        while (av_audio_fifo_size(fifo_.get()) < wanted - done && source_) {
            FramePtr frame(source_->getAudioFrame());
            if (!frame) break;
            append(*frame);
        }
        const int take = std::min(av_audio_fifo_size(fifo_.get()), wanted - done);
        if (take <= 0) break;  // nothing more to play now: the rest stays silent
        uint8_t* target = out + done * kBytesPerSample;
        if (deviceOpen_) {
            uint8_t block[kBlockSamples * kBytesPerSample];
            const int chunk = std::min(take, kBlockSamples);
            void* planes[] = {block};
            av_audio_fifo_read(fifo_.get(), planes, chunk);
            SDL_MixAudioFormat(target, block, AUDIO_S16LSB, static_cast<Uint32>(chunk * kBytesPerSample),
                               kVolume);
            done += chunk;
        } else {
            void* planes[] = {target};
            done += av_audio_fifo_read(fifo_.get(), planes, take);
        }
    }
}
