/*
 * Registers for its keys on construction and posts each broadcast to the UI thread with a shared
 * handle to the reaction.
 */
#include "ui/UiBroadcastReceiver.h"

#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"

UiBroadcastReceiver::UiBroadcastReceiver(std::initializer_list<BroadcastFilter> keys, Reaction react)
    : react_(std::make_shared<Reaction>(std::move(react))) {
    for (BroadcastFilter key : keys) BroadcastCenter::instance().Register(this, key);
}

UiBroadcastReceiver::~UiBroadcastReceiver() {
    BroadcastCenter::instance().Unregister(this);
    *react_ = nullptr;
}

void UiBroadcastReceiver::OnReceive(BroadcastFilter key, void* object) {
    // The posted lambda keeps its own copy of the pointer, so a late run after destruction finds
    // the reaction cleared and does nothing.
    std::shared_ptr<Reaction> react = react_;
    RunOnUiThread([react, key, object] {
        if (*react) (*react)(key, object);
    });
}
