#pragma once
// Refreshes a history list when its broadcast arrives. The record history changes on the
// recorder's thread, so the refresh always happens on the UI thread; one that arrives after
// the list has gone is dropped.
#include <functional>
#include <memory>

#include "core/BroadcastReceiver.h"

class HistoryListReceiver : public BroadcastReceiver {
public:
    // Registers for key; refresh runs on the UI thread.
    HistoryListReceiver(BroadcastFilter key, std::function<void()> refresh);
    ~HistoryListReceiver() override;
    void OnReceive(BroadcastFilter key, void* object) override;

private:
    // Cleared on the UI thread when the receiver goes; the posted refresh checks it there.
    std::shared_ptr<std::function<void()>> refresh_;
};
