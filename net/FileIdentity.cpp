/*
 * Reads and compares the identity of an upload's file. Size and write time come from the
 * filesystem. The digest is the MD5 of the first chunk and, when the file spans more than one
 * chunk, of the last one, each mapped through MappedFile and hashed by Md5Crypt. WholeFileMd5
 * instead feeds every mapped view into one OpenSSL MD5 context.
 */
#include "net/FileIdentity.h"

#include "net/CryptHolder.h"
#include "net/Md5Crypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

bool FileIdentity::sameFileAs(const FileIdentity& recorded) const {
    if (sizeBytes != recorded.sizeBytes) return false;
    // A recorded identity without a digest matches on size alone, even when the times differ.
    if (!recorded.known()) return true;
    return modifiedNs == recorded.modifiedNs && digest == recorded.digest;
}

bool ReadModifiedNs(const std::string& path, int64_t& modifiedNs) {
    std::error_code error;
    auto written = std::filesystem::last_write_time(path, error);
    if (error) return false;
    // The file clock is converted to the system clock, so the count runs from the Unix epoch
    // rather than the file clock's own epoch.
    auto system = std::chrono::file_clock::to_sys(written);
    modifiedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
    return true;
}

bool ReadSizeAndTime(const std::string& path, FileIdentity& identity) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || !ReadModifiedNs(path, identity.modifiedNs)) return false;
    identity.sizeBytes = static_cast<int64_t>(size);
    return true;
}

bool ReadFileIdentity(const MappedFile& file, const std::string& path, size_t chunkBytes,
                      FileIdentity& identity) {
    if (!file.isOpen() || chunkBytes == 0) return false;
    FileIdentity read;
    read.sizeBytes = file.size();
    if (!ReadModifiedNs(path, read.modifiedNs)) return false;
    const int64_t chunk = static_cast<int64_t>(chunkBytes);
    CryptHolder md5(new Md5Crypt, true);
    auto addChunkAt = [&](int64_t offset) {
        const size_t length = static_cast<size_t>(std::min(chunk, read.sizeBytes - offset));
        MappedView view = file.map(offset, length);
        if (!view.valid()) return false;
        std::string hex = md5.encodeBytes(view.data(), view.size());
        read.digest += hex;
        // An empty digest means the hash failed, so the chunk counts as unreadable.
        return !hex.empty();
    };
    // Start of the chunk holding the last byte: 10 bytes in chunks of 4 give 8, and 8 bytes give
    // 4. A file of one chunk gives 0 and is hashed once.
    const int64_t lastOffset = (read.sizeBytes - 1) / chunk * chunk;
    if (!addChunkAt(0)) return false;
    if (lastOffset > 0 && !addChunkAt(lastOffset)) return false;
    // identity is written only after every chunk succeeded; on failure the caller's value is left
    // untouched.
    identity = read;
    return true;
}

std::string WholeFileMd5(const MappedFile& file, size_t viewBytes) {
    if (!file.isOpen() || viewBytes == 0) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};
    for (int64_t offset = 0; offset < file.size();) {
        const size_t length =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(viewBytes), file.size() - offset));
        MappedView view = file.map(offset, length);
        if (!view.valid() || EVP_DigestUpdate(context.get(), view.data(), view.size()) != 1)
            return {};
        offset += static_cast<int64_t>(length);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) return {};
    std::string hex;
    char text[3];
    for (unsigned int i = 0; i < digestLength; ++i) {
        // Lower-case hex, two digits per byte: 16 MD5 bytes give 32 characters.
        snprintf(text, sizeof text, "%02x", digest[i]);
        hex.append(text, 2);
    }
    return hex;
}
