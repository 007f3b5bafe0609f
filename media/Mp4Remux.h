#pragma once
// Turns a finished fragmented MP4 into a regular one: every packet copied as it is (no
// re-encoding), one index for the whole file with its true durations, placed before the
// media data. Players that trust the header then know how long the file is, and a browser
// starts playing before the whole file has arrived.
#include <string>

class OutputFile;

// Copies the MP4 at sourcePath into `target`, an empty file just created at targetPath
// (the index is moved to the front by reading targetPath back). Timestamps, durations
// and the edit lists that hide the sound encoder's priming stay as they are. 0, or a
// negative errno of the target (-ENOSPC for a full disk), or another negative code when
// the source cannot be read or muxed, or one of its streams is empty (a regular file
// would leave it out). On failure targetPath holds nothing usable; the caller removes
// it. The target is put on the disk and closed on success.
int RemuxToRegularMp4(const std::string& sourcePath, OutputFile& target, const std::string& targetPath);
