// The microphone and the computer's sound recorded together, by the screen recorder and by
// the camera page's engine: summed sample by sample at their own levels, bent only where the
// sum would clip.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/CaptureDevices.h"
#include "record/CameraRecording.h"
#include "record/DSRecorder.h"
#include "record/SoundMixer.h"
#include "tests/record/RecordTestUtil.h"

namespace {

constexpr int kRate = 44100;
const AudioParams kFormat{1, kRate, AV_SAMPLE_FMT_FLTP};

FramePtr Constant(int samples, float value) {
    return FloatSoundFrame(samples, 1, kRate, [value](int) { return value; });
}

// Level of one frequency in dB over samples [from, to): the median power of 50 ms blocks
// (Goertzel, Hann window), wide enough in frequency that a device's clock correction does
// not matter, and untouched by a moment where a source had not begun yet.
double LevelDb(const std::vector<float>& samples, double frequency, size_t from, size_t to) {
    const size_t block = kRate / 20;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
    std::vector<double> powers;
    for (size_t start = from; start + block <= to; start += block) {
        double s1 = 0, s2 = 0;
        for (size_t i = start; i < start + block; ++i) {
            // Hann-weighted, so that a loud tone elsewhere does not leak into this one.
            const double weight = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - start) / block);
            const double s0 = samples[i] * weight + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        powers.push_back((s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(block));
    }
    std::nth_element(powers.begin(), powers.begin() + powers.size() / 2, powers.end());
    return 10 * std::log10(powers[powers.size() / 2] + 1e-20);
}

// The largest change from one sample to the next in [from, to): a click, a step in the
// waveform, stands out there far above any tone.
float SteepestStep(const std::vector<float>& samples, size_t from, size_t to) {
    float steepest = 0;
    for (size_t i = from; i < to; ++i)  // before the first sample the player is silent
        steepest = std::max(steepest, std::fabs(samples[i] - (i > 0 ? samples[i - 1] : 0.0f)));
    return steepest;
}

// A microphone at a voice's level that delivers its sound evenly (the desktop's sine source
// is at full scale and comes in bursts), so that what is measured is the mixing. Stamped
// with the wall clock as it is read, as a real device stamps its sound.
void RegisterVoice() {
    RegisterCaptureSource("Voice", DeviceKind::Audio,
                          {"lavfi", "sine=frequency=440:sample_rate=48000,volume=0.4,arealtime",
                           {{"use_wallclock_as_timestamps", "1"}}, nullptr, {}});
}

void PlayTone() {
    RunShell("SDL_AUDIODRIVER=pulseaudio ffplay -nodisp -autoexit -loglevel quiet -f lavfi "
             "-i sine=frequency=1000:duration=6 >/dev/null 2>&1 &");
    Sleep(800);
}

// Records 3 s of a 320x240 corner with the given sound devices while a 1 kHz tone plays
// to the computer's speakers.
std::vector<float> RecordWithTone(const char* name, const std::string& audio, const std::string& second) {
    PlayTone();
    const std::string path = TestDir() + "/" + name + ".mp4";
    auto* recorder = new DSRecorder(path, audio, "");
    recorder->secondAudioDeviceName = second;
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    RecordFor(recorder, 3000);
    Sleep(3000);  // the tone ends before the next recording
    return DecodedSound(path);
}

// Records about 3 s with the camera page's engine: a test pattern as the camera, and the two
// sound devices given.
std::string RecordCamera(const char* name, const std::string& microphone, const std::string& second) {
    RegisterCaptureSource("Pattern", DeviceKind::Video,
                          {"lavfi", "testsrc2=size=320x240:rate=25,realtime", {}, nullptr, {}});
    std::atomic<int> opened{0}, failed{0};
    std::atomic<bool> stopped{false};
    CameraRecording::Events events;
    events.deviceOpened = [&](CameraRecording::Device, bool ok) { ++(ok ? opened : failed); };
    events.stopped = [&](const std::string&, bool) { stopped = true; };
    const std::string path = TestDir() + "/" + name + ".mp4";
    {
        CameraRecording recording(std::move(events));
        recording.Open(CameraRecording::kCamera, "Pattern");
        recording.Open(CameraRecording::kMicrophone, microphone);
        recording.Open(CameraRecording::kSystemSound, second);
        EXPECT_TRUE(WaitUntil([&] { return opened + failed == 3; }, 10000));
        EXPECT_EQ(failed.load(), 0);
        std::string error;
        EXPECT_TRUE(recording.Start(path, &error)) << error;
        Sleep(3000);
        recording.Stop();
        EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 10000));
    }
    UnregisterCaptureSource("Pattern", DeviceKind::Video);
    return path;
}

// The same while the tone plays, with the computer's sound as the second device.
std::vector<float> RecordCameraWithTone(const std::string& microphone) {
    PlayTone();
    const std::string path = RecordCamera("camera-mixed", microphone, kSoundOutputDeviceName);
    Sleep(3000);
    return DecodedSound(path);
}

}  // namespace

