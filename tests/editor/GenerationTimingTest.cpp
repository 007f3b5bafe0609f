// Generation keeps sound and pictures in step, checked from the finished file alone, on
// clips the way other programs make them: each clip flashes white and beeps at the same
// instants, 0.8 s and 1.6 s into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "editor/EditTask.h"
#include "media/FFmpegReader.h"
#include "store/VideoInfo.h"
#include "tests/editor/EngineFixture.h"
#include "tests/media/OutputCheck.h"

namespace {

using namespace std::chrono_literals;

double FormatStartTime(const std::string& path) {
    return std::atof(CaptureShell("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "'").c_str());
}

constexpr int kClipMs = 2000;
const double kEvents[] = {0.8, 1.6};  // s into each clip

std::string Pictures(int rate, const std::string& size = "160x120") {
    return "-f lavfi -i \"color=c=0x404040:s=" + size + ":r=" + std::to_string(rate) +
           ":d=2,drawbox=c=white:t=fill:enable='between(t,0.8,0.95)+between(t,1.6,1.75)'\"";
}

// Beeps at the clip's 0.8 s and 1.6 s, for sound that starts `startS` into the clip.
std::string Beeps(double startS, double seconds, const std::string& filters = "") {
    char expression[200];
    snprintf(expression, sizeof expression,
             "aevalsrc='(between(t+%.3f,0.8,0.9)+between(t+%.3f,1.6,1.7))*0.5*sin(2*PI*1000*t)':s=48000:d=%.3f",
             startS, startS, seconds);
    return "-f lavfi -i \"" + std::string(expression) + filters + "\"";
}

struct Clip {
    const char* name;
    std::vector<std::string> commands;  // ffmpeg arguments, run in order; the last makes `name`
    bool pictures = true;               // false: sound only, its part of the picture lane is black
    std::vector<double> beeps{0.8, 1.6};
};

std::vector<Clip> Clips() {
    return {
        // B-frames (x264's default), sound that starts 0.4 s after the pictures.
        {"late.mp4", {Pictures(25) + " -itsoffset 0.4 " + Beeps(0.4, 1.6) + " -c:v libx264 -c:a aac late.mp4"}},
        // 30 fps beside 25 fps; sound that ends 0.8 s before the pictures.
        {"short.mp4", {Pictures(30) + " " + Beeps(0, 1.2) + " -c:v libx264 -c:a aac short.mp4"}, true, {0.8}},
        // A 0.2 s hole in the sound's timestamps.
        {"hole.mkv",
         {Pictures(25) + " " + Beeps(0, 2, ",asetnsamples=480,aselect='not(between(t,0.3,0.5))'") +
          " -c:v libx264 -c:a aac hole.mkv"}},
        // A phone video stored on its side with a display matrix.
        {"phone.mp4",
         {Pictures(30, "160x90") + " " + Beeps(0, 2) + " -c:v libx264 -c:a aac stored.mp4",
          "-i stored.mp4 -c copy -metadata:s:v:0 rotate=90 phone.mp4"}},
        // Windows Media: sound in ASF packets of its own timing.
        {"talk.wmv", {Pictures(25) + " " + Beeps(0, 2) + " -c:v wmv2 -c:a wmav2 talk.wmv"}},
        // MP3: the decoder skips the encoder's priming samples.
        {"song.mp3", {Beeps(0, 2) + " -c:a libmp3lame song.mp3"}, false},
    };
}

// The luma of one pixel of the picture shown at `seconds`.
int LumaAt(const std::string& video, double seconds, int x, int y) {
    const std::string raw = TestDir() + "/pixel.gray";
    RunFfmpeg("-ss " + std::to_string(seconds) + " -i '" + video + "' -frames:v 1 -vf crop=1:1:" +
              std::to_string(x) + ":" + std::to_string(y) + ",format=gray -f rawvideo '" + raw + "'");
    return std::atoi(CaptureShell("od -An -tu1 '" + raw + "'").c_str());
}

double Nearest(const std::vector<double>& times, double expected) {
    double best = -100;
    for (double t : times)
        if (std::abs(t - expected) < std::abs(best - expected)) best = t;
    return best;
}

class Waiter : public StatusChangedListener<long long> {
public:
    void onFailed(const char* message) override { end(message); }
    void onCompleted() override { end(""); }
    void onStopped() override { end("stopped"); }
    // The failure text, empty when the task completed.
    std::string wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 50s, [this] { return ended_; });
        return ended_ ? result_ : "timed out";
    }

private:
    void end(const std::string& result) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        result_ = result;
        changed_.notify_all();
    }
    std::mutex mutex_;  // protects the fields below
    std::condition_variable changed_;
    bool ended_ = false;
    std::string result_;
};

}  // namespace

