/*
 * Registers for one broadcast key and posts the stored refresh to the UI thread on each arrival;
 * the destructor empties the shared callback.
 */
#include "ui/history/HistoryListReceiver.h"

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"

HistoryListReceiver::HistoryListReceiver(BroadcastFilter key, std::function<void()> refresh)
    : refresh_(std::make_shared<std::function<void()>>(std::move(refresh))) {
    BroadcastCenter::instance().Register(this, key);
}

HistoryListReceiver::~HistoryListReceiver() {
    BroadcastCenter::instance().Unregister(this);
    *refresh_ = nullptr;
}

void HistoryListReceiver::OnReceive(BroadcastFilter, void*) {
    std::shared_ptr<std::function<void()>> refresh = refresh_;
    RunOnUiThread([refresh] {
        // The closure holds its own reference to the callback, so it stays valid after the
        // receiver is destroyed, and an emptied one is skipped.
        if (*refresh) (*refresh)();
    });
}
