#pragma once
// A file opened for read-only memory-mapped views. The file itself is never read into
// memory: each view maps only the bytes asked for and unmaps them when it goes away, so
// memory use stays at one view whatever the file size.
#include <cstddef>
#include <cstdint>
#include <string>

// One read-only mapped range of a MappedFile; unmapped on destruction. Move-only.
class MappedView {
public:
    MappedView() = default;
    ~MappedView();
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    bool valid() const { return address_ != nullptr; }
    const unsigned char* data() const { return static_cast<const unsigned char*>(address_) + lead_; }
    size_t size() const { return length_; }

private:
    friend class MappedFile;
    MappedView(void* address, size_t mappedBytes, size_t lead, size_t length);
    void reset();

    void* address_ = nullptr;
    size_t mappedBytes_ = 0;
    size_t lead_ = 0;  // bytes between the page-aligned start of the mapping and the view
    size_t length_ = 0;
};

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens the file for mapping. False (and closed) when it cannot be opened or is empty:
    // an empty file has nothing to map.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int64_t size() const { return size_; }

    // A view of length bytes at offset; invalid when the range lies outside the file or the
    // system refuses the mapping. Any offset works, granularity-aligned ones map exactly.
    MappedView map(int64_t offset, size_t length) const;

    // The step in which views are best placed: 64 KiB, or the page size where that is larger.
    static size_t granularity();

private:
    int fd_ = -1;
    int64_t size_ = 0;
};
