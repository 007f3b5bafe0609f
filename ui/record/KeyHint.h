#pragma once
// F8 and F10 work only where the program can grab them: X11 sessions. On Wayland the
// record-control bar shows at once instead, and the pages say so.
class CBaseWnd;

// Replaces the text of the window's key hint labels (any of the names) on sessions where
// the keys are not available; nothing elsewhere.
void AdaptKeyHints(CBaseWnd* window);
