/*
 * Tests FFmpegReader against small files made by ffmpeg through MakeMedia or RunFfmpeg. A reader
 * is built from a path, opened, and asked for streams and decoders by index. readFrame then
 * returns each decoded frame's stream index, with its pts in milliseconds, or −1 when nothing is
 * left. probeInfo describes a file as a VideoInfo without needing it open. seekTo returns a frame
 * at a position, cutting or padding sound so it starts there.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "media/FFmpegReader.h"
#include "store/VideoInfo.h"
#include "tests/media/MediaTestUtil.h"

namespace {

// 25 fps pictures and 44100 Hz sound in 1024-sample frames: timestamps fall on known values.
const char* kVideoAndAudio =
    "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -f lavfi -i sine=r=44100:d=1:samples_per_frame=1024 "
    "-c:v mpeg4 -c:a pcm_s16le";
const char* kAudioOnly = "-f lavfi -i sine=r=44100:d=1:samples_per_frame=1024 -c:a pcm_s16le";

// Keeps the records of one stream index in their read order.
std::vector<ReadFrameRecord> OfStream(const std::vector<ReadFrameRecord>& frames, int stream) {
    std::vector<ReadFrameRecord> picked;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(picked),
                 [stream](const ReadFrameRecord& f) { return f.stream == stream; });
    return picked;
}

// Wraps the frame from seekTo in the same FramePtr holder the tests use for av_frame_alloc frames.
FramePtr SeekTo(FFmpegReader& reader, int64_t positionMs) {
    return FramePtr(reader.seekTo(positionMs));
}

}  // namespace

// 25 pictures at 25 fps lie 40 ms apart. One second of 44100 Hz sound in 1024-sample frames makes
// at least 43 frames, the second at 1024 / 44100 s, about 23 ms. decoder gives nullptr for any
// index outside the two streams.
TEST(FFmpegReader, InterleavesStreamsWithMillisecondTimestamps) {
    FFmpegReader reader(MakeMedia("av.mkv", kVideoAndAudio), nullptr);
    ASSERT_TRUE(reader.open(true));
    int video = reader.findStream(AVMEDIA_TYPE_VIDEO);
    int audio = reader.findStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    EXPECT_EQ(reader.findStream(AVMEDIA_TYPE_SUBTITLE), -1);
    EXPECT_EQ(reader.decoder(audio)->sample_rate, 44100);
    EXPECT_EQ(reader.decoder(video)->width, 64);
    EXPECT_EQ(reader.decoder(2), nullptr);
    EXPECT_EQ(reader.decoder(-1), nullptr);

    auto frames = ReadAllFrames(reader);
    auto pictures = OfStream(frames, video);
    auto sounds = OfStream(frames, audio);
    ASSERT_EQ(pictures.size(), 25u);
    ASSERT_GE(sounds.size(), 43u);
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].ptsMs, int64_t(i) * 40);
    EXPECT_EQ(sounds[1].ptsMs, 23);  // 1024 / 44100 s
    // Interleaved in file order, not one stream after the other.
    auto firstSoundAfterPicture = std::find_if(frames.begin() + 1, frames.end(), [&](auto& f) {
        return f.stream != frames.front().stream;
    });
    // The first record of the other stream must appear within the first five records.
    EXPECT_LT(firstSoundAfterPicture - frames.begin(), 5);
    EXPECT_EQ(reader.readFrame(FramePtr(av_frame_alloc()).get()), -1);  // stays at the end
}

// The subtitle stream exists at index 1, but readFrame hands out only the 25 video frames, and
// probeInfo counts only video and audio streams.
TEST(FFmpegReader, SkipsSubtitleAndDataStreams) {
    {
        std::ofstream subtitles(TestDir() + "/s.srt");
        subtitles << "1\n00:00:00,000 --> 00:00:00,500\nhello\n\n2\n00:00:00,500 --> 00:00:01,000\nagain\n";
    }
    FFmpegReader reader(MakeMedia("sub.mkv", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -i s.srt "
                                             "-map 0 -map 1 -c:v mpeg4 -c:s srt"),
                        nullptr);
    auto info = reader.probeInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->VideoStreamNum, 1);
    EXPECT_EQ(info->AudioStreamNum, 0);
    ASSERT_TRUE(reader.open(true));
    int subtitle = reader.findStream(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_EQ(subtitle, 1);
    auto frames = ReadAllFrames(reader);
    EXPECT_EQ(frames.size(), 25u);
    EXPECT_TRUE(OfStream(frames, subtitle).empty());

    // A timecode track is a data stream: not counted either.
    FFmpegReader timecoded(MakeMedia("tc.mov", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -timecode 00:00:00:00 -c:v mpeg4"),
                           nullptr);
    info = timecoded.probeInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->VideoStreamNum, 1);
    EXPECT_EQ(info->AudioStreamNum, 0);
    ASSERT_TRUE(timecoded.open(true));
    // The timecode adds a second stream, yet only the 25 pictures are read.
    ASSERT_EQ(timecoded.formatContext()->nb_streams, 2u);
    EXPECT_EQ(ReadAllFrames(timecoded).size(), 25u);
}

// probeInfo fills path, stream counts and a duration in milliseconds. The duration is 0 when the
// container gives none, as for raw H.264, and the reader stays closed afterwards.
TEST(FFmpegReader, ProbesDurationAndStreamCounts) {
    struct Case {
        const char* name;
        const char* arguments;
        int video, audio, durationMs;
    } cases[] = {
        // 1,234,567 microseconds, to the nearest millisecond: a clip placed by its duration
        // must not reach past its own end
        {"d.wav", "-f lavfi -i sine=r=1000000:d=1.234567 -c:a pcm_u8", 0, 1, 1235},
        {"av.mkv", kVideoAndAudio, 1, 1, 1000},
        {"raw.h264", "-f lavfi -i testsrc2=s=64x48:d=0.2 -c:v libx264", 1, 0, 0},  // no duration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = MakeMedia(c.name, c.arguments);
        FFmpegReader reader(path, nullptr);
        auto info = reader.probeInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->VideoPath, path);
        EXPECT_EQ(info->VideoStreamNum, c.video);
        EXPECT_EQ(info->AudioStreamNum, c.audio);
        EXPECT_EQ(info->Duration, c.durationMs);
        EXPECT_EQ(info->IsPicture, 0);
        EXPECT_FALSE(reader.isOpen());
    }
}

// A missing file and a text file named .mp4 both fail to probe and open. Every later call returns
// its empty result: −1, nullptr or no stream.
TEST(FFmpegReader, FailsOnMissingOrForeignInput) {
    {
        std::ofstream text(TestDir() + "/notes.mp4");
        text << "this is not media at all\n";
    }
    for (const std::string& path : {TestDir() + "/missing.mp4", TestDir() + "/notes.mp4"}) {
        FFmpegReader reader(path, nullptr);
        EXPECT_FALSE(reader.probeInfo());
        EXPECT_FALSE(reader.open(true));
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(reader.readFrame(FramePtr(av_frame_alloc()).get()), -1);
        EXPECT_EQ(SeekTo(reader, 0), nullptr);
        EXPECT_EQ(reader.findStream(AVMEDIA_TYPE_VIDEO), -1);
    }
}

// A second open on an open reader keeps the same contexts and read position. Closing twice does no
// harm, and reopening starts again from pts 0.
TEST(FFmpegReader, OpenTwiceKeepsStateAndCloseStartsAfresh) {
    FFmpegReader reader(MakeMedia("av.mkv", kVideoAndAudio), nullptr);
    ASSERT_TRUE(reader.open(true));
    AVFormatContext* context = reader.formatContext();
    AVCodecContext* decoder = reader.decoder(0);
    FramePtr frame(av_frame_alloc());
    ASSERT_GE(reader.readFrame(frame.get()), 0);
    EXPECT_TRUE(reader.open(true));
    EXPECT_EQ(reader.formatContext(), context);
    EXPECT_EQ(reader.decoder(0), decoder);
    ASSERT_TRUE(reader.probeInfo());  // describes it without closing it under its user
    EXPECT_EQ(reader.formatContext(), context);

    reader.close();
    reader.close();
    EXPECT_EQ(reader.formatContext(), nullptr);
    EXPECT_EQ(reader.decoder(0), nullptr);
    ASSERT_TRUE(reader.open(true));
    ASSERT_GE(reader.readFrame(frame.get()), 0);
    EXPECT_EQ(frame->pts, 0);
}

// seekTo returns the video frame at the position, with pts in milliseconds. Seeking back after
// reading must give the frame at the new position, and the next video frame read must come at or
// before 200. Positions past the one-second file, or negative ones, give nullptr.
TEST(FFmpegReader, SeekPlacesVideoAtThePosition) {
    FFmpegReader reader(MakeMedia("av.mkv", kVideoAndAudio), nullptr);
    ASSERT_TRUE(reader.open(true));
    FramePtr first = SeekTo(reader, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pts, 0);

    FramePtr middle = SeekTo(reader, 500);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->pts, 500);
    // Seeking back after reading on: nothing stale from the decoders.
    FramePtr again = SeekTo(reader, 100);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pts, 100);
    FramePtr next(av_frame_alloc());
    int stream;
    do stream = reader.readFrame(next.get());
    while (stream >= 0 && stream != reader.findStream(AVMEDIA_TYPE_VIDEO));
    ASSERT_GE(stream, 0);
    EXPECT_LE(next->pts, 200);

    EXPECT_EQ(SeekTo(reader, 5000), nullptr);  // beyond the last frame
    EXPECT_EQ(SeekTo(reader, -1), nullptr);
}

// A single-picture file seeks to its only frame at pts 0.
TEST(FFmpegReader, SeekOnAPictureReturnsItsFrame) {
    FFmpegReader reader(MakeMedia("p.png", "-f lavfi -i testsrc2=s=64x48 -frames:v 1"), nullptr);
    ASSERT_TRUE(reader.open(true));
    FramePtr frame = SeekTo(reader, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->pts, 0);
}

// The second sound frame covers 23 to 46 ms. Seeking to 33 drops its first 10 ms, 441 samples at
// 44100 Hz, leaving 1024 − 441 = 583, while pts keeps the frame's own 23.
TEST(FFmpegReader, SeekCutsAudioFrameStartingBeforeThePosition) {
    std::string path = MakeMedia("a.mkv", kAudioOnly);
    FFmpegReader plain(path, nullptr);
    ASSERT_TRUE(plain.open(true));
    FramePtr original(av_frame_alloc());
    ASSERT_EQ(plain.readFrame(original.get()), 0);
    ASSERT_EQ(plain.readFrame(original.get()), 0);
    ASSERT_EQ(original->pts, 23);  // the second frame of 1024 samples

    FFmpegReader reader(path, nullptr);
    ASSERT_TRUE(reader.open(true));
    FramePtr frame = SeekTo(reader, 33);  // 10 ms into that frame
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, 23);
    EXPECT_EQ(frame->nb_samples, 1024 - 441);
    auto expected = ChannelSamples(original.get());
    auto actual = ChannelSamples(frame.get());
    ASSERT_EQ(actual.size(), 583u);
    EXPECT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin() + 441));
}

// With the sound starting at 10 ms, seeking to 0 returns 441 zero samples before the first real
// frame's 1024, and that frame has no pts.
TEST(FFmpegReader, SeekLeadsLateAudioWithSilence) {
    // The sound begins 10 ms into the file.
    std::string path = MakeMedia("late.mkv", std::string("-itsoffset 0.01 ") + kAudioOnly);
    FFmpegReader plain(path, nullptr);
    ASSERT_TRUE(plain.open(true));
    FramePtr original(av_frame_alloc());
    ASSERT_EQ(plain.readFrame(original.get()), 0);
    ASSERT_EQ(original->pts, 10);

    FFmpegReader reader(path, nullptr);
    ASSERT_TRUE(reader.open(true));
    FramePtr frame = SeekTo(reader, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pts, AV_NOPTS_VALUE);
    EXPECT_EQ(frame->sample_rate, 44100);
    EXPECT_EQ(frame->ch_layout.nb_channels, 1);
    auto actual = ChannelSamples(frame.get());
    ASSERT_EQ(actual.size(), 441u + 1024u);
    EXPECT_TRUE(std::all_of(actual.begin(), actual.begin() + 441, [](float s) { return s == 0; }));
    auto expected = ChannelSamples(original.get());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin() + 441));

    // The 10 ms offset plus the 23 ms first frame puts the second frame's start at 33, so nothing
    // is cut or added.
    FramePtr exact = SeekTo(reader, 33);  // the second frame starts there: unchanged
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->pts, 33);
    EXPECT_EQ(exact->nb_samples, 1024);
}

// A phone's upright video is stored on its side with a display matrix: the reader hands out
// the picture as players show it. The matrix of the "rotate=90" tag turns the picture a
// quarter counter-clockwise: the white bar stored along the top ends up on the left.
TEST(FFmpegReader, TurnsRotatedPicturesUpright) {
    RunFfmpeg("-f lavfi -i color=red:s=64x48:r=25:d=0.2,drawbox=x=0:y=0:w=64:h=12:c=white:t=fill "
              "-c:v libx264 stored.mp4");
    RunFfmpeg("-i stored.mp4 -c copy -metadata:s:v:0 rotate=90 turned.mp4");
    FFmpegReader reader(TestDir() + "/turned.mp4", nullptr);
    ASSERT_TRUE(reader.open(true));
    const int video = reader.findStream(AVMEDIA_TYPE_VIDEO);
    // rotation reports 270 for the quarter turn described above, and reading swaps 64×48 to 48×64.
    EXPECT_EQ(reader.rotation(video), 270);
    FramePtr frame(av_frame_alloc());
    ASSERT_EQ(reader.readFrame(frame.get()), video);
    ASSERT_EQ(frame->width, 48);
    ASSERT_EQ(frame->height, 64);
    EXPECT_EQ(frame->pts, 0);
    // Reads the first plane's byte at column x, row y, stepping rows by linesize.
    auto luma = [&](int x, int y) { return frame->data[0][y * frame->linesize[0] + x]; };
    EXPECT_GT(luma(4, 32), 200) << "left edge is the stored top";
    EXPECT_LT(luma(44, 32), 120) << "right edge is red";
}

// Decoders drop the encoder's priming samples (MP3's 1105, Opus's 312); the first frame's
// timestamp moves with them, so that sound laid out sample after sample from it puts a beep
// 0.5 s into the sound 0.5 s after the file's start.
TEST(FFmpegReader, SkippedPrimingSamplesMoveTimestamps) {
    for (const char* codec : {"libmp3lame", "libopus"}) {
        SCOPED_TRACE(codec);
        const std::string name = std::string("beep.") + (std::string(codec) == "libopus" ? "ogg" : "mp3");
        FFmpegReader reader(MakeMedia(name, std::string("-f lavfi -i \"aevalsrc='gte(t,0.5)*0.5*sin(2*PI*1000*t)':"
                                                        "s=48000:d=1\" -c:a ") + codec),
                            nullptr);
        ASSERT_TRUE(reader.open(true));
        const AVStream* stream = reader.formatContext()->streams[reader.findStream(AVMEDIA_TYPE_AUDIO)];
        // The stream's start time in milliseconds, or 0 if unknown, is subtracted so that only the
        // timing inside the stream is checked.
        const int64_t startMs = stream->start_time == AV_NOPTS_VALUE
                                    ? 0 : av_rescale_q(stream->start_time, stream->time_base, {1, 1000});
        FramePtr frame(av_frame_alloc());
        int64_t firstPts = AV_NOPTS_VALUE;
        int64_t samplesBefore = 0;
        double beepMs = -1;
        while (beepMs < 0 && reader.readFrame(frame.get()) >= 0) {
            if (firstPts == AV_NOPTS_VALUE) firstPts = frame->pts;
            std::vector<float> samples = ChannelSamples(frame.get());
            for (size_t i = 0; i < samples.size() && beepMs < 0; ++i)
                if (std::abs(samples[i]) > 0.05) beepMs = firstPts + (samplesBefore + i) * 1000.0 / frame->sample_rate;
            samplesBefore += frame->nb_samples;
            av_frame_unref(frame.get());
        }
        EXPECT_NEAR(beepMs - startMs, 500, 2);
    }
}
