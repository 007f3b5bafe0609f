/*
 * Reads a path's creation time with one statx call asking for birth and modification times, and
 * prefers the birth time when the file system reports it.
 */
#include "platform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

bool GetFileCreationTime(const std::string& path, int64_t* secondsSinceEpoch) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
    if (info.stx_mask & STATX_BTIME) {
        *secondsSinceEpoch = info.stx_btime.tv_sec;
        return true;
    }
    if (info.stx_mask & STATX_MTIME) {
        *secondsSinceEpoch = info.stx_mtime.tv_sec;
        return true;
    }
    return false;
}
