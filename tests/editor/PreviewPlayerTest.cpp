/*
 * Drives PreviewPlayer against a display that records every picture, play position and end report,
 * and checks playback pace, pausing, still frames, teardown and the shared sound output. Playing
 * tests start the suite's 2 s clip, wait on the display's condition variable for a number of
 * pictures or for the end, and then inspect the recorded lists. Still-frame tests tell which
 * picture a cursor time produced by its pts, width or top-left luma. Teardown tests wait for
 * ReleaseRegistry to reach zero pending objects once the player's threads have stopped.
 */
#include "editor/PreviewPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ReleaseRegistry.h"
#include "editor/AudioOutput.h"
#include "tests/editor/EngineFixture.h"

namespace {

using namespace std::chrono_literals;

// Pictures from the clip and black gaps come out at this width; a picture fragment keeps its own
// size, as the still-frame cases expect.
const VideoParams kView{320, 180, AV_PIX_FMT_YUV420P};

struct Shown {
    int64_t pts;
    int width;
    int height;
    int luma;  // of the top-left pixel
};

// Records what the engine shows and reports, from whichever thread it comes.
class RecordingDisplay : public PreviewDisplay {
public:
    void showFrame(AVFrame* frame) override {
        std::lock_guard lock(mutex_);
        // Records -1 as the luma when the frame has no first plane, so such a frame never matches
        // a grey level.
        shown_.push_back({frame->pts, frame->width, frame->height, frame->data[0] ? frame->data[0][0] : -1});
        changed_.notify_all();
    }
    void onPlayPosition(int positionMs) override {
        std::lock_guard lock(mutex_);
        positions_.push_back(positionMs);
    }
    void onPlayEnded() override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    bool waitEnded(std::chrono::seconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_; });
    }
    bool waitShown(size_t count, std::chrono::seconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
    }
    std::vector<Shown> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::vector<int> positions() {
        std::lock_guard lock(mutex_);
        return positions_;
    }

private:
    std::mutex mutex_;  // protects everything below
    std::condition_variable changed_;
    std::vector<Shown> shown_;
    std::vector<int> positions_;
    bool ended_ = false;
};

struct PreviewPlayerTest : ::testing::Test {
    // The clip is made once for the whole suite and shared by every test through the static
    // member.
    static void SetUpTestSuite() { clip = MakeClip("preview.mp4", 2); }
    static inline std::string clip;
    EditInfo Clip(int laneTime = 0) { return TimelineOf(FileInfo(clip, 2000), laneTime, 0, 2000); }
};

void ExpectIncreasingPictures(const std::vector<Shown>& shown) {
    // Strictly increasing pts means no picture was repeated or shown out of order.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].pts, shown[i - 1].pts) << i;
}

TEST_F(PreviewPlayerTest, PlaysEveryPictureInOrderAtTheSoundsPaceAndEnds) {
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    const auto start = std::chrono::steady_clock::now();
    player.play(Clip(), 0, kView);
    ASSERT_TRUE(display.waitEnded());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(player.isPaused());
    EXPECT_GT(elapsed, 1500ms) << "the sound clock, not the decoder, sets the pace";

    auto shown = display.shown();
    EXPECT_GE(shown.size(), 48u) << "25 pictures a second for 2 s; none dropped";
    ExpectIncreasingPictures(shown);
    for (const Shown& s : shown) EXPECT_EQ(s.width, kView.width);
    auto positions = display.positions();
    ASSERT_FALSE(positions.empty());
    // The last reported position must be exactly the clip's end.
    EXPECT_EQ(positions.back(), 2000);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LE(positions[i] - positions[i - 1], 11) << "10 ms chunks (pts in whole ms)";
}

TEST_F(PreviewPlayerTest, PauseFreezesPictureAndClockThenResumesWithoutJump) {
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    player.play(Clip(), 0, kView);
    ASSERT_TRUE(display.waitShown(5));
    player.setPaused(true);
    std::this_thread::sleep_for(100ms);  // a chunk or picture under way lands
    const size_t frozenShown = display.shown().size();
    const int frozenPosition = player.positionMs();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(display.shown().size(), frozenShown);
    EXPECT_EQ(player.positionMs(), frozenPosition);

    player.setPaused(false);
    ASSERT_TRUE(display.waitEnded());
    auto shown = display.shown();
    ExpectIncreasingPictures(shown);
    ASSERT_GT(shown.size(), frozenShown);
    // 80 ms is two picture periods at 25 a second; a larger gap would mean the clock ran on during
    // the pause.
    EXPECT_LE(shown[frozenShown].pts - shown[frozenShown - 1].pts, 80) << "no jump after resuming";
}

