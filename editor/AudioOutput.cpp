/*
 * Implements the shared sound output. Acquire() keeps one instance behind a weak pointer. open()
 * either starts an SDL device whose callback calls fill(), or, when no device can be used, a
 * wall-clock thread that calls fill() every 10 ms. fill() pulls frames from the last added source
 * into an S16 stereo FIFO under sourceLock_ and copies or mixes them out. addSource and
 * removeSource take the same lock, so they never overlap a fill, and close(), run by the
 * destructor, stops whichever driver runs.
 */
#include "editor/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include "platform/ThreadName.h"

namespace {

// Two bytes per S16 sample times two channels gives 4 bytes per sample frame, so a 441-sample
// block is 1764 bytes.
constexpr int kBytesPerSample = 2 * AudioOutput::kChannels;
// Initial FIFO capacity in samples; append() grows it when a frame does not fit.
constexpr int kFifoStartSamples = 4000;

std::mutex& InstanceLock() {  // protects Instance()
    static std::mutex lock;
    return lock;
}
std::weak_ptr<AudioOutput>& Instance() {
    static std::weak_ptr<AudioOutput> output;
    return output;
}

void DeviceCallback(void* userdata, Uint8* stream, int len) {
    static_cast<AudioOutput*>(userdata)->fill(stream, len);
}

}  // namespace

std::shared_ptr<AudioOutput> AudioOutput::Acquire() {
    // Held across the lookup and open(), so two first callers cannot each create and open an
    // output.
    std::lock_guard lock(InstanceLock());
    std::shared_ptr<AudioOutput> output = Instance().lock();
    // The weak pointer expires once the last user lets go, so a later call builds and opens a new
    // output.
    if (!output) {
        output.reset(new AudioOutput());
        output->open();
        Instance() = output;
    }
    return output;
}

std::shared_ptr<AudioOutput> AudioOutput::Current() {
    std::lock_guard lock(InstanceLock());
    return Instance().lock();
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
    // Reached only when no device is open. The thread captures this, so close() joins it before
    // the object goes.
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
    // The wall clock sees the cleared flag within one 10 ms period, so the join returns shortly.
    if (wallClock_.joinable()) wallClock_.join();
}

void AudioOutput::addSource(AudioFrameGetter* source) {
    if (!source) return;
    std::lock_guard lock(sourceLock_);
    // Removing first keeps each source listed once; adding a source that is already listed moves
    // it to the back, where it is heard.
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    sources_.push_back(source);
    av_audio_fifo_reset(fifo_.get());  // what the previous source left is not this one's sound
}

void AudioOutput::removeSource(AudioFrameGetter* source) {
    std::lock_guard lock(sourceLock_);
    // Example: with [editor, mic], removing mic resets the FIFO and the editor is heard again;
    // removing the editor instead keeps the mic's buffered sound.
    const bool wasHeard = !sources_.empty() && sources_.back() == source;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    if (wasHeard) av_audio_fifo_reset(fifo_.get());
}

AudioFrameGetter* AudioOutput::activeSource() {
    std::lock_guard lock(sourceLock_);
    return sources_.empty() ? nullptr : sources_.back();
}

// Wall-clock thread: one block every 10 ms, on a schedule that does not drift.
void AudioOutput::runWallClock() {
    SetCurrentThreadName("edit/wallclock");
    uint8_t block[kBlockSamples * kBytesPerSample];
    auto next = std::chrono::steady_clock::now();
    while (wallClockRunning_) {
        fill(block, sizeof block);
        // Advancing from the previous deadline rather than from now keeps slow fills from shifting
        // the schedule; after a late fill, sleep_until returns at once.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

void AudioOutput::append(const AVFrame& frame) {
    // Frames in any other format are dropped unheard.
    if (frame.format != AV_SAMPLE_FMT_S16 || frame.ch_layout.nb_channels != kChannels) return;
    if (av_audio_fifo_space(fifo_.get()) < frame.nb_samples &&
        av_audio_fifo_realloc(fifo_.get(), av_audio_fifo_size(fifo_.get()) + frame.nb_samples) < 0)
        return;  // out of memory: this frame is not heard
    av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(frame.extended_data),
                        frame.nb_samples);
}

void AudioOutput::fill(uint8_t* out, int len) {
    memset(out, 0, static_cast<size_t>(len));
    // Held for the whole fill, source calls included, which is why removeSource cannot return
    // while its source is still being called.
    std::lock_guard lock(sourceLock_);
    // Example: a 1764-byte request wants 441 samples.
    const int wanted = len / kBytesPerSample;
    int done = 0;
    AudioFrameGetter* source = sources_.empty() ? nullptr : sources_.back();
    while (done < wanted) {
        // Pulls until the FIFO holds the rest of the request or the source has nothing now. A
        // frame may bring more than needed; the excess waits in the FIFO for the next fill.
        while (av_audio_fifo_size(fifo_.get()) < wanted - done && source) {
            FramePtr frame(source->getAudioFrame());
            if (!frame) break;
            append(*frame);
        }
        const int take = std::min(av_audio_fifo_size(fifo_.get()), wanted - done);
        if (take <= 0) break;  // nothing more to play now: the rest stays silent
        uint8_t* target = out + done * kBytesPerSample;
        if (deviceOpen_) {
            uint8_t block[kBlockSamples * kBytesPerSample];
            // Mixed in pieces of at most kBlockSamples, the size of block. A device asking for
            // 1024 samples gets 441, 441 and 142.
            const int chunk = std::min(take, kBlockSamples);
            void* planes[] = {block};
            av_audio_fifo_read(fifo_.get(), planes, chunk);
            // Mixing at kVolume into the zeroed output puts the sound over silence.
            SDL_MixAudioFormat(target, block, AUDIO_S16LSB, static_cast<Uint32>(chunk * kBytesPerSample),
                               kVolume);
            done += chunk;
        } else {
            // Without a device, the sound is read straight into the buffer, which the wall clock
            // then discards.
            void* planes[] = {target};
            done += av_audio_fifo_read(fifo_.get(), planes, take);
        }
    }
}
