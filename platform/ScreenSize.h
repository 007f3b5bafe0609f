#pragma once
// The size of the screen the recorder captures: the X display's root window. Asked of the X
// server itself, because a toolkit's idea of its screens can be empty for a moment while
// the display's outputs change.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// False (and nothing set) without an X display.
bool RootWindowSize(ScreenSize* size);
