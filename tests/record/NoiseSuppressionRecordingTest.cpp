// A microphone in a noisy room recorded with noise suppression on and off, by the screen
// recorder and by the camera page's engine: with it on, the pauses between words are far
// quieter while the words keep their level.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/CaptureDevices.h"
#include "record/CameraRecording.h"
#include "record/DSRecorder.h"
#include "tests/record/RecordTestUtil.h"

namespace {

constexpr int kRate = 44100;  // of DecodedSound
const char* const kNoisyVoice = "Noisy voice";

// Words (a rising tone, 250 ms in every 600) over pink noise and a 120 Hz mains hum, about
// 10 dB below them, played by a device that delivers it in real time, stamped as it is read.
void RegisterNoisyVoice() {
    const std::string path = TestDir() + "/noisy-voice.wav";
    RunFfmpeg("-f lavfi -i \"aevalsrc=exprs='0.3*sin(2*PI*(250+900*mod(t,0.6))*t)*lt(mod(t,0.6),0.25)':s=48000:d=6\" "
              "-f lavfi -i anoisesrc=color=pink:amplitude=0.06:r=48000:d=6:seed=3 "
              "-f lavfi -i sine=frequency=120:sample_rate=48000:duration=6 "
              "-filter_complex \"[2]volume=0.03[hum];[0][1][hum]amix=inputs=3:normalize=0\" " + path);
    RegisterCaptureSource(kNoisyVoice, DeviceKind::Audio,
                          {"lavfi", "amovie=" + path + ":loop=0,arealtime",
                           {{"use_wallclock_as_timestamps", "1"}}, nullptr, {}});
}

// Mean square levels of 20 ms blocks, sorted from the quietest.
std::vector<double> BlockLevels(const std::vector<float>& samples) {
    const size_t block = kRate / 50;
    std::vector<double> levels;
    // The first second is left out: the suppressor is still learning the room there.
    for (size_t start = kRate; start + block <= samples.size(); start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(sum / block);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

double Db(double meanSquare) { return 10 * std::log10(meanSquare + 1e-20); }

// The quietest quarter (the pauses) and the loudest fifth (the words), in dB.
struct Levels {
    double pausesDb, wordsDb;
};
Levels Measure(const std::vector<float>& samples) {
    const std::vector<double> levels = BlockLevels(samples);
    EXPECT_GT(levels.size(), 50u);
    if (levels.size() < 10) return {0, 0};
    return {Db(levels[levels.size() / 8]), Db(levels[levels.size() * 9 / 10])};
}

std::vector<float> RecordScreen(bool suppress) {
    const std::string path = TestDir() + (suppress ? "/screen-on.mp4" : "/screen-off.mp4");
    auto* recorder = new DSRecorder(path, kNoisyVoice, "");
    recorder->suppressMicrophoneNoise = suppress;
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    RecordFor(recorder, 3500);
    return DecodedSound(path);
}

std::vector<float> RecordCamera(bool suppress) {
    RegisterCaptureSource("Pattern", DeviceKind::Video,
                          {"lavfi", "testsrc2=size=320x240:rate=25,realtime", {}, nullptr, {}});
    std::atomic<int> opened{0};
    std::atomic<bool> stopped{false};
    CameraRecording::Events events;
    events.deviceOpened = [&](CameraRecording::Device, bool ok) { opened += ok ? 1 : 100; };
    events.stopped = [&](const std::string&, bool) { stopped = true; };
    const std::string path = TestDir() + (suppress ? "/camera-on.mp4" : "/camera-off.mp4");
    {
        CameraRecording recording(std::move(events));
        recording.SetNoiseSuppression(suppress);
        recording.Open(CameraRecording::kCamera, "Pattern");
        recording.Open(CameraRecording::kMicrophone, kNoisyVoice);
        EXPECT_TRUE(WaitUntil([&] { return opened >= 2; }, 10000));
        EXPECT_EQ(opened.load(), 2);
        std::string error;
        EXPECT_TRUE(recording.Start(path, &error)) << error;
        Sleep(3500);
        recording.Stop();
        EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 10000));
    }
    UnregisterCaptureSource("Pattern", DeviceKind::Video);
    return DecodedSound(path);
}

}  // namespace

TEST(NoiseSuppressionRecordingTest, PausesBetweenWordsAreQuieterWithTheBoxOn) {
    QC_REQUIRE_DISPLAY();
    RegisterNoisyVoice();
    struct Case {
        const char* engine;
        std::function<std::vector<float>(bool)> record;
    };
    const Case cases[] = {{"screen recorder", RecordScreen}, {"camera page", RecordCamera}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        const Levels off = Measure(c.record(false));
        const Levels on = Measure(c.record(true));
        EXPECT_LT(on.pausesDb, off.pausesDb - 10) << "pauses " << off.pausesDb << " → " << on.pausesDb << " dB";
        EXPECT_NEAR(on.wordsDb, off.wordsDb, 3) << "words " << off.wordsDb << " → " << on.wordsDb << " dB";
    }
    UnregisterCaptureSource(kNoisyVoice, DeviceKind::Audio);
}
