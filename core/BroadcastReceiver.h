#pragma once
#include "core/BroadcastFilter.h"

// Something interested in broadcast keys. OnReceive runs on the sender's thread; the object's
// type depends on the key (BroadcastFilter.h) and the center never owns it.
class BroadcastReceiver {
public:
    virtual ~BroadcastReceiver() = default;
    virtual void OnReceive(BroadcastFilter key, void* object) = 0;
};
