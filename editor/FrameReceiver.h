#pragma once
// What a MediaEditor hands its frames to (the editor controller during preview).
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

// Called on the editor's pump threads, pictures and sound each on their own thread and
// under their own lock. The frames are borrowed for the call: a receiver that keeps one
// clones it. A receiver may block in a call (a full queue); it then holds up that pump and
// its lock.
class FrameReceiver {
public:
    virtual ~FrameReceiver() = default;
    // pts and pkt_duration in ms of timeline time.
    virtual void onVideoFrame(AVFrame* frame) = 0;
    virtual void onAudioFrame(AVFrame* frame) = 0;
    // The editor went away without being stopped by its owner.
    virtual void onPlayFinished() = 0;
};
