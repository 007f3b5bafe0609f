#include "editor/LaneReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/editor/EngineFixture.h"

namespace {

struct ReadOptions {
    bool video = true;   // read the flattened picture lane, else the sound lane
    int start = 0;
    int endTime = -1;    // -1: the lane's own end
};

// Flattens the timeline as playback and generation do and reads it to its end.
std::vector<FrameRecord> ReadLane(const EditInfo& info, ReadOptions options) {
    LaneReaderPtr reader(new LaneReader(info.flattenLanes(options.video, !options.video, options.start),
                                        options.start));
    if (options.video) reader->setVideoFormat(kTestVideo);
    else reader->setAudioFormat(kTestAudio);
    if (options.endTime >= 0) reader->setEndTime(options.endTime);
    reader->startPreparing();
    std::vector<FrameRecord> frames;
    while (AVFrame* frame = reader->readNext()) {
        frames.push_back(RecordOf(frame));
        av_frame_free(&frame);
        if (frames.size() > 5000) break;  // a reader that never ends fails below
    }
    EXPECT_EQ(reader->readNext(), nullptr) << "an ended lane stays ended";
    return frames;
}

// Every frame in the test format, in time order, and none starting after the one before
// ended (a picture may overlap the next: the first after a seek keeps its length).
void ExpectContinuous(const std::vector<FrameRecord>& frames, int64_t from, int64_t to) {
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().pts, from);
    int64_t position = from;
    int64_t previous = from - 1;
    for (const FrameRecord& f : frames) {
        if (f.audio) {
            EXPECT_EQ(f.format, kTestAudio.sampleFormat);
        } else {
            EXPECT_EQ(f.width, kTestVideo.width);
            EXPECT_EQ(f.height, kTestVideo.height);
            EXPECT_EQ(f.format, kTestVideo.pixelFormat);
        }
        EXPECT_GT(f.pts, previous) << "frames run backwards";
        if (f.audio) {
            EXPECT_GE(f.pts, position - 1) << "sound overlaps at " << position;
        }
        EXPECT_LE(f.pts, position + 1) << "a hole at " << position;
        previous = f.pts;
        position = f.pts + f.duration;
    }
    EXPECT_EQ(position, to);
}

class LaneReaderTest : public ::testing::TestWithParam<bool> {};

}  // namespace

// A lane whose first fragment starts at 3000, read from 0: 75 filler frames of 40 ms.
TEST_P(LaneReaderTest, FillsTheGapBeforeTheFirstFragment) {
    const bool video = GetParam();
    EditInfo info = TimelineOf(FileInfo(MakeClip("clip.mp4", 1), 1000), 3000, 0, 1000);
    std::vector<FrameRecord> frames = ReadLane(info, {video});
    ASSERT_GT(frames.size(), 76u);
    for (int i = 0; i < 75; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].audio, !video);
        EXPECT_EQ(frames[i].pts, i * 40);
        EXPECT_EQ(frames[i].duration, 40);
        EXPECT_TRUE(frames[i].blank);
        if (!video) {
            EXPECT_EQ(frames[i].samples, 1764);
        }
    }
    EXPECT_EQ(frames[75].pts, 3000);
    if (video) {
        EXPECT_FALSE(frames[75].blank) << "the clip's first picture";
    }
    ExpectContinuous(frames, 0, 4000);
}

// A lane ending before the end time is padded up to it, then ends.
TEST_P(LaneReaderTest, PadsFromTheLastFragmentToTheEndTime) {
    const bool video = GetParam();
    EditInfo info = TimelineOf(FileInfo(MakeClip("clip.mp4", 1), 1000), 0, 0, 1000);
    std::vector<FrameRecord> frames = ReadLane(info, {video, 0, 1600});
    ExpectContinuous(frames, 0, 1600);
    size_t padding = 0;
    for (const FrameRecord& f : frames)
        if (f.pts >= 1000) {
            EXPECT_TRUE(f.blank) << f.pts;
            ++padding;
        }
    EXPECT_EQ(padding, 15u);  // 600 ms in 40 ms steps
}

