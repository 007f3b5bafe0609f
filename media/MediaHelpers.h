#pragma once
// Small computations the pages, the editor and the recorder share: where an overlay sits in
// a frame, how times read, which names are acceptable, default names from the clock.
#include <string>

// A rectangle in the pixels of a frame; all four values are even.
struct OverlayRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The rectangle of a logo or camera picture laid into a frame. cornerType: 0 top-left,
// 1 top-right, 2 bottom-right, 3 bottom-left (the offsets count from that corner's edges);
// any other value places it from the top-left without clamping. The offsets and the width
// share are whole percent of the frame; the height keeps the image's aspect ratio. An
// overlay that would cross the frame's edge is shortened to it (and, anchored right or
// bottom, moved to 0 on that axis). Every value is rounded down to an even number. An image
// without width gives an overlay without height.
OverlayRect FitOverlayRect(int cornerType, int xPercent, int yPercent, int widthPercent,
                           int frameWidth, int frameHeight, int imageWidth, int imageHeight);

// "h:mm:ss;hh" (hundredths, rounded): 3723995 gives "1:02:04;00".
std::string FormatClock(int milliseconds);

// No  " * / : < > ? \ |  in the text. Empty is valid.
bool IsValidFileName(const std::string& text);
// No  " * < > ? |  in the text: a folder path, whose separator "/" and whose colons and
// backslashes are allowed. Empty is valid.
bool IsValidPath(const std::string& text);

// prefix + local "YYYY-MM-DD HH_MM_SS", e.g. "录屏2026-03-07 09_05_00".
std::string MakeTimestampName(const std::string& prefix);
