#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::~OutputFile() { close(); }

int OutputFile::create(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) return -errno;
    // Blocking: only OutputFileIsHeld's momentary test can be in the way of a new file. A
    // file system that cannot lock still gets its recording.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    return 0;
}

int OutputFile::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (written == 0) return -EIO;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int64_t OutputFile::seek(int64_t offset, int whence) {
    off_t position = ::lseek(fd_, offset, whence);
    return position < 0 ? -errno : position;
}

int64_t OutputFile::size() const {
    struct stat status {};
    return fstat(fd_, &status) == 0 ? status.st_size : -errno;
}

int OutputFile::sync() { return fdatasync(fd_) == 0 ? 0 : -errno; }

int OutputFile::close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_) == 0 ? 0 : -errno;
    fd_ = -1;
    return result;
}

bool RemoveOutputFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int RenameOutputFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int RenameOutputFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -errno;
    // File systems without the flag: a hard link fails the same way when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return -errno;
    ::unlink(from.c_str());
    return 0;
}

void TreatFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

bool OutputFileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool OutputFileIsHeld(const std::string& path) {
    // Non-blocking, so that a named pipe cannot stall the caller. A shared lock conflicts
    // with the writer's exclusive one and, unlike an exclusive one, needs no write access
    // on NFS, where flock is carried out as a byte-range lock.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    int result;
    while ((result = flock(file.fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return result != 0 && errno == EWOULDBLOCK;
}
