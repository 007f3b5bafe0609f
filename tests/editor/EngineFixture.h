#pragma once
// Media, timelines and frame records for the tests of the lane reader, the player and
// generation. Media is made with the ffmpeg command into the test's own folder.
#include <cstdint>
#include <string>
#include <vector>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "store/EditInfo.h"
#include "tests/support/TestEnv.h"

// The formats the tests convert to: small pictures, the generation's sound format.
inline const VideoParams kTestVideo{160, 120, AV_PIX_FMT_YUV420P};
inline const AudioParams kTestAudio{2, 44100, AV_SAMPLE_FMT_FLTP};

// An H.264/AAC clip: testsrc2 pictures at 25 fps and a tone at 48000 Hz mono, so that both
// kinds need converting to the test formats.
inline std::string MakeClip(const std::string& name, int seconds, const std::string& picture = "testsrc2=s=320x240") {
    std::string d = std::to_string(seconds);
    RunFfmpeg("-f lavfi -i " + picture + ":r=25:d=" + d + " -f lavfi -i sine=f=440:r=48000:d=" + d +
              " -c:v libx264 -preset ultrafast -g 25 -c:a aac -ac 1 " + name);
    return TestDir() + "/" + name;
}

// An AAC file with a tone and nothing else.
inline std::string MakeTone(const std::string& name, int seconds) {
    RunFfmpeg("-f lavfi -i sine=f=440:r=44100:d=" + std::to_string(seconds) + " -c:a aac " + name);
    return TestDir() + "/" + name;
}

// A PNG of one colour.
inline std::string MakePicture(const std::string& name, const std::string& colour, const std::string& size) {
    RunFfmpeg("-f lavfi -i color=c=" + colour + ":s=" + size + " -frames:v 1 " + name);
    return TestDir() + "/" + name;
}

inline VideoInfo FileInfo(const std::string& path, int durationMs, int video = 1, int audio = 1) {
    return VideoInfo{path, video, audio, durationMs, 0};
}

inline VideoInfo PictureInfo(const std::string& path) { return VideoInfo{path, 1, 0, 40, 1}; }

// A timeline of one lane holding the fragment (laneTime, fileTime, duration) of a file.
inline EditInfo TimelineOf(const VideoInfo& video, int laneTime, int fileTime, int duration) {
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("lane", 1, 1));
    info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(video, laneTime, fileTime, duration));
    return info;
}

// What the tests check of a frame that left a reader.
struct FrameRecord {
    bool audio = false;
    int64_t pts = 0;
    int64_t duration = 0;
    int samples = 0;
    int width = 0;
    int height = 0;
    int format = -1;
    bool blank = false;  // black picture (luma 0, chroma 128) or silence (all samples 0)
};

FrameRecord RecordOf(const AVFrame* frame);
