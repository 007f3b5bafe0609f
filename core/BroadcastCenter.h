#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/BroadcastReceiver.h"

// Process-wide registry from event key to receivers. Delivery is synchronous, in
// registration order, on the sender's thread. Receivers are not owned.
class BroadcastCenter {
public:
    static BroadcastCenter& instance();

    // Appends the receiver to the key's list; twice registered means twice delivered.
    void Register(BroadcastReceiver* receiver, BroadcastFilter key);
    // Removes every occurrence of the receiver from every key.
    void Unregister(BroadcastReceiver* receiver);
    // Calls OnReceive on each receiver of the key, as the list was when Send started, less
    // those unregistered meanwhile: a receiver may close and delete other windows (a quit
    // from the tray closes them all), and a deleted receiver must not be called.
    void Send(BroadcastFilter key, void* object = nullptr);
    // On a detached thread: waits until the window no longer exists (checked every 10 ms
    // through the UI dispatcher), then 100 ms more, then sends the key with no object.
    void SendWhenGone(void* window, BroadcastFilter key);

    // Whether any receiver is registered for the key.
    bool hasReceivers(BroadcastFilter key);

private:
    BroadcastCenter() = default;
    // One registration; the serial tells a receiver apart from a new one made at the same
    // address while a Send was under way.
    struct Registration {
        BroadcastReceiver* receiver;
        uint64_t serial;
    };
    bool stillRegistered(BroadcastFilter key, const Registration& registration);

    std::mutex mutex_;  // protects receivers_ and nextSerial_; never held while delivering
    std::map<BroadcastFilter, std::vector<Registration>> receivers_;
    uint64_t nextSerial_ = 1;
};