TEST(GenerationTiming, SoundAndPicturesStayInStepAcrossClipsOfEveryKind) {
    const std::vector<Clip> clips = Clips();
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    for (size_t i = 0; i < clips.size(); ++i) {
        for (const std::string& command : clips[i].commands) RunFfmpeg(command);
        // Placed the way the editor places a file: by its probed description.
        FFmpegReader reader(TestDir() + "/" + clips[i].name, nullptr);
        std::unique_ptr<VideoInfo> probed = reader.probeInfo();
        ASSERT_TRUE(probed) << clips[i].name;
        probed->IsPicture = 0;
        const int laneTime = static_cast<int>(i) * kClipMs;
        info.Lanes[0]->Fragments.push_back(
            EditFragment::makeFragment(*probed, laneTime, 0, std::min(probed->Duration, kClipMs)));
    }
    const double endS = clips.size() * kClipMs / 1000.0;
    EditItem item(3, &info);
    item.OutputDir = TestDir() + "/out";
    item.Name = "timing";
    item.Resolution = "160*120";

    EditTask task(item);
    Waiter waiter;
    task.addStatusChangedListener(&waiter);
    task.execute(1);
    ASSERT_EQ(waiter.wait(), "");
    const std::string out = task.outputPath();

    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_NEAR(StartTime(out, "v:0"), 0, 0.001);
    EXPECT_NEAR(StartTime(out, "a:0"), 0, 0.001);
    const double period = 1 / 30.0;  // the highest clip rate
    EXPECT_NEAR(std::atof(ProbeField(out, "stream=duration", "v:0").c_str()), endS, period);
    EXPECT_NEAR(std::atof(ProbeField(out, "stream=duration", "a:0").c_str()), endS, period);

    const std::vector<ShownPicture> pictures = ShownPictures(out);
    // Bright enough for a flash between the phone clip's bars, above the grey of a clip.
    const std::vector<double> flashes = FlashOnsets(pictures, 80);
    const std::vector<double> beeps = SoundOnsets(DecodedSound(out, 44100), 44100);
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips[i].name);
        const double clipStart = static_cast<double>(i) * kClipMs / 1000;
        // Matroska shifts both streams by the sound's priming: players show the clip's
        // events that much later, together.
        const std::string clip = TestDir() + "/" + clips[i].name;
        const double shift = clips[i].pictures ? StartTime(clip, "v:0") - FormatStartTime(clip) : 0;
        for (double event : kEvents) {
            const double expected = clipStart + event + shift;
            const bool beeps_here = std::count(clips[i].beeps.begin(), clips[i].beeps.end(), event) > 0;
            const double beep = Nearest(beeps, expected);
            if (beeps_here) {
                EXPECT_NEAR(beep, expected, 0.005) << "beep at " << expected;
            }
            if (!clips[i].pictures) continue;
            // Pictures sit on the output's grid: the flash is at the grid point nearest to it.
            EXPECT_NEAR(Nearest(flashes, expected), std::round(expected / period) * period, 0.001)
                << "flash at " << expected;
        }
        if (!clips[i].pictures) continue;
        for (const ShownPicture& picture : pictures) {
            if (picture.time >= clipStart && picture.time < clipStart + kClipMs / 1000.0) {
                ASSERT_GT(picture.luma, 8) << "black picture at " << picture.time;
            }
        }
    }
    size_t beepCount = 0;
    for (const Clip& clip : clips) beepCount += clip.beeps.size();
    EXPECT_EQ(beeps.size(), beepCount) << "a beep came out twice or not at all";

    // The upright phone picture is taller than wide: it stands between black bars.
    EXPECT_LT(LumaAt(out, 7.0, 8, 60), 20);
    EXPECT_GT(LumaAt(out, 7.0, 80, 60), 40);
}

