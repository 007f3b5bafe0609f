#pragma once
// Live pictures on the recording's frame grid. A capture device takes its pictures on a
// schedule but stamps them when it gets them: a capture thread woken late takes the pictures
// it owes at once when it runs again, so a run of them falls into one period while the
// periods before it stay empty, and the writer keeps one picture per period. Holding
// pictures whose period has free periods before it lets such a run step back into them, so
// no picture is lost to a late capture. Pictures that really come too fast are still dropped.
#include <cstdint>
#include <deque>
#include <functional>

#include "media/FFmpegPtr.h"

// Recorder thread only.
class PictureGrid {
public:
    // Writes a picture at a time in milliseconds that lies on the grid; false when the
    // writer failed.
    using Write = std::function<bool(AVFrame* picture, int64_t milliseconds)>;
    // heldAtMost: pictures waiting for a run to step back into the free periods before
    // them, which is how many periods late a capture may be without a picture lost.
    PictureGrid(AVRational frameRate, Write write, int heldAtMost = 8);

    // Takes the picture captured at recording time atUs. Writes every picture that can no
    // longer step back, and the oldest held ones beyond heldAtMost.
    bool add(FramePtr picture, int64_t atUs);
    // Writes the pictures still held, the last showing until endUs (the recording's end),
    // so that the pictures end where the sound does rather than a period or two later.
    bool finish(int64_t endUs);
    // Pictures taken and not yet written.
    int held() const { return static_cast<int>(held_.size()); }

private:
    struct Held {
        FramePtr picture;
        int64_t capturedPeriod;  // the period it was captured in
        int64_t period;          // where it goes: its own, or earlier to make room for later ones
    };
    // Gives each held picture the latest period at or before its own that leaves the ones
    // after it theirs; false (nothing changed) when the oldest would reach a written period.
    bool packHeld();
    bool writeOldest();
    int64_t periodOf(int64_t us) const;
    int64_t millisecondsOf(int64_t period) const;

    AVRational frameRate_;
    Write write_;
    int heldAtMost_;
    std::deque<Held> held_;     // in capture order, periods increasing
    int64_t lastWritten_ = -1;  // period of the last picture written
};
