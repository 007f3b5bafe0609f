#pragma once
// A file the engine writes through a descriptor of its own: the name is claimed
// exclusively (two writers never share a file, and an earlier file is never overwritten),
// every write error is seen (a full disk, a size limit), and the data can be put on the
// disk while the file grows. While open, the file carries an exclusive flock, so that another
// process can tell a file being written from one a crash left behind.
#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates `path`, which must not exist, and locks it until close. 0, or the negative
    // errno (-EEXIST when taken).
    int create(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Writes all of it. 0, or the negative errno.
    int write(const uint8_t* data, size_t size);
    // lseek; the new offset, or the negative errno.
    int64_t seek(int64_t offset, int whence);
    int64_t size() const;
    // Puts the data written so far on the disk. 0, or the negative errno.
    int sync();
    // 0, or the negative errno of the close (a delayed write error shows up here).
    int close();

private:
    int fd_ = -1;
};

// Removes a file; true when it is gone (or was never there).
bool RemoveOutputFile(const std::string& path);
// Renames, replacing `to` when it exists. 0, or the negative errno.
int RenameOutputFile(const std::string& from, const std::string& to);
// Renames without replacing: fails with -EEXIST when `to` exists. 0, or the negative errno.
int RenameOutputFileNoReplace(const std::string& from, const std::string& to);

// A file reaching the system's size limit should fail its write (and be reported), not kill
// the program with SIGXFSZ. Called once at start-up.
void TreatFileSizeLimitAsWriteError();
// True when something exists at path.
bool OutputFileExists(const std::string& path);
// True when an OutputFile, in this process or another, has the file open now. A file system
// without locks makes every file look abandoned.
bool OutputFileIsHeld(const std::string& path);