// Sound that starts late or stops for a while in a clip is silent there and only there:
// wherever the clip has its tone, the output has it without a break, from the right time.
TEST(GenerationTiming, SoundThatStartsLateOrHasAHoleIsSilentOnlyThere) {
    struct ToneClip {
        const char* name;
        std::string command;
        std::vector<std::pair<double, double>> tone;  // s into the clip where it sounds
    };
    const std::string tone = "aevalsrc='0.5*sin(2*PI*1000*t)':s=48000";
    const std::vector<ToneClip> clips = {
        // AAC in MP4 whose sound starts 0.4 s after its pictures.
        {"late.mp4",
         Pictures(25) + " -itsoffset 0.4 -f lavfi -i \"" + tone + ":d=1.6\" -c:v libx264 -c:a aac late.mp4",
         {{0.4, 2.0}}},
        // Half a second missing from the middle of the sound's timestamps (10 ms frames
        // 60 to 109).
        {"hole.mkv",
         Pictures(25) + " -f lavfi -i \"" + tone + ":d=2,asetnsamples=480,aselect='lt(n,60)+gte(n,110)'\"" +
             " -c:v libx264 -c:a pcm_s16le hole.mkv",
         {{0, 0.6}, {1.1, 2.0}}},
    };
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    for (size_t i = 0; i < clips.size(); ++i) {
        RunFfmpeg(clips[i].command);
        FFmpegReader reader(TestDir() + "/" + clips[i].name, nullptr);
        std::unique_ptr<VideoInfo> probed = reader.probeInfo();
        ASSERT_TRUE(probed) << clips[i].name;
        probed->IsPicture = 0;
        info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(
            *probed, static_cast<int>(i) * kClipMs, 0, std::min(probed->Duration, kClipMs)));
    }
    EditItem item(4, &info);
    item.OutputDir = TestDir() + "/out";
    item.Name = "tone";
    item.Resolution = "160*120";
    EditTask task(item);
    Waiter waiter;
    task.addStatusChangedListener(&waiter);
    task.execute(1);
    ASSERT_EQ(waiter.wait(), "");

    constexpr int kRate = 44100;
    const std::vector<float> sound = DecodedSound(task.outputPath(), kRate);
    // Beyond 30 ms from a clip's edges of sound, every 10 ms of the output is either the
    // tone or silence.
    constexpr double kWindowS = 0.01, kMarginS = 0.03;
    const size_t window = static_cast<size_t>(kWindowS * kRate);
    std::vector<double> tones;  // s of the output where the tone begins after silence
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips[i].name);
        const double clipStart = static_cast<double>(i) * kClipMs / 1000;
        std::string wrong;
        int wrongCount = 0;
        for (double t = 0; t + kWindowS <= kClipMs / 1000.0; t += kWindowS) {
            const double middle = t + kWindowS / 2;
            bool sounds = false, nearEdge = false;
            for (const auto& [begin, end] : clips[i].tone) {
                sounds = sounds || (middle > begin && middle < end);
                nearEdge = nearEdge || std::abs(middle - begin) < kMarginS || std::abs(middle - end) < kMarginS;
            }
            const size_t first = static_cast<size_t>((clipStart + t) * kRate);
            if (nearEdge || first + window > sound.size()) continue;
            double energy = 0;
            for (size_t n = first; n < first + window; ++n) energy += sound[n] * sound[n];
            const double rms = std::sqrt(energy / window);
            if (sounds ? rms > 0.05 : rms < 0.005) continue;
            if (++wrongCount <= 5)
                wrong += (sounds ? " quiet at " : " loud at ") + std::to_string(clipStart + t);
        }
        EXPECT_EQ(wrongCount, 0) << wrong;
        for (const auto& [begin, end] : clips[i].tone)
            if (begin > 0) tones.push_back(clipStart + begin);
    }
    const std::vector<double> onsets = SoundOnsets(sound, kRate, 0.05, 0.05);
    ASSERT_EQ(onsets.size(), tones.size());
    for (size_t i = 0; i < tones.size(); ++i) EXPECT_NEAR(onsets[i], tones[i], 0.005) << "tone at " << tones[i];
}

// The output keeps every picture of 25 and 30 fps clips: the highest clip rate, at most 30.
TEST(GenerationTiming, OutputRateIsTheHighestClipRateUpToThirty) {
    auto clip = [](int rate) {
        const std::string name = "r" + std::to_string(rate) + ".mp4";
        RunFfmpeg("-f lavfi -i testsrc2=s=64x48:r=" + std::to_string(rate) + ":d=0.2 -c:v libx264 " + name);
        return FileInfo(TestDir() + "/" + name, 200, 1, 0);
    };
    const VideoInfo r25 = clip(25), r30 = clip(30), r50 = clip(50), r15 = clip(15);
    const VideoInfo still = PictureInfo(MakePicture("still.png", "green", "64x48"));
    struct Case {
        std::vector<VideoInfo> clips;
        AVRational rate;
    };
    for (const Case& c : {Case{{r25}, {25, 1}}, Case{{r25, r30}, {30, 1}}, Case{{r50, r25}, {30, 1}},
                          Case{{r15}, {15, 1}}, Case{{still}, {25, 1}}, Case{{}, {25, 1}}}) {
        EditInfo info;
        info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
        for (size_t i = 0; i < c.clips.size(); ++i)
            info.Lanes[0]->insertFragment(*EditFragment::makeFragment(c.clips[i], static_cast<int>(i) * 200, 0, 200));
        const AVRational chosen = EditTask::ChooseFrameRate(*info.flattenLanes(1, 0, 0));
        EXPECT_EQ(av_cmp_q(chosen, c.rate), 0) << c.clips.size() << " clips: " << chosen.num << "/" << chosen.den;
    }
}
