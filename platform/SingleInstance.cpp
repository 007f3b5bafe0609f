/*
 * Takes a non-blocking exclusive flock when constructed; closing the descriptor on destruction
 * releases it.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const std::string& lockPath) {
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int result;
    while ((result = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    acquired_ = result == 0;
    // Only EWOULDBLOCK marks another holder; any other flock error leaves both flags false.
    heldElsewhere_ = result != 0 && errno == EWOULDBLOCK;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) close(fd_);
}
