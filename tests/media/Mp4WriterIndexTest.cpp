// A finished file, recorded (fragmented while written) or generated, is a regular MP4 with
// its index first: players that trust the index get the true duration, and a browser plays
// it while it downloads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "media/FrameHelpers.h"
#include "media/Mp4Writer.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/OutputCheck.h"

namespace fs = std::filesystem;

namespace {

const AudioParams kAudio = {2, 44100, AV_SAMPLE_FMT_FLTP};
const VideoParams kVideo = {64, 48, AV_PIX_FMT_YUV420P};
constexpr int kSeconds = 4;
constexpr double kBeepS = 2.0;

// kSeconds of 25 fps pictures and of sound with a beep at kBeepS, interleaved as a recorder
// writes them.
void WriteRecording(Mp4Writer& writer) {
    FramePtr picture(CreateBlackFrame(kVideo.width, kVideo.height, AV_PIX_FMT_YUV420P));
    constexpr int kChunk = 1764;  // 40 ms of sound
    for (int i = 0; i < kSeconds * 25; ++i) {
        picture->pkt_duration = 40;
        ASSERT_TRUE(writer.writeVideoAt(picture.get(), i * 40));
        FramePtr sound(CreateSilentFrame(2, 44100, AV_SAMPLE_FMT_FLTP, 40));
        ASSERT_EQ(sound->nb_samples, kChunk);
        for (int s = 0; s < kChunk; ++s) {
            const int n = i * kChunk + s;
            const bool loud = n >= kBeepS * 44100 && n < (kBeepS + 0.1) * 44100;
            const float value = loud ? 0.5f * static_cast<float>(std::sin(n * 2 * M_PI * 1000 / 44100)) : 0;
            for (int channel = 0; channel < 2; ++channel)
                reinterpret_cast<float*>(sound->extended_data[channel])[s] = value;
        }
        ASSERT_TRUE(writer.writeAudio(sound.get()));
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

size_t Position(const std::vector<std::string>& boxes, const std::string& type) {
    return std::find(boxes.begin(), boxes.end(), type) - boxes.begin();
}

}  // namespace

TEST(Mp4WriterIndex, AFinishedFileHasItsIndexFirstAndStatesItsTrueDuration) {
    for (bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "recorded (fragmented while written)" : "generated");
        const std::string folder = TestDir() + (fragmented ? "/recorded" : "/generated");
        fs::create_directories(folder);
        const std::string path = folder + "/lesson.mp4";
        Mp4Writer writer(path, 0);
        writer.setVideo(kVideo);
        writer.setAudio(kAudio, 44100);
        writer.setFrameRate({25, 1});
        writer.setFragmented(fragmented);
        ASSERT_TRUE(writer.open());
        WriteRecording(writer);
        ASSERT_TRUE(writer.close());

        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"lesson.mp4"}) << "nothing left beside it";
        const std::vector<std::string> boxes = TopLevelBoxes(path);
        ASSERT_LT(Position(boxes, "moov"), boxes.size());
        ASSERT_LT(Position(boxes, "mdat"), boxes.size());
        EXPECT_LT(Position(boxes, "moov"), Position(boxes, "mdat")) << "the index comes before the media";
        EXPECT_EQ(Position(boxes, "moof"), boxes.size()) << "no fragments";

        const IndexDurations index = ReadIndexDurations(path);
        EXPECT_NEAR(index.movie, kSeconds, 0.03);
        ASSERT_EQ(index.trackHeaders.size(), 2u);
        for (double track : index.trackHeaders) EXPECT_NEAR(track, kSeconds, 0.03);
        // The sound's media also holds the encoder's priming, which its edit list hides.
        for (double media : index.media) EXPECT_NEAR(media, kSeconds, 0.05);

        EXPECT_NEAR(std::stod(ProbeField(path, "format=duration", "")), kSeconds, 0.03);
        EXPECT_NEAR(std::stod(ProbeField(path, "stream=duration", "v:0")), kSeconds, 0.001);
        EXPECT_NEAR(std::stod(ProbeField(path, "stream=duration", "a:0")), kSeconds, 0.001);
        EXPECT_NEAR(DiscoveredSeconds(path), kSeconds, 0.03) << "as GStreamer sees it";

