#pragma once
#include <cstdio>

// Flushes the stream and asks the kernel to put the file's data on the disk, so that a
// rename that follows cannot expose an empty or partial file after a power loss.
bool SyncFileToDisk(FILE* file);
