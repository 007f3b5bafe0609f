#pragma once
// The main window's broadcast keys: the recording cycle (StartRecord, RecordStarted,
// PauseRecord, RecordResumed, StopRecord) hops to the UI thread; ShowAreaFrame and
// HideAreaFrame are applied before Send returns, on the UI thread; EngineFailed is shown in
// a message box once the sender's delivery is over.
#include "core/BroadcastReceiver.h"

class CMainWnd;

class MainWndReceiver : public BroadcastReceiver {
public:
    explicit MainWndReceiver(CMainWnd* window) : window_(window) {}
    // Any thread.
    void OnReceive(BroadcastFilter key, void* object) override;

private:
    CMainWnd* window_;
};