TEST_F(PreviewPlayerTest, PlayingTheLastFiveMillisecondsEnds) {
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    // Starting 5 ms before the 2000 ms end leaves less than one 10 ms sound chunk, which must
    // still produce an end report.
    player.play(Clip(), 1995, kView);
    EXPECT_TRUE(display.waitEnded(5s));
}

TEST_F(PreviewPlayerTest, SilentTimelineStillAdvances) {
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    EditInfo timeline = Clip();
    // With the lane's sound off there is no sound to drive the clock, yet playback from 1000 ms
    // must still reach the end and show at least 20 pictures.
    timeline.Lanes[0]->setEnableAudio(0);
    player.play(timeline, 1000, kView);
    ASSERT_TRUE(display.waitEnded());
    EXPECT_GE(display.shown().size(), 20u);
}

TEST_F(PreviewPlayerTest, StillFramesShowTheFilePictureAPictureFileOrBlack) {
    const std::string picture = MakePicture("still.png", "red", "64x48");
    EditInfo timeline = Clip();
    timeline.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(PictureInfo(picture), 3000, 0, 1000));
    struct Case {
        int cursor;
        int64_t pts;  // -1: not checked
        int width;
    };
    // 1500 falls inside the clip. 3500 falls inside the picture fragment at 3000–4000 ms, shown at
    // its 64-pixel width. 2500 falls in the gap between the clip's end at 2000 and the picture, so
    // it is shown at the view's width with the cursor as pts.
    for (const Case& c : {Case{1500, 1500, 320}, Case{3500, -1, 64}, Case{2500, 2500, 320}}) {
        RecordingDisplay display;
        PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
        player.showStillFrame(timeline, c.cursor, kView);
        ASSERT_TRUE(display.waitShown(1)) << c.cursor;
        Shown s = display.shown().back();
        if (c.pts >= 0) {
            EXPECT_EQ(s.pts, c.pts) << c.cursor;
        }
        EXPECT_EQ(s.width, c.width) << c.cursor;
    }
}

// Pictures of a file with B pictures (some referred to, some not) and a key picture only at
// the start; picture N is grey 20 + N, which a flat picture keeps exactly at this quantiser,
// so the luma names the picture shown. Jumps ahead and back, steps
// of one picture, places the decoder reaches by decoding on and places it must seek to.
TEST_F(PreviewPlayerTest, StillFramesShowExactlyThePictureOfTheirTime) {
    // One key picture per 300 covers all 200 pictures of the 8 s file, so each cursor is reached
    // by decoding on from the start or from a picture already decoded; -qp 1 keeps each flat grey
    // level exact.
    RunFfmpeg("-f lavfi -i color=c=black:s=64x48:r=25:d=8,format=yuv420p,geq=lum='20+N':cb=128:cr=128 "
              "-c:v libx264 -qp 1 -x264-params bframes=3:b-adapt=0:b-pyramid=normal -g 300 -pix_fmt yuv420p "
              "grey_steps.mp4");
    const EditInfo timeline = TimelineOf(FileInfo(TestDir() + "/grey_steps.mp4", 8000, 1, 0), 0, 0, 8000);
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    // Mixes one-picture steps both ways (5000, 5040, 4960), long jumps both ways, the last picture
    // (7960) and the first (0).
    const int cursors[] = {5000, 5040, 4960, 4000, 2000, 7000, 6500, 7960, 100, 3010, 3050, 0, 6000};
    size_t count = 0;
    for (int cursor : cursors) {
        player.showStillFrame(timeline, cursor, kView);
        ASSERT_TRUE(display.waitShown(++count)) << cursor;
        // Picture N starts at N × 40 ms, so cursor 4960 is picture 124 and must show luma 144;
        // 3010 and 3050 land inside pictures 75 and 76.
        EXPECT_EQ(display.shown().back().luma, 20 + cursor / 40) << cursor;
    }
}

