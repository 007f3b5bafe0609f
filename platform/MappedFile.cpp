/*
 * Opens a regular, non-empty file read-only and keeps only its descriptor and size; map() then
 * creates MappedView objects, each owning one mmap of the bytes asked for. Internally the mapping
 * starts at the page that holds the offset, and the view hides the leading bytes. Views unmap
 * themselves on destruction or move-assignment.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

MappedView::MappedView(void* address, size_t mappedBytes, size_t lead, size_t length)
    : address_(address), mappedBytes_(mappedBytes), lead_(lead), length_(length) {}

MappedView::~MappedView() { reset(); }

// The members start at their defaults, so the assignment's reset unmaps nothing and the swap
// leaves other empty.
MappedView::MappedView(MappedView&& other) noexcept { *this = std::move(other); }

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    // Without the self-check, reset would unmap this view's own region before the swap.
    if (this != &other) {
        reset();
        std::swap(address_, other.address_);
        std::swap(mappedBytes_, other.mappedBytes_);
        std::swap(lead_, other.lead_);
        std::swap(length_, other.length_);
    }
    return *this;
}

void MappedView::reset() {
    if (address_) munmap(address_, mappedBytes_);
    address_ = nullptr;
    mappedBytes_ = lead_ = length_ = 0;
}

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = info.st_size;
    return true;
}

void MappedFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

MappedView MappedFile::map(int64_t offset, size_t length) const {
    // offset > size_ is tested before size_ - offset, so the subtraction cannot go negative.
    if (fd_ < 0 || offset < 0 || length == 0 || offset > size_ ||
        static_cast<int64_t>(length) > size_ - offset)
        return {};
    // Touching a mapped page past the end of a file that shrank since open() would kill
    // the process with SIGBUS; refuse views beyond the file's current end instead.
    struct stat info;
    if (fstat(fd_, &info) != 0 || info.st_size < offset + static_cast<int64_t>(length)) return {};
    static const int64_t pageBytes = sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned file offset: with 4096-byte pages, offset 10000 gives start 8192
    // and lead 1808, so 1808 + length bytes are mapped and data() skips the first 1808.
    int64_t start = offset / pageBytes * pageBytes;
    size_t lead = static_cast<size_t>(offset - start);
    void* address = mmap(nullptr, lead + length, PROT_READ, MAP_SHARED, fd_, start);
    if (address == MAP_FAILED) return {};
    return MappedView(address, lead + length, lead, length);
}

size_t MappedFile::granularity() {
    return std::max<size_t>(64 * 1024, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}