TEST(SoundMixerTest, SumsSourcesAtTheirLevelsAndBendsOnlyWhatWouldClip) {
    struct Case {
        float first, second, expected;
    };
    const Case cases[] = {{0.25f, 0.5f, 0.75f}, {-0.3f, 0.1f, -0.2f}, {0.7f, 0.7f, 0.0f}};
    for (const Case& c : cases) {
        SoundMixer mixer(kFormat, 2);
        std::vector<float> out;
        auto sink = [&](AVFrame* f) {
            const auto* d = reinterpret_cast<const float*>(f->extended_data[0]);
            out.insert(out.end(), d, d + f->nb_samples);
        };
        mixer.add(0, Constant(100, c.first).get(), sink);
        EXPECT_TRUE(out.empty());  // waits for the other source
        mixer.add(1, Constant(100, c.second).get(), sink);
        ASSERT_EQ(out.size(), 100u);
        if (c.expected != 0) {
            EXPECT_FLOAT_EQ(out[50], c.expected);
        } else {  // 1.4 would clip: bent below full scale, still louder than the knee
            EXPECT_GT(out[50], 0.9f);
            EXPECT_LT(out[50], 1.0f);
        }
    }
}

// A source that stopped delivering holds the other back only for a few seconds; its
// sound arriving later stays where it belongs.
TEST(SoundMixerTest, ALaggingSourceCountsAsSilentAndStaysInPlace) {
    SoundMixer mixer(kFormat, 2);
    std::vector<float> out;
    auto sink = [&](AVFrame* f) {
        const auto* d = reinterpret_cast<const float*>(f->extended_data[0]);
        out.insert(out.end(), d, d + f->nb_samples);
    };
    mixer.add(0, Constant(kRate * 4, 0.25f).get(), sink);
    ASSERT_EQ(out.size(), static_cast<size_t>(kRate));  // four seconds ahead, three waited
    EXPECT_FLOAT_EQ(out.back(), 0.25f);
    mixer.add(1, Constant(kRate * 2, 0.5f).get(), sink);  // its first second is too late
    ASSERT_EQ(out.size(), static_cast<size_t>(kRate * 2));
    EXPECT_FLOAT_EQ(out.back(), 0.75f);
    mixer.flush(sink);
    EXPECT_EQ(out.size(), static_cast<size_t>(kRate * 4));
    EXPECT_FLOAT_EQ(out.back(), 0.25f);
}

TEST(SoundMixTest, MicrophoneAndComputerSoundKeepTheirOwnLevels) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    RegisterVoice();
    const std::vector<float> mixed = RecordWithTone("mixed", "Voice", kSoundOutputDeviceName);
    const std::vector<float> microphone = RecordWithTone("mic", "Voice", "");
    const std::vector<float> system = RecordWithTone("system", kSoundOutputDeviceName, "");
    const std::vector<float> camera = RecordCameraWithTone("Voice");
    for (const auto* sound : {&mixed, &microphone, &system, &camera}) ASSERT_GT(sound->size(), kRate * 2u);
    const size_t from = kRate / 2, to = kRate * 2;  // the steady middle
    const double micAlone = LevelDb(microphone, 440, from, to);
    const double systemAlone = LevelDb(system, 1000, from, to);
    EXPECT_NEAR(LevelDb(mixed, 440, from, to), micAlone, 1.0);
    EXPECT_NEAR(LevelDb(mixed, 1000, from, to), systemAlone, 1.0);
    EXPECT_NEAR(LevelDb(camera, 440, from, to), micAlone, 1.0) << "the camera page's mix";
    EXPECT_NEAR(LevelDb(camera, 1000, from, to), systemAlone, 1.0) << "the camera page's mix";
    // Each alone holds little of the other's tone: the levels above are really each source.
    EXPECT_LT(LevelDb(microphone, 1000, from, to), systemAlone - 12);
    EXPECT_LT(LevelDb(system, 440, from, to), micAlone - 12);
    // No click where the recording's sound begins: no step steeper than the tones' own.
    EXPECT_LE(SteepestStep(mixed, 0, from), SteepestStep(mixed, from, to) * 2);
}

// A sound device that stops delivering mid-recording is closed; the other one goes on, and the
// recording keeps its length.
TEST(SoundMixTest, OneSoundDeviceEndingLeavesTheOtherRecording) {
    QC_REQUIRE_SOUND();
    RegisterVoice();
    RegisterCaptureSource("Short", DeviceKind::Audio,
                          {"lavfi", "sine=frequency=1000:sample_rate=48000:duration=0.8,arealtime",
                           {{"use_wallclock_as_timestamps", "1"}}, nullptr, {}});
    const std::vector<float> sound = DecodedSound(RecordCamera("one-ends", "Voice", "Short"));
    UnregisterCaptureSource("Short", DeviceKind::Audio);
    ASSERT_GT(sound.size(), kRate * 2.7);
    const size_t lastSecond = sound.size() - kRate;
    EXPECT_GT(LevelDb(sound, 1000, 0, kRate / 2), LevelDb(sound, 1000, lastSecond, sound.size()) + 20)
        << "the short source sounds at first and is gone at the end";
    EXPECT_NEAR(LevelDb(sound, 440, lastSecond, sound.size()), LevelDb(sound, 440, kRate / 4, kRate / 2), 1.0)
        << "the microphone goes on at its level";
}
