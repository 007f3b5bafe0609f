// Loudness normalisation: the plan of one gain and a limiter, and generations of quiet, loud,
// mixed and silent projects measured by the ffmpeg command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/Loudness.h"
#include "store/MediaLane.h"
#include "tests/editor/EngineFixture.h"
#include "tests/editor/TaskRun.h"
#include "tests/support/TestEnv.h"

namespace {

// A 3 s clip whose sound is pink noise rising and falling like a voice, shaped by `filters`.
std::string MakeVoiceClip(const std::string& name, const std::string& filters) {
    RunFfmpeg("-f lavfi -i testsrc2=s=160x120:r=25:d=3 -f lavfi -i anoisesrc=c=pink:r=48000:d=3:seed=9:a=0.9," +
              filters + " -c:v libx264 -preset ultrafast -c:a aac -ac 1 " + name);
    return TestDir() + "/" + name;
}

// The integrated loudness (LUFS) and true peak (dBTP) of a file's sound, by the ffmpeg
// command's ebur128 filter.
struct MeasuredLoudness {
    double integratedLufs = 0, truePeakDbtp = 0;
};
MeasuredLoudness MeasureFile(const std::string& path) {
    const std::string summary = CaptureShell("ffmpeg -nostats -i '" + path +
                                             "' -af ebur128=peak=true -f null - 2>&1 | tail -12");
    MeasuredLoudness measured;
    const size_t integrated = summary.find("I:");
    const size_t peak = summary.find("Peak:");
    EXPECT_NE(integrated, std::string::npos) << summary;
    EXPECT_NE(peak, std::string::npos) << summary;
    if (integrated == std::string::npos || peak == std::string::npos) return measured;
    measured.integratedLufs = std::atof(summary.c_str() + integrated + 2);
    measured.truePeakDbtp = summary.compare(peak + 5, 5, " -inf") == 0 ? -INFINITY : std::atof(summary.c_str() + peak + 5);
    return measured;
}

}  // namespace

TEST(Loudness, OneGainToTheTargetAndTheLimiterOnlyWherePeaksNeedIt) {
    struct Case {
        std::optional<double> lufs, peak;
        double gainDb;
        bool limit;
    };
    const Case cases[] = {
        {-32, -14, 16, true},   // a quiet voice: its peaks would pass the ceiling
        {-8, -0.2, -8, false},  // a loud one is only turned down
        {-20, -12, 4, false},   // peaks far enough below
        {-60, -40, 30, false},  // raised at most 30 dB
        {std::nullopt, std::nullopt, 0, false},  // silence stays silent
    };
    for (const Case& c : cases) {
        const LoudnessPlan plan = PlanLoudness(c.lufs, c.peak);
        EXPECT_DOUBLE_EQ(plan.gainDb, c.gainDb);
        EXPECT_EQ(plan.limit, c.limit) << c.lufs.value_or(0);
    }
    EXPECT_EQ(LoudnessFilters({}), "");
    EXPECT_EQ(LoudnessFilters({-8, false}), "volume=-8.00dB");
}

// Projects of a quiet clip, a loud clip and one of each come out at -16 LUFS (within 1 LU)
// with the true peak at most -1 dBTP; without normalisation the quiet one stays quiet; a
// silent project stays silent. The progress ends at the project's end.
TEST(EditTask, NormalisesLoudnessInTwoPasses) {
    // About -32 LUFS, and about -9 LUFS with its peaks past full scale.
    const std::string quiet = MakeVoiceClip("quiet.mp4", "tremolo=f=3:d=0.9,volume=-12dB");
    const std::string loud = MakeVoiceClip("loud.mp4", "tremolo=f=3:d=0.3,volume=16dB,alimiter=limit=0.98:level=false");
    RunFfmpeg("-f lavfi -i testsrc2=s=160x120:r=25:d=3 -f lavfi -i anullsrc=r=48000:cl=mono -t 3 "
              "-c:v libx264 -preset ultrafast -c:a aac silent.mp4");
    const std::string silent = TestDir() + "/silent.mp4";
    const double quietLufs = MeasureFile(quiet).integratedLufs;
    const double loudLufs = MeasureFile(loud).integratedLufs;
    ASSERT_LT(quietLufs, -28);
    ASSERT_GT(loudLufs, -10);
    struct Case {
        const char* name;
        std::vector<std::string> clips;
        bool normalize;
    };
    const Case cases[] = {{"quiet", {quiet}, true},
                          {"loud", {loud}, true},
                          {"quiet then loud", {quiet, loud}, true},
                          {"quiet as it is", {quiet}, false},
                          {"silent", {silent}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditInfo info;
        info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
        int at = 0;
        for (const std::string& clip : c.clips) {
            info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(FileInfo(clip, 3000), at, 0, 3000));
            at += 3000;
        }
        TaskRun run(Project(std::move(info)));
        run.task->setNormalizeLoudness(c.normalize);
        run.task->execute(1);
        ASSERT_TRUE(run.listener.waitForEnd());
        ASSERT_EQ(run.listener.completed, 1) << run.listener.failure;
        EXPECT_GE(run.listener.progress, at - 40);
        EXPECT_NEAR(ProbeSeconds(run.task->outputPath(), "a:0"), at / 1000.0, 0.1);
        const MeasuredLoudness out = MeasureFile(run.task->outputPath());
        if (c.clips[0] == silent) {
            EXPECT_LE(out.integratedLufs, -70);
            EXPECT_EQ(out.truePeakDbtp, -INFINITY);
        } else if (!c.normalize) {
            EXPECT_NEAR(out.integratedLufs, quietLufs, 1);
        } else {
            EXPECT_NEAR(out.integratedLufs, kTargetLoudnessLufs, 1);
            EXPECT_LE(out.truePeakDbtp, kTruePeakCeilingDbtp);
        }
    }
}
