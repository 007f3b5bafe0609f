#pragma once
// What kind of graphical session the program runs in.

// True in a Wayland session (XDG_SESSION_TYPE "wayland", or no session type and a
// WAYLAND_DISPLAY). The program's own windows are X clients there too (XWayland), but the
// screen can only be captured through the desktop's screen-cast portal and global keys
// cannot be grabbed.
bool IsWaylandSession();