        // Copying kept the timing: sound and pictures from 0, the beep where it was written.
        EXPECT_NEAR(StartTime(path, "v:0"), 0, 0.001);
        EXPECT_NEAR(StartTime(path, "a:0"), 0, 0.001);
        EXPECT_EQ(ProbeField(path, "stream=nb_frames", "v:0"), std::to_string(kSeconds * 25));
        const std::vector<double> onsets = SoundOnsets(DecodedSound(path, 44100), 44100);
        ASSERT_EQ(onsets.size(), 1u);
        EXPECT_NEAR(onsets[0], kBeepS, 0.002);
        EXPECT_EQ(DecodeErrors(path), "");
    }
}

// When the regular copy cannot be made, the fragmented file, which holds the whole
// recording, takes the name, and nothing of the copy is left behind.
TEST(Mp4WriterIndex, ARecordingWhoseCopyFailsKeepsItsFragmentedFile) {
    // A fragmented recording of the clip, open, in its own folder, named as the others.
    auto record = [](const std::string& folder) {
        fs::create_directories(folder);
        auto writer = std::make_unique<Mp4Writer>(folder + "/kept.mp4", 0);
        writer->setVideo(kVideo);
        writer->setAudio(kAudio, 44100);
        writer->setFrameRate({25, 1});
        writer->setFragmented(true);
        EXPECT_TRUE(writer->open());
        WriteRecording(*writer);
        return writer;
    };
    auto checkKept = [](const std::string& folder) {
        const std::string path = folder + "/kept.mp4";
        const std::vector<std::string> boxes = TopLevelBoxes(path);
        EXPECT_LT(Position(boxes, "moof"), boxes.size()) << "the fragmented file itself";
        EXPECT_NEAR(std::stod(ProbeField(path, "format=duration", "")), kSeconds, 0.05);
        EXPECT_EQ(DecodeErrors(path), "");
    };

    // Every name the copy could take is held by something else.
    std::unique_ptr<Mp4Writer> taken = record(TestDir() + "/taken");
    fs::create_directory(taken->tempPath() + ".part");
    for (int number = 2; number <= 100; ++number)
        fs::create_directory(taken->tempPath() + ".part" + std::to_string(number));
    ASSERT_TRUE(taken->close());
    EXPECT_FALSE(fs::exists(taken->tempPath()));
    EXPECT_TRUE(fs::is_directory(taken->tempPath() + ".part")) << "another's file stays";
    checkKept(TestDir() + "/taken");
    const auto fragmentedBytes = fs::file_size(TestDir() + "/taken/kept.mp4");

    // The same recording copied as usual: its regular form is a little larger.
    std::unique_ptr<Mp4Writer> regular = record(TestDir() + "/regular");
    ASSERT_TRUE(regular->close());
    ASSERT_GT(fs::file_size(TestDir() + "/regular/kept.mp4"), fragmentedBytes)
        << "a full disk during the copy needs the copy to be larger than what was recorded";

    // Once more with room for what was recorded and not for its copy: the disk fills
    // while the copy is made.
    std::unique_ptr<Mp4Writer> full = record(TestDir() + "/full");
    {
        FileSizeLimit limit(static_cast<long long>(fragmentedBytes));
        ASSERT_TRUE(full->close());
    }
    EXPECT_EQ(FolderNames(TestDir() + "/full"), std::vector<std::string>{"kept.mp4"}) << "the copy is removed";
    EXPECT_EQ(fs::file_size(TestDir() + "/full/kept.mp4"), fragmentedBytes);
    checkKept(TestDir() + "/full");
}

// A stream that got nothing (a microphone that never delivered) would be left out of a
// regular file: the recording keeps its fragmented form with both streams.
TEST(Mp4WriterIndex, ARecordingWithAnEmptyStreamKeepsEveryStream) {
    fs::create_directories(TestDir() + "/silent");
    const std::string path = TestDir() + "/silent/lesson.mp4";
    Mp4Writer writer(path, 0);
    writer.setVideo(kVideo);
    writer.setAudio(kAudio, 44100);
    writer.setFragmented(true);
    ASSERT_TRUE(writer.open());
    FramePtr picture(CreateBlackFrame(kVideo.width, kVideo.height, AV_PIX_FMT_YUV420P));
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(writer.writeVideoAt(picture.get(), i * 40));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(StreamSummary(path), "h264,0x1|aac,0x2");
    EXPECT_EQ(FolderNames(TestDir() + "/silent"), std::vector<std::string>{"lesson.mp4"});
}
