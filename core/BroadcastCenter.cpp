/*
 * Keeps the broadcast registry behind one mutex. Register stamps each entry with an ever-growing
 * serial, and Unregister strips a receiver from every key and drops keys left empty. Send copies
 * the key's list, then delivers outside the lock, checking each serial again just before calling.
 */
#include "core/BroadcastCenter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/UiDispatcher.h"

BroadcastCenter& BroadcastCenter::instance() {
    // Allocated and never deleted, so the center has no destructor at exit while detached
    // SendWhenGone threads may still use it.
    static BroadcastCenter* center = new BroadcastCenter;  // lives until the process ends
    return *center;
}

void BroadcastCenter::Register(BroadcastReceiver* receiver, BroadcastFilter key) {
    std::lock_guard lock(mutex_);
    receivers_[key].push_back({receiver, nextSerial_++});
}

void BroadcastCenter::Unregister(BroadcastReceiver* receiver) {
    std::lock_guard lock(mutex_);
    for (auto it = receivers_.begin(); it != receivers_.end();) {
        std::erase_if(it->second, [receiver](const Registration& r) { return r.receiver == receiver; });
        // Keys left without receivers are erased, so hasReceivers stays true only while a key has
        // at least one registration.
        it = it->second.empty() ? receivers_.erase(it) : std::next(it);
    }
}

void BroadcastCenter::Send(BroadcastFilter key, void* object) {
    std::vector<Registration> snapshot;
    {
        std::lock_guard lock(mutex_);
        auto it = receivers_.find(key);
        if (it == receivers_.end()) return;
        snapshot = it->second;
    }
    // The lock is retaken for each receiver, so a receiver unregistered by an earlier one in this
    // loop is skipped.
    for (const Registration& registration : snapshot)
        if (stillRegistered(key, registration)) registration.receiver->OnReceive(key, object);
}

// Matches by serial rather than by pointer, so a new receiver registered at a deleted one's
// address during this Send is not mistaken for the old registration.
bool BroadcastCenter::stillRegistered(BroadcastFilter key, const Registration& registration) {
    std::lock_guard lock(mutex_);
    auto it = receivers_.find(key);
    return it != receivers_.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [&](const Registration& r) { return r.serial == registration.serial; });
}

void BroadcastCenter::SendWhenGone(void* window, BroadcastFilter key) {
    RunDetached(
        [this, window, key] {
            using namespace std::chrono_literals;
            while (UiDispatcher::instance().windowExists(window)) std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(100ms);
            Send(key, nullptr);
        },
        "core/whengone");
}

bool BroadcastCenter::hasReceivers(BroadcastFilter key) {
    std::lock_guard lock(mutex_);
    return receivers_.count(key) != 0;
}
