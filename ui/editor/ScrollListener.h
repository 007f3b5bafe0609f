#pragma once
// Told when the timeline's lanes scroll vertically, so that a list beside them follows.
class ScrollListener {
public:
    virtual ~ScrollListener() = default;
    // UI thread: the lanes' vertical scroll position, pixels.
    virtual void onScroll(int verticalPosition) = 0;
};
