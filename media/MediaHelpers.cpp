#include "media/MediaHelpers.h"

#include <cstdint>
#include <cstdio>

#include "platform/LocalTime.h"

namespace {

int EvenAtOrBelow(int64_t value) { return static_cast<int>(value & ~int64_t{1}); }

// Clamps a length that starts at offset to the frame's extent; an anchor at the far edge
// counts offset from that edge instead.
void FitAxis(bool fromFarEdge, int64_t extent, int64_t* offset, int64_t* length) {
    if (*offset + *length > extent) {
        *length = extent - *offset;
        if (fromFarEdge) *offset = 0;
    } else if (fromFarEdge) {
        *offset = extent - *offset - *length;
    }
}

bool HasNoneOf(const std::string& text, const char* characters) {
    return text.find_first_of(characters) == std::string::npos;
}

}  // namespace

OverlayRect FitOverlayRect(int cornerType, int xPercent, int yPercent, int widthPercent,
                           int frameWidth, int frameHeight, int imageWidth, int imageHeight) {
    // 64-bit products: percent times a large frame must not overflow.
    int64_t w = int64_t{widthPercent} * frameWidth / 100;
    int64_t h = imageWidth > 0 ? w * imageHeight / imageWidth : 0;
    int64_t x = int64_t{xPercent} * frameWidth / 100;
    int64_t y = int64_t{yPercent} * frameHeight / 100;
    if (cornerType >= 0 && cornerType <= 3) {
        FitAxis(cornerType == 1 || cornerType == 2, frameWidth, &x, &w);
        FitAxis(cornerType == 2 || cornerType == 3, frameHeight, &y, &h);
    }
    OverlayRect rect;
    rect.left = EvenAtOrBelow(x);
    rect.top = EvenAtOrBelow(y);
    rect.right = rect.left + EvenAtOrBelow(w);
    rect.bottom = rect.top + EvenAtOrBelow(h);
    return rect;
}

std::string FormatClock(int milliseconds) {
    // In 64 bits: adding the rounding 5 ms to the largest int must not overflow.
    int64_t ms = int64_t{milliseconds} + 5;
    char text[64];
    snprintf(text, sizeof text, "%d:%02d:%02d;%02d", static_cast<int>(ms / 3600000),
             static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
             static_cast<int>(ms % 1000 / 10));
    return text;
}

// The forbidden characters are ASCII, and no byte of a multi-byte UTF-8 character is ASCII,
// so searching bytes is exact.
bool IsValidFileName(const std::string& text) { return HasNoneOf(text, "\"*/:<>?\\|"); }

bool IsValidPath(const std::string& text) { return HasNoneOf(text, "\"*<>?|"); }

std::string MakeTimestampName(const std::string& prefix) {
    LocalDateTime now = CurrentLocalTime();
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d_%02d_%02d", now.year, now.month, now.day,
             now.hour, now.minute, now.second);
    return prefix + stamp;
}
