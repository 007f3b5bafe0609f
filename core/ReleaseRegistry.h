#pragma once
#include <atomic>
#include <list>
#include <mutex>

// An object whose worker threads may outlive its owner's interest in it. The owner sets
// stopRequested, then hands it to ReleaseRegistry::release instead of deleting it.
class RSObject {
public:
    RSObject();
    virtual ~RSObject();
    // True once no worker thread of the object runs any more.
    virtual bool canRelease() = 0;

    std::atomic<bool> stopRequested{false};  // polled by the object's worker threads
};

// Process-wide: defers deletions until the object can be released.
class ReleaseRegistry {
public:
    static ReleaseRegistry& instance();

    // Deletes the object now if it can be released, else keeps it pending. Every call
    // also retries the objects already pending.
    void release(RSObject* object);
    // Retries the pending objects; worker threads call it when they end.
    void releasePending();
    // Number of objects still waiting to be deleted.
    size_t pendingCount();

private:
    friend class RSObject;
    ReleaseRegistry() = default;
    void add(RSObject* object);
    void remove(RSObject* object);

    std::mutex mutex_;  // protects live_ and pending_
    std::list<RSObject*> live_;
    std::list<RSObject*> pending_;
};
