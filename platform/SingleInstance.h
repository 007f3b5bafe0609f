#pragma once
#include <string>

// The program's single-instance token: an exclusive lock on a file, held while the
// object lives. The kernel releases it when the process ends, even after a crash.
class SingleInstanceLock {
public:
    // lockPath: the lock file, created when missing.
    explicit SingleInstanceLock(const std::string& lockPath);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another process already holds the lock (or the file cannot be opened).
    bool acquired() const { return acquired_; }
    // True only when another process holds the lock. A lock file that cannot be made, or a
    // file system that cannot lock (NFS without its lock service), is no second instance.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
    bool heldElsewhere_ = false;
};
