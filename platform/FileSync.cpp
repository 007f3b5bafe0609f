/*
 * Flushes the stream, then fsyncs its descriptor; null or either failure returns false.
 */
#include "platform/FileSync.h"

#include <unistd.h>

bool SyncFileToDisk(FILE* file) {
    if (!file || std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}