TEST_F(PreviewPlayerTest, NewerStillFrameRequestWins) {
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    EditInfo timeline = Clip();
    // Sent back to back without waiting, so earlier requests may be dropped; only the last one's
    // picture must end up shown.
    for (int cursor : {200, 700, 1200, 1700}) player.showStillFrame(timeline, cursor, kView);
    ASSERT_TRUE(display.waitShown(1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(display.shown().back().pts, 1700);
}

TEST_F(PreviewPlayerTest, DestroyingWhilePlayingPausedOrDecodingEndsCleanly) {
    for (int pauseFirst : {0, 1}) {
        RecordingDisplay display;
        auto player = std::make_unique<PreviewPlayer>(&display, PreviewPlayer::kMediaFileAudioFrames);
        player->play(Clip(), 0, kView);
        ASSERT_TRUE(display.waitShown(3));
        if (pauseFirst) {
            player->setPaused(true);
            std::this_thread::sleep_for(300ms);  // the pumps fill both queues and block
        }
        // A still-frame request on top of playback puts a decode in flight at the moment the
        // player is destroyed.
        player->showStillFrame(Clip(), 900, kView);
        player.reset();
    }
    // Up to 100 polls of 20 ms, about 2 s, for the threads to finish and the registry to free what
    // they held.
    for (int i = 0; i < 100 && ReleaseRegistry::instance().pendingCount() > 0; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ReleaseRegistry::instance().pendingCount(), 0u);
}

// Outside the test desktop, or with the sound server gone, the wall clock plays.
TEST_F(PreviewPlayerTest, WithoutSoundDeviceTheWallClockDrivesThePicture) {
    // An unknown SDL driver name makes opening the sound device fail, leaving the player with no
    // device to pace it.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        RecordingDisplay display;
        PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
        EXPECT_FALSE(player.audioOutput()->hasDevice());
        const auto start = std::chrono::steady_clock::now();
        player.play(Clip(), 1000, kView);
        ASSERT_TRUE(display.waitEnded());
        // Playing the last second from 1000 ms in under 700 ms would mean nothing paced the
        // pictures.
        EXPECT_GT(std::chrono::steady_clock::now() - start, 700ms);
        EXPECT_GE(display.shown().size(), 20u);
    }
    // Cleared only after the block, once the player is destroyed, so the setting does not reach
    // later tests.
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(PreviewPlayerTest, SoundDeviceOfTheDesktopIsUsed) {
    QC_REQUIRE_SOUND();
    RecordingDisplay display;
    PreviewPlayer player(&display, PreviewPlayer::kProjectAudioFrames);
    EXPECT_TRUE(player.audioOutput()->hasDevice());
    EXPECT_GT(player.audioOutput()->deviceBlockSamples(), 0);
}

// A source that says which user it belongs to.
class TaggedSource : public AudioFrameGetter {
public:
    // Gives no frames; the test tells sources apart only by address.
    AVFrame* getAudioFrame() override { return nullptr; }
};

// The shared output: it lives while any user holds it, and each user removes only its own
// source, whatever the order (a microphone test opened over the editor and closed again).
TEST(AudioOutputTest, EachUserRemovesOnlyItsOwnSourceAndTheLastClosesTheOutput) {
    for (bool firstLeavesFirst : {false, true}) {
        TaggedSource editor, microphone;
        // Both Acquire calls must return the same shared output while one holder is alive, which
        // EXPECT_EQ(a, b) checks.
        std::shared_ptr<AudioOutput> a = AudioOutput::Acquire();
        a->addSource(&editor);
        std::shared_ptr<AudioOutput> b = AudioOutput::Acquire();
        b->addSource(&microphone);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->activeSource(), &microphone) << "the latest source is heard";
        AudioOutput* raw = a.get();
        if (firstLeavesFirst) {
            a->removeSource(&editor);
            a.reset();
            // Current still returns the same object after one holder resets, because the other
            // shared_ptr keeps it alive.
            EXPECT_EQ(AudioOutput::Current().get(), raw);
            EXPECT_EQ(b->activeSource(), &microphone);
            b->removeSource(&microphone);
            b.reset();
        } else {
            b->removeSource(&microphone);
            b.reset();
            EXPECT_EQ(AudioOutput::Current().get(), raw) << "the editor still holds it";
            EXPECT_EQ(a->activeSource(), &editor) << "the editor is heard again";
            a->removeSource(&editor);
            a.reset();
        }
        EXPECT_EQ(AudioOutput::Current(), nullptr);
    }
}

}  // namespace
