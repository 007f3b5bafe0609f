#pragma once
// Turns pictures upright the way players do: a stream whose display matrix says it is
// shown rotated (phones record lying on their side) is turned by 90, 180 or 270 degrees.
#include "media/VideoFilter.h"

struct AVStream;

class FrameRotator : public VideoFilter {
public:
    // degreesClockwise: 90, 180 or 270. The output swaps width and height for 90 and 270.
    FrameRotator(const VideoParams& input, int degreesClockwise);

    // Replaces frame by its turned copy, keeping its timestamps. False when the filter
    // refuses it (the frame is then left as it was).
    bool rotate(AVFrame* frame);
};

// Clockwise turn, in degrees (0, 90, 180 or 270), that shows the stream upright.
int DisplayRotation(const AVStream* stream);
