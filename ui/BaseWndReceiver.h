#pragma once
// Lets the rest of the program close, hide and show a window by broadcast: CloseAllWindows
// closes it with result 1; HideWindows and ShowWindows apply when their object is none or
// this window, and the window agrees (CanShowHide). Senders are on the UI thread.
#include "core/BroadcastReceiver.h"

class CBaseWnd;

class BaseWndReceiver : public BroadcastReceiver {
public:
    explicit BaseWndReceiver(CBaseWnd* window) : window_(window) {}
    void OnReceive(BroadcastFilter key, void* object) override;

private:
    CBaseWnd* window_;
};
