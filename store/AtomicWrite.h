#pragma once
#include <string>
#include <string_view>

// Replaces the file at path with contents as one step: the bytes go to a new temporary
// file in the same folder, which is synced and then renamed over the old file. A crash or a
// full disk therefore leaves either the old file or the new one, never a mix; on failure
// the temporary file is removed and the old file is untouched. Safe to call from several
// threads, also for the same path (the last rename wins).
bool WriteFileAtomically(const std::string& path, std::string_view contents);
