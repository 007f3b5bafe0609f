#pragma once
// Live pictures on the recording's frame grid. A capture device takes its pictures on a
// schedule but stamps them when it gets them: one taken late, followed by one on time, would
// fall into one period, and the writer keeps one picture per period. Holding each picture
// until the next one arrives lets a late picture step back into the free period before it,
// so no picture is lost to jitter. Pictures that really come too fast are still dropped.
#include <cstdint>
#include <functional>

#include "media/FFmpegPtr.h"

// Recorder thread only.
class PictureGrid {
public:
    // Writes a picture at a time in milliseconds that lies on the grid; false when the
    // writer failed.
    using Write = std::function<bool(AVFrame* picture, int64_t milliseconds)>;
    PictureGrid(AVRational frameRate, Write write);

    // Takes the picture captured at recording time atUs, and writes the one held before it.
    bool add(FramePtr picture, int64_t atUs);
    // Writes the picture still held, showing until endUs (the recording's end), so that the
    // pictures end where the sound does rather than a period or two later.
    bool finish(int64_t endUs);

private:
    bool flush();
    int64_t periodOf(int64_t us) const;
    int64_t millisecondsOf(int64_t period) const;

    AVRational frameRate_;
    Write write_;
    FramePtr held_;
    int64_t heldPeriod_ = 0;
    int64_t lastWritten_ = -1;  // period of the last picture written
};
