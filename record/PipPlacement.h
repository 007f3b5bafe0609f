#pragma once
// Where the camera picture goes over a screen recording: a working copy of the
// picture-in-picture setting that a page edits and hands to the recorder.
struct PipPlacement {
    int corner = 0;          // 0 left top, 1 right top, 2 right bottom, 3 left bottom
    int offsetXPercent = 2;  // from the corner's side edge, percent of the frame width
    int offsetYPercent = 2;  // from the corner's top or bottom edge, percent of the height
    int widthPercent = 10;   // the picture's width, percent of the frame width
};
