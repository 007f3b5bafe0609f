/*
 * Applies the program-wide close, hide and show broadcasts to the one window it was built for.
 */
#include "ui/BaseWndReceiver.h"

#include "ui/CBaseWnd.h"

void BaseWndReceiver::OnReceive(BroadcastFilter key, void* object) {
    if (key == CloseAllWindows) {
        window_->Close(1);
        return;
    }
    // Any other key is ignored.
    if (key != HideWindows && key != ShowWindows) return;
    if (object && object != static_cast<void*>(window_)) return;
    const bool show = key == ShowWindows;
    if (window_->CanShowHide(show)) window_->ShowWindow(show);
}
