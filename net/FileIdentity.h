#pragma once
// What tells the file an upload began with from another one put in its place under the same
// name: its size, its last write time and the MD5 of its first and last chunk. Two chunks
// cost microseconds to read where a digest of the whole file reads all of it (seconds for a
// long lesson; `bench_upload --identity` measures both), and a replaced MP4 differs in its
// first chunk (header) or its last one (index) even when its size and time were kept.
#include "platform/MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct FileIdentity {
    int64_t sizeBytes = 0;
    int64_t modifiedNs = 0;  // last write time, nanoseconds since 1970-01-01 UTC
    // MD5 of the first chunk followed by the MD5 of the last one (64 hexadecimal digits; 32
    // when the file is one chunk); empty when not known, as in task files of older versions.
    std::string digest;

    bool known() const { return !digest.empty(); }
    // Whether the file still is the one described; an unknown identity compares its size only.
    bool sameFileAs(const FileIdentity& recorded) const;
};

// The last write time of the file at path, in nanoseconds since 1970; false when it cannot be
// read.
bool ReadModifiedNs(const std::string& path, int64_t& modifiedNs);
// The size and time of the file at path, without its digest; false when it cannot be read.
bool ReadSizeAndTime(const std::string& path, FileIdentity& identity);
// The identity of the file open in `file` (read from path: its time). chunkBytes is the
// upload's chunk size. False when the time cannot be read or a chunk cannot be mapped.
bool ReadFileIdentity(const MappedFile& file, const std::string& path, size_t chunkBytes,
                      FileIdentity& identity);
// MD5 of the whole file (hex), mapped `viewBytes` at a time; empty on failure. For weighing
// the cost of the whole-file alternative.
std::string WholeFileMd5(const MappedFile& file, size_t viewBytes);
