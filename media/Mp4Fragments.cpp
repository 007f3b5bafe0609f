/*
 * Walks the file's top-level boxes by their size headers and remembers where the last box ended
 * that leaves the file whole. A "moof" box opens a fragment, and only the "mdat" box after it
 * closes that fragment. The file is then truncated at that point.
 */
#include "media/Mp4Fragments.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

uint64_t BigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    // Reads count bytes, most significant first.
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

bool TrimToCompleteFragments(const std::string& path) {
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error) return false;
    std::ifstream file(path, std::ios::binary);
    uint64_t offset = 0;
    uint64_t completeEnd = 0;  // end of the last box that leaves the file whole
    bool sawMovie = false;
    bool fragmentOpen = false;  // a "moof" waits for its "mdat"
    while (offset + 8 <= fileSize) {
        unsigned char header[16];
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file.read(reinterpret_cast<char*>(header), 8)) break;
        uint64_t boxSize = BigEndian(header, 4);
        const char* type = reinterpret_cast<const char*>(header + 4);
        // A size of 1 means the real 64-bit size follows in the next 8 bytes.
        if (boxSize == 1) {
            if (offset + 16 > fileSize || !file.read(reinterpret_cast<char*>(header + 8), 8)) break;
            boxSize = BigEndian(header + 8, 8);
        } else if (boxSize == 0) {
            boxSize = fileSize - offset;  // "to the end of the file"
        }
        // A size below the header or past the file's end stops the walk, and completeEnd keeps the
        // previous end.
        if (boxSize < 8 || boxSize > fileSize - offset) break;
        offset += boxSize;
        if (std::memcmp(type, "moov", 4) == 0) sawMovie = true;
        if (std::memcmp(type, "moof", 4) == 0) {
            fragmentOpen = true;
            // A fragment header alone never advances completeEnd. With ftyp (24 bytes), moov (800
            // bytes) and then a moof followed by a cut-off mdat, the file is cut to 824 bytes.
            continue;
        }
        if (std::memcmp(type, "mdat", 4) == 0) fragmentOpen = false;
        if (!fragmentOpen) completeEnd = offset;
    }
    file.close();
    // A file that is whole is not resized.
    if (completeEnd < fileSize) std::filesystem::resize_file(path, completeEnd, error);
    return !error && sawMovie;
}
