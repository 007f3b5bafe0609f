/*
 * Opens a connection to the default X display just long enough to read the default screen's size
 * in pixels.
 */
#include "platform/ScreenSize.h"

#include <X11/Xlib.h>

bool RootWindowSize(ScreenSize* size) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    size->width = DisplayWidth(display, screen);
    size->height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return size->width > 0 && size->height > 0;
}
