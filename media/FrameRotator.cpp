/*
 * Turns pictures through a VideoFilter. The constructor derives the output size and the filter
 * description from the turn. rotate pushes a frame in and pulls the turned picture out.
 * DisplayRotation reads a stream's display matrix to find the turn needed.
 */
#include "media/FrameRotator.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

namespace {

VideoParams Turned(const VideoParams& input, int degrees) {
    // A half turn keeps the size; any other value swaps width and height.
    if (degrees == 180) return input;
    return {input.height, input.width, input.pixelFormat};
}

const char* TurnDescription(int degrees) {
    switch (degrees) {
    case 90: return "transpose=clock";
    case 270: return "transpose=cclock";
    // Any value other than 90 or 270 flips both axes, which is a half turn.
    default: return "hflip,vflip";
    }
}

}  // namespace

FrameRotator::FrameRotator(const VideoParams& input, int degreesClockwise)
    : VideoFilter(input, Turned(input, degreesClockwise)) {
    build(TurnDescription(degreesClockwise));
}

bool FrameRotator::rotate(AVFrame* frame) {
    if (!pushFrame(frame)) return false;
    FramePtr turned(av_frame_alloc());
    if (!turned || !pullFrame(turned.get())) return false;
    av_frame_copy_props(turned.get(), frame);
    // The display matrix is dropped so that the now upright picture is not turned again by a later
    // stage.
    av_frame_remove_side_data(turned.get(), AV_FRAME_DATA_DISPLAYMATRIX);
    av_frame_unref(frame);
    // frame takes over turned's buffers, leaving turned empty for FramePtr to free.
    av_frame_move_ref(frame, turned.get());
    return true;
}

int DisplayRotation(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    // The matrix turns counter-clockwise; snap to the nearest quarter turn.
    double clockwise = -av_display_rotation_get(matrix);
    if (std::isnan(clockwise)) return 0;
    int quarters = static_cast<int>(std::lround(clockwise / 90.0));
    // A matrix angle of 90 gives clockwise -90, quarters -1, and (-1 + 4) % 4 = 3, so 270; an
    // angle of -189 gives quarters 2, so 180.
    return ((quarters % 4) + 4) % 4 * 90;
}
