#pragma once
// Lays one planar YUV 4:2:0 picture into another by plain row copies: the camera picture of
// a picture-in-picture recording is opaque and rectangular, so nothing needs blending.
#include <cstdint>  // before the framework's headers, which need UINT64_C in C++
extern "C" {
#include <libavutil/frame.h>
}

// Where a picture goes inside a frame, in pixels; even values keep the chroma planes aligned.
struct PipRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Copies picture into target at rect: the luma plane row by row, then both chroma planes at
// half the size, each with its own line stride. Both frames must be YUV 4:2:0. The part of
// rect that lies outside target or beyond the picture is left out, so a stale or odd rect
// never writes past a plane.
void CopyPictureInto(AVFrame* target, const AVFrame* picture, const PipRect& rect);
