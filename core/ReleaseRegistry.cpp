/*
 * Tracks every RSObject from construction to destruction in live_ and holds released ones in
 * pending_ until canRelease() is true. release() queues an object and then retries the whole
 * queue. releasePending() takes releasable objects out of both lists under mutex_ and deletes them
 * after unlocking.
 */
#include "core/ReleaseRegistry.h"

#include <algorithm>
#include <vector>

RSObject::RSObject() { ReleaseRegistry::instance().add(this); }

RSObject::~RSObject() { ReleaseRegistry::instance().remove(this); }

ReleaseRegistry& ReleaseRegistry::instance() {
    // Never destroyed, so RSObject destructors that run during process exit still reach it.
    static ReleaseRegistry* registry = new ReleaseRegistry;  // lives until the process ends
    return *registry;
}

void ReleaseRegistry::add(RSObject* object) {
    std::lock_guard lock(mutex_);
    live_.push_back(object);
}

void ReleaseRegistry::remove(RSObject* object) {
    std::lock_guard lock(mutex_);
    live_.remove(object);
    pending_.remove(object);
}

void ReleaseRegistry::release(RSObject* object) {
    {
        std::lock_guard lock(mutex_);
        // A pointer the registry does not track, or one already pending, is not queued again, so
        // nothing is deleted twice through this path.
        bool isLive = std::find(live_.begin(), live_.end(), object) != live_.end();
        bool isPending = std::find(pending_.begin(), pending_.end(), object) != pending_.end();
        if (isLive && !isPending) pending_.push_back(object);
    }
    releasePending();
}

void ReleaseRegistry::releasePending() {
    std::vector<RSObject*> releasable;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if ((*it)->canRelease()) {
                releasable.push_back(*it);
                live_.remove(*it);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleted outside the lock: a destructor may release objects of its own.
    for (RSObject* object : releasable) delete object;
}

size_t ReleaseRegistry::pendingCount() {
    std::lock_guard lock(mutex_);
    return pending_.size();
}
