#pragma once
// A screen rectangle as the recording flow hands it to the main window with ShowAreaFrame
// (allocated with new; the receiver deletes it).
struct AreaRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
