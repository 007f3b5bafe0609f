#include "store/AtomicWrite.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/FileSync.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A name beside path that no other writer of this process or another one is using.
std::string TemporaryName(const std::string& path) {
    static const unsigned salt = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", salt, counter++ & 0xffff);
    return path + suffix;
}

// Creates a fresh temporary file ("x": never one that already exists).
FilePtr CreateTemporary(const std::string& path, std::string* name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = TemporaryName(path);
        if (FILE* file = std::fopen(name->c_str(), "wx")) return FilePtr(file);
    }
    return nullptr;
}

bool WriteAll(FILE* file, std::string_view contents) {
    return std::fwrite(contents.data(), 1, contents.size(), file) == contents.size() &&
           SyncFileToDisk(file);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    std::string temporary;
    FilePtr file = CreateTemporary(path, &temporary);
    if (!file) return false;
    bool written = WriteAll(file.get(), contents);
    // fclose reports write errors that buffering delayed.
    written = std::fclose(file.release()) == 0 && written;
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
