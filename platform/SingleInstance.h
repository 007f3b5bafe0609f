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

private:
    int fd_ = -1;
    bool acquired_ = false;
};
