#include "app/InstanceLock.h"

#include "app/Folders.h"

// A fixed file name inside the cache folder, which GetCacheDir creates first.
std::string InstanceLockPath() { return GetCacheDir() + "/Quillcast.lock"; }
