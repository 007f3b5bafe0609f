/*
 * Integer geometry for choosing a screen area. A drag either shifts the whole rectangle with its
 * size kept on screen, or moves single edges that stop at the border and stay kMinAreaSize apart.
 */
#include "record/AreaSelection.h"

#include <algorithm>

void DragSelection(SelectionRect& area, int edges, int dx, int dy, int screenWidth,
                   int screenHeight) {
    if (edges == kEdgeAll) {
        const int width = area.width();
        const int height = area.height();
        // The max keeps the range valid for an area wider than the screen; e.g. width 300 on a
        // 1920 screen limits left to 0..1620.
        area.left = std::clamp(area.left + dx, 0, std::max(0, screenWidth - width));
        area.top = std::clamp(area.top + dy, 0, std::max(0, screenHeight - height));
        area.right = area.left + width;
        area.bottom = area.top + height;
        return;
    }
    if (edges & kEdgeLeft) {
        area.left = std::max(0, area.left + dx);
        // The minimum wins over the drag, so the edge is set back kMinAreaSize from the right.
        if (area.width() < kMinAreaSize) area.left = area.right - kMinAreaSize;
    }
    if (edges & kEdgeRight) {
        area.right = std::min(screenWidth, area.right + dx);
        if (area.width() < kMinAreaSize) area.right = area.left + kMinAreaSize;
    }
    if (edges & kEdgeTop) {
        area.top = std::max(0, area.top + dy);
        if (area.height() < kMinAreaSize) area.top = area.bottom - kMinAreaSize;
    }
    if (edges & kEdgeBottom) {
        area.bottom = std::min(screenHeight, area.bottom + dy);
        if (area.height() < kMinAreaSize) area.bottom = area.top + kMinAreaSize;
    }
}

bool TypedAreaFits(int x, int y, int width, int height, int screenWidth, int screenHeight) {
    // Strict comparisons make an area ending exactly at the right or bottom border fail.
    return x >= 0 && y >= 0 && x + width < screenWidth && y + height < screenHeight &&
           width >= kMinAreaSize && height >= kMinAreaSize;
}

SelectionRect MakeEvenArea(SelectionRect area) {
    // e.g. left 0, right 101: left cannot move, so right becomes 102.
    if (area.width() % 2) {
        if (area.left > 0) --area.left;
        else ++area.right;
    }
    if (area.height() % 2) {
        if (area.top > 0) --area.top;
        else ++area.bottom;
    }
    return area;
}

TipPosition PlaceSelectionTip(int x, int y, int width, int height, int tipWidth, int tipHeight,
                              int screenHeight) {
    const int bottom = y + height;
    // e.g. screen 1080, tip 40, bottom 1050: 1036 < 1050, so the tip goes inside at y 1006.
    const bool inside = screenHeight - tipHeight - 4 < bottom;
    TipPosition tip;
    tip.y = inside ? bottom - tipHeight - 4 : bottom + 4;
    const int right = x + width;
    // Right-aligning would start left of the screen here.
    if (right < tipWidth) tip.x = inside ? right + 4 : 0;
    else tip.x = inside ? right - tipWidth - 4 : right - tipWidth;
    return tip;
}

TipPosition PlaceControlBar(int x, int y, int width, int height, int barWidth, int barHeight,
                            int screenWidth, int screenHeight) {
    constexpr int kGap = 8;  // beyond the frame drawn around the area
    constexpr int kCornerMargin = 16;
    if (width > 0 && height > 0) {
        const int alignedX = std::clamp(x + width - barWidth, 0, std::max(screenWidth - barWidth, 0));
        const int alignedY = std::clamp(y, 0, std::max(screenHeight - barHeight, 0));
        if (y + height + kGap + barHeight <= screenHeight) return {alignedX, y + height + kGap};
        if (y - kGap - barHeight >= 0) return {alignedX, y - kGap - barHeight};
        if (x + width + kGap + barWidth <= screenWidth) return {x + width + kGap, alignedY};
        if (x - kGap - barWidth >= 0) return {x - kGap - barWidth, alignedY};
    }
    // Also reached for width or height 0; e.g. a 1920 screen with a 300-wide bar gives (1604, 16).
    return {std::max(screenWidth - barWidth - kCornerMargin, 0), kCornerMargin};
}
