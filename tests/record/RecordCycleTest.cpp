// The recording cycle without windows: states, and the recorded time on a clock the test
// moves by hand.
#include <gtest/gtest.h>

#include "record/RecordCycle.h"

namespace {

// The clock is the lambda reading now, in milliseconds, so each test moves the time by changing
// now.
struct Cycle : ::testing::Test {
    int64_t now = 1000000;
    RecordCycle cycle{[this] { return now; }};

    // A begin request, a countdown, then CountdownOver(true) is the one order that reaches
    // recording from idle.
    void StartRecording() {
        ASSERT_EQ(cycle.RequestStart(true), StartAction::kBegin);
        cycle.BeginCountdown();
        ASSERT_TRUE(cycle.CountdownOver(true));
    }
};

}  // namespace

TEST_F(Cycle, StartRequestsByState) {
    // When idle, a false request does nothing; during a countdown both kinds resume instead of
    // beginning again.
    EXPECT_EQ(cycle.RequestStart(false), StartAction::kIgnore) << "nothing to resume";
    EXPECT_EQ(cycle.RequestStart(true), StartAction::kBegin);
    cycle.BeginCountdown();
    EXPECT_EQ(cycle.state(), kRecordCountingDown);
    EXPECT_EQ(cycle.RequestStart(false), StartAction::kResume) << "F8 during the countdown";
    EXPECT_EQ(cycle.RequestStart(true), StartAction::kResume) << "a second recorder is not begun";
}

// Only recording time counts: 5000 ms recorded, then 30000 paused and 3000 counting down excluded,
// then 2000 more gives 7000.
TEST_F(Cycle, PauseOfThirtySecondsIsLeftOutOfTheRecordedTime) {
    StartRecording();
    now += 5000;
    EXPECT_EQ(cycle.ElapsedMs(), 5000);
    ASSERT_TRUE(cycle.Pause());
    now += 30000;
    EXPECT_EQ(cycle.ElapsedMs(), 5000) << "paused";
    cycle.BeginCountdown();
    now += 3000;
    EXPECT_EQ(cycle.ElapsedMs(), 5000) << "counting down to the resume";
    ASSERT_TRUE(cycle.CountdownOver(false));
    now += 2000;
    EXPECT_EQ(cycle.ElapsedMs(), 7000);
    EXPECT_EQ(cycle.state(), kRecordRecording);
}

// The first countdown end starts recording and the elapsed time runs from then; the second end
// returns false and changes nothing.
TEST_F(Cycle, SecondCountdownAfterF8DuringTheFirstIsIgnored) {
    ASSERT_EQ(cycle.RequestStart(true), StartAction::kBegin);
    cycle.BeginCountdown();
    EXPECT_EQ(cycle.ElapsedMs(), 0);
    cycle.BeginCountdown();  // F8: another countdown
    EXPECT_TRUE(cycle.CountdownOver(true));
    now += 1000;
    EXPECT_FALSE(cycle.CountdownOver(false)) << "already recording";
    EXPECT_EQ(cycle.ElapsedMs(), 1000);
}

TEST_F(Cycle, StopFromEveryStateEndsIdle) {
    // Reuses one cycle, so each pass relies on Stop returning to idle for StartRecording's begin
    // to hold. The countdown state is reached by pausing then counting down to a resume.
    for (int state : {kRecordCountingDown, kRecordRecording, kRecordPaused}) {
        StartRecording();
        if (state == kRecordPaused) cycle.Pause();
        if (state == kRecordCountingDown) {
            cycle.Pause();
            cycle.BeginCountdown();
        }
        EXPECT_TRUE(cycle.Stop()) << state;
        EXPECT_EQ(cycle.state(), kRecordIdle);
        EXPECT_EQ(cycle.ElapsedMs(), 0);
        EXPECT_FALSE(cycle.CountdownOver(true)) << "a countdown that ends after the stop";
        EXPECT_FALSE(cycle.Stop());
    }
}

TEST_F(Cycle, PauseOnlyWhileRecording) {
    // Pause refuses when idle and when counting down, and leaves the state as it was.
    EXPECT_FALSE(cycle.Pause());
    ASSERT_EQ(cycle.RequestStart(true), StartAction::kBegin);
    cycle.BeginCountdown();
    EXPECT_FALSE(cycle.Pause()) << "counting down";
    EXPECT_EQ(cycle.state(), kRecordCountingDown);
}

TEST(RecordedTime, HoursMinutesSeconds) {
    EXPECT_EQ(FormatRecordedTime(0), "已录制时长：00:00:00");
    // Milliseconds are truncated to whole seconds: 3723999 is 1 h 2 min 3.999 s, shown as
    // 01:02:03, and negative times show as zero.
    EXPECT_EQ(FormatRecordedTime(3723999), "已录制时长：01:02:03");
    EXPECT_EQ(FormatRecordedTime(59999), "已录制时长：00:00:59");
    EXPECT_EQ(FormatRecordedTime(-5), "已录制时长：00:00:00");
}
