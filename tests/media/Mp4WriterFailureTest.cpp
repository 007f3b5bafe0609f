// A writer that cannot write never harms another file: not the one of the same name, not
// another writer's.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/FrameHelpers.h"
#include "media/Mp4Writer.h"
#include "tests/media/MediaTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Noise at 320x240 makes each picture expensive, so 300 KiB is reached within a few pictures.
const VideoParams kVideo = {320, 240, AV_PIX_FMT_YUV420P};

// Noise costs bits, so that a size limit is reached within a few pictures.
FramePtr NoisyPicture(int index) {
    FramePtr frame(CreateBlackFrame(kVideo.width, kVideo.height, AV_PIX_FMT_YUV420P));
    // A different seed for each index makes the pictures differ, while each picture stays the same
    // from run to run.
    uint32_t state = 777u + static_cast<uint32_t>(index) * 7919u;
    for (int plane = 0; plane < 3; ++plane) {
        // The 4:2:0 chroma planes are half size both ways, 160x120.
        const int w = plane ? kVideo.width / 2 : kVideo.width;
        const int h = plane ? kVideo.height / 2 : kVideo.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A linear congruential step; each byte takes the top 8 bits of the state.
                state = state * 1664525u + 1013904223u;
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(state >> 24);
            }
    }
    return frame;
}

std::string ReadText(const std::string& path) {
    // A missing file gives an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Mp4WriterFailure, TwoWritersToOnePathNeverShareATemporaryFile) {
    const std::string path = TestDir() + "/lesson.mp4";
    // Same path, same options: each open has to pick a temporary file of its own.
    Mp4Writer first(path, 0), second(path, 0);
    first.setVideo(kVideo);
    second.setVideo(kVideo);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    EXPECT_NE(first.tempPath(), second.tempPath());
    // The first writer to open gets the usual temporary name, and the second gets another.
    EXPECT_EQ(first.tempPath(), Mp4TempPath(path));
    for (int i = 0; i < 10; ++i) {
        // Ten pictures, 40 ms apart.
        ASSERT_TRUE(first.writeVideoAt(NoisyPicture(i).get(), i * 40));
    }
    ASSERT_TRUE(first.close());
    second.discard();  // the second one fails: only its own file goes
    EXPECT_FALSE(fs::exists(second.tempPath()));
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST(Mp4WriterFailure, AFileLeftByACrashIsNeverOverwritten) {
    const std::string path = TestDir() + "/crashed.mp4";
    {
        // Stands in the place of the temporary file a crashed writer would leave.
        std::ofstream left(Mp4TempPath(path));
        left << "what a crash left";
    }
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    ASSERT_TRUE(writer.open());
    EXPECT_NE(writer.tempPath(), Mp4TempPath(path));
    ASSERT_TRUE(writer.close());
    // The writer used another temporary file, so this one keeps its text.
    EXPECT_EQ(ReadText(Mp4TempPath(path)), "what a crash left");
}

TEST(Mp4WriterFailure, AFolderThatCannotHoldTheFileSaysItCannotCreate) {
    {
        std::ofstream notAFolder(TestDir() + "/plain-file");
    }
    // A missing folder and a regular file used as a folder both count as cannot-create.
    for (const std::string& folder : {TestDir() + "/missing", TestDir() + "/plain-file"}) {
        Mp4Writer writer(folder + "/x.mp4", 0);
        writer.setVideo(kVideo);
        EXPECT_FALSE(writer.open()) << folder;
        EXPECT_EQ(writer.error(), WriteError::kCannotCreate) << folder;
    }
}

// A size limit stands for a full disk: the write fails, the earlier file of the name stays,
// and a fragmented file keeps what was written before the limit.
TEST(Mp4WriterFailure, ASizeLimitStopsWritingAndKeepsTheEarlierFile) {
    for (bool fragmented : {false, true}) {
        const std::string path = TestDir() + (fragmented ? "/frag.mp4" : "/plain.mp4");
        {
            std::ofstream earlier(path);
            earlier << "an earlier good recording";
        }
        Mp4Writer writer(path, 0);
        writer.setVideo(kVideo);
        writer.setFragmented(fragmented);
        // The limit is set after open, so only picture writes and close run under it.
        ASSERT_TRUE(writer.open());
        {
            // 300 × 1024 = 307200 bytes for any file the process writes.
            FileSizeLimit limit(300 * 1024);
            bool refused = false;
            // Writes at most 2000 pictures and stops at the first refusal.
            for (int i = 0; i < 2000 && !refused; ++i)
                refused = !writer.writeVideoAt(NoisyPicture(i).get(), i * 40);
            EXPECT_TRUE(refused) << "fragmented " << fragmented;
            EXPECT_EQ(writer.error(), WriteError::kFileTooLarge);
            EXPECT_FALSE(writer.close());
        }
        // The limit was hit while the temporary file was being written, so the file at the path
        // keeps its text.
        EXPECT_EQ(ReadText(path), "an earlier good recording");
        ASSERT_TRUE(fs::exists(writer.tempPath()));
        if (fragmented) {
            // More than 0.5 s at 40 ms a picture means over 12 pictures were kept in the
            // fragmented file.
            EXPECT_GT(std::stod(ProbeField(writer.tempPath(), "format=duration", "")), 0.5);
        }
    }
}
