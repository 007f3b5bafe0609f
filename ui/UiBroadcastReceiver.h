#pragma once
// Runs a controller's reaction to a broadcast on the UI thread, whichever thread sent it
// (the record history changes on the recorder's thread); a broadcast that arrives after the
// receiver has gone is dropped. The object travels as a plain value: only keys whose object
// is a number or outlives the broadcast belong here.
#include <functional>
#include <initializer_list>
#include <memory>

#include "core/BroadcastReceiver.h"

class UiBroadcastReceiver : public BroadcastReceiver {
public:
    // Registers for the keys; react runs on the UI thread with the key and its object.
    using Reaction = std::function<void(BroadcastFilter key, void* object)>;
    UiBroadcastReceiver(std::initializer_list<BroadcastFilter> keys, Reaction react);
    ~UiBroadcastReceiver() override;
    void OnReceive(BroadcastFilter key, void* object) override;

private:
    // Cleared on the UI thread when the receiver goes; the posted refresh checks it there.
    std::shared_ptr<Reaction> react_;
};