// FileTime 5000, Duration 2000 at LaneTime 10000: exactly [10000, 12000], the sound cut at
// both ends to the sample and converted without a hole. At 5020 the seek lands on a
// picture first, and the sound frame reaching over 5020 has to be cut, not dropped.
TEST_P(LaneReaderTest, PlacesAFragmentOnItsLaneSpan) {
    const bool video = GetParam();
    const VideoInfo clip = FileInfo(MakeClip("clip.mp4", 8), 8000);
    for (int fileTime : {5000, 5020}) {
        SCOPED_TRACE(fileTime);
        std::vector<FrameRecord> frames = ReadLane(TimelineOf(clip, 10000, fileTime, 2000), {video, 10000});
        ExpectContinuous(frames, 10000, 12000);
        if (video) continue;
        int64_t samples = 0;
        for (const FrameRecord& f : frames) samples += f.samples;
        EXPECT_NEAR(samples, 88200, 100);
        EXPECT_LT(frames.back().duration, 23) << "the frame crossing 12000 is shortened";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaneReaderTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pictures" : "Sound"; });

// A picture becomes 40 ms frames, also when a left-edge resize moved its FileTime below 0.
TEST(LaneReader, RepeatsAPictureAt25FramesPerSecond) {
    const std::string png = MakePicture("still.png", "green", "64x48");
    struct Case {
        int fileTime, duration;
        size_t frames;
    };
    for (Case c : {Case{0, 20000, 500}, Case{-1000, 2000, 50}}) {
        SCOPED_TRACE(c.fileTime);
        EditInfo info = TimelineOf(PictureInfo(png), 0, c.fileTime, c.duration);
        std::vector<FrameRecord> frames = ReadLane(info, {true});
        EXPECT_EQ(frames.size(), c.frames);
        ExpectContinuous(frames, 0, c.duration);
        EXPECT_FALSE(frames.back().blank);
    }
}

// An empty lane, and one whose file is gone, give filler from the start to the end time.
TEST(LaneReader, FillsLanesWithoutReadableMaterial) {
    EditInfo empty;
    EditInfo missing = TimelineOf(FileInfo(TestDir() + "/gone.mp4", 5000), 1000, 0, 1000);
    for (const EditInfo* info : {&empty, &missing}) {
        for (bool video : {true, false}) {
            std::vector<FrameRecord> frames = ReadLane(*info, {video, 1000, 2000});
            EXPECT_EQ(frames.size(), 25u);
            ExpectContinuous(frames, 1000, 2000);
            for (const FrameRecord& f : frames) EXPECT_TRUE(f.blank);
        }
    }
}

namespace {

// Open file descriptors of this process on the path.
int OpenCount(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

}  // namespace

// Fragments are opened a few ahead of reading, not all at once: each open decoder holds
// its frame pool.
TEST(LaneReader, OpensOnlyAFewFragmentsAhead) {
    const std::string path = MakeClip("clip.mp4", 1);
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    for (int i = 0; i < 12; ++i)
        info.Lanes[0]->insertFragment(*EditFragment::makeFragment(FileInfo(path, 1000), i * 500, 0, 500));
    LaneReaderPtr reader(new LaneReader(info.flattenLanes(1, 0, 0), 0));
    reader->setVideoFormat(kTestVideo);
    reader->startPreparing();
    FramePtr first(reader->readNext());
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(OpenCount(path), 1 + static_cast<int>(LaneReader::kPrepareAhead));
    std::vector<FrameRecord> frames{RecordOf(first.get())};
    while (FramePtr frame{reader->readNext()}) frames.push_back(RecordOf(frame.get()));
    ExpectContinuous(frames, 0, 6000);
}

// Sound is sample-exact across fragments of any length: no fraction of a sample is lost or
// gained at a boundary, so a long timeline never drifts. Pictures of a file that end before
// its fragment are held, never black.
TEST(LaneReader, SoundIsSampleExactAndTheLastPictureIsHeld) {
    const std::string clip = MakeClip("clip.mp4", 1);
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    int at = 0;
    for (int duration : {333, 127, 1000, 61, 419}) {
        info.Lanes[0]->insertFragment(*EditFragment::makeFragment(FileInfo(clip, 1000), at, 0, duration));
        at += duration + 7;  // 7 ms gaps of silence between them
    }
    int64_t samples = 0;
    for (const FrameRecord& f : ReadLane(info, {false})) samples += f.samples;
    EXPECT_EQ(samples, int64_t{at - 7} * 44100 / 1000);

    // The file's pictures end at 1 s; the fragment lasts 1.5 s.
    std::vector<FrameRecord> pictures = ReadLane(TimelineOf(FileInfo(clip, 1500), 0, 0, 1500), {true});
    ExpectContinuous(pictures, 0, 1500);
    for (const FrameRecord& f : pictures) EXPECT_FALSE(f.blank) << "black at " << f.pts;
    EXPECT_EQ(pictures.back().pts + pictures.back().duration, 1500);
    EXPECT_GE(pictures.back().duration, 500);
}
