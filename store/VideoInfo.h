#pragma once
#include <string>

// Description of one media file or still picture: what a timeline fragment shows and what
// a resource library lists.
struct VideoInfo {
    std::string VideoPath;   // full path of the file
    int VideoStreamNum = 0;  // number of video streams
    int AudioStreamNum = 0;  // number of audio streams
    int Duration = 0;        // length of the whole file, ms
    int IsPicture = 0;       // 1: a still picture, which shows the same image at every time

    bool hasVideo() const { return VideoStreamNum > 0; }
    bool hasAudio() const { return AudioStreamNum > 0; }
    bool operator==(const VideoInfo&) const = default;
};
