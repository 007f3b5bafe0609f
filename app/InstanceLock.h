#pragma once
// Where the single-instance lock lives: beside the recording journal in the cache folder,
// since what it keeps apart is two programs recovering from one journal. Two starts that
// share the cache folder but not the runtime folder (a network home, a session without
// XDG_RUNTIME_DIR) see the same lock.
#include <string>

std::string InstanceLockPath();
