#pragma once
// The geometry of choosing a screen area: which edges a drag moves, how a drag is kept on
// the screen and above the minimum size, which typed values are taken, where the tool
// window with the numbers goes, and the even size the encoder needs.
#include <string>

#include "record/RecordChecks.h"

struct SelectionRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const SelectionRect&) const = default;
};

// Edges a drag moves, as bits.
enum SelectionEdge {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
    kEdgeAll = 15,  // the whole rectangle moves
};

// The handles in the order they are tested, and the edges each moves.
struct SelectionHandle {
    const char* name;
    int edges;
};
inline constexpr SelectionHandle kSelectionHandles[] = {
    {"nwBtn", kEdgeLeft | kEdgeTop},  {"nsBtn", kEdgeTop},
    {"neBtn", kEdgeRight | kEdgeTop}, {"wBtn", kEdgeLeft},
    {"eBtn", kEdgeRight},             {"swBtn", kEdgeLeft | kEdgeBottom},
    {"nBtn", kEdgeBottom},            {"seBtn", kEdgeRight | kEdgeBottom},
};

// Moves the edges by (dx, dy): a moved rectangle stays on the screen with its size; a
// moved edge stops at the screen's border and keeps kMinAreaSize to the opposite edge.
void DragSelection(SelectionRect& area, int edges, int dx, int dy, int screenWidth,
                   int screenHeight);

// Whether typed numbers are applied: inside the screen and at least the minimum size.
bool TypedAreaFits(int x, int y, int width, int height, int screenWidth, int screenHeight);

// An odd width grows by one pixel to the left (to the right at the screen's left edge),
// an odd height by one upwards (downwards at the top edge).
SelectionRect MakeEvenArea(SelectionRect area);

// Top-left corner of the numbers' tool window for the area (x, y, width, height): under
// the area, or inside its bottom when there is no room below; right-aligned with it.
struct TipPosition {
    int x = 0;
    int y = 0;
};
TipPosition PlaceSelectionTip(int x, int y, int width, int height, int tipWidth, int tipHeight,
                              int screenHeight);

// Top-left corner of the record-control bar while recording the area (x, y, width, height;
// width 0 for the whole screen): outside the area where there is room, so that it stays
// out of the video (below, above, right, then left of it); in the screen's top-right corner
// when the area leaves no room, where the user can tuck it away.
TipPosition PlaceControlBar(int x, int y, int width, int height, int barWidth, int barHeight,
                            int screenWidth, int screenHeight);
