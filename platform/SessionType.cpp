/*
 * Decides Wayland from XDG_SESSION_TYPE when it is set and non-empty; otherwise the answer depends
 * on whether WAYLAND_DISPLAY is set and non-empty.
 */
#include "platform/SessionType.h"

#include <cstdlib>
#include <string>

bool IsWaylandSession() {
    const char* type = getenv("XDG_SESSION_TYPE");
    if (type && *type) return std::string(type) == "wayland";
    const char* display = getenv("WAYLAND_DISPLAY");
    return display && *display;
}
