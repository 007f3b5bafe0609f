#pragma once
// One resumable upload of a file to the course platform. The task first applies for an
// upload slot ("applyAddFileResource"), then sends the file in chunks of one mapping
// granularity (64 KiB), each with its MD5, from read-only mapped views: the file is never
// read into memory. After every accepted chunk the state goes to "UploadTask<id>.xml", on
// a thread of its own so that the next chunk need not wait for the disk.
//
// The platform holds the truth about what it stored: a crash between its acceptance and our
// write leaves the task file behind it, and a platform may refuse a chunk at any offset but
// the one it expects. So before the first chunk of every start or resume, and
// whenever a chunk is refused, the task applies again for the same file; the answer's
// "upsize" is where the platform stands, and sending continues from there.
//
// Threads: step and the hooks run on the task's Looper thread ("net/upload"); pause, resume,
// cancel and saveTaskFile come from the UI thread.
#include "core/AsynTask.h"
#include "net/CryptHolder.h"
#include "net/LatestFileWriter.h"
#include "net/PostConnection.h"
#include "platform/MappedFile.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class UploadTask : public AsynTask<long long> {
public:
    // Loads "UploadTask<id>.xml"; a new task takes the file's size and writes its file at once.
    UploadTask(int id, std::string filePath);
    ~UploadTask() override;

    // Writes the task file and waits for the disk (skipped once the task has been
    // removed). Any thread.
    void saveTaskFile();
    // Opens the file for chunk views; false (and nothing open) when it cannot be opened or no
    // longer has the size the upload was applied for. Looper thread.
    bool openMapping();

    int id() const { return id_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& taskFilePath() const { return taskFilePath_; }
    int uploadId() const;
    std::string uploadUrl() const;
    int64_t fileSize() const;
    int64_t uploadedSize() const;

    // The manager drops the task: its file is deleted and must not come back when the stop
    // writes the state; `stopped` runs after onStop (on the thread that stops the task).
    void discard(std::function<void()> stopped);

protected:
    void step() override;
    void onStart() override;
    void onPause() override;
    void onResume() override;
    void onError(const char* message) override;
    void onStop() override;
    void onComplete() override;

private:
    enum class ChunkOutcome {
        Accepted,     // the platform took the chunk
        Moved,        // the platform stands elsewhere; uploadedSize now says where
        Refused,      // refused on every try
        Unreachable,  // no try got an answer
    };

    void load();
    std::string taskFileText() const;
    // After a chunk: the task file follows without the next chunk waiting for the disk.
    // Looper thread.
    void saveTaskFileSoon();
    // The file writer's thread.
    void writeTaskFile(const std::string& text);
    // Applies for the upload (again, for a task that has an id): on success takes the
    // platform's id, chunk URL and stored bytes. Returns the platform's result code.
    int applyForSlot();
    // Start and resume: learn where the platform stands, then open the file; reports a
    // failure through onError. Looper thread.
    void prepareSending();
    ChunkOutcome sendChunk(const MappedView& view);
    // After a refusal: true when the platform stands at another offset than ours (the task
    // has moved there).
    bool followPlatform(int64_t ourOffset);
    void closeMapping();
    // Closes the mapping and the kept connection when the task stops sending.
    void stopSending();

    const int id_;
    const std::string filePath_;
    const std::string taskFilePath_;

    mutable std::mutex stateMutex_;  // protects the five fields below
    int uploadId_ = 0;               // the platform's number; 0 until the application succeeded
    std::string uploadUrl_;          // where chunks go, given by the platform
    int64_t fileSizeBytes_ = 0;
    int64_t uploadedBytes_ = 0;      // accepted so far; the next chunk starts here
    std::function<void()> stopped_;  // set once by discard, before the stop

    // Protects discarded_, and is held while the task file is written or deleted, so that
    // a removal cannot slip in between and a pending write bring the file back.
    std::mutex fileMutex_;
    bool discarded_ = false;
    LatestFileWriter fileWriter_;  // after the two above: it ends (writing) before them

    // Moves to the platform's offset since the last accepted chunk (Looper thread only): a
    // platform that keeps naming other offsets without taking a chunk fails the task.
    int movesWithoutProgress_ = 0;

    MappedFile mapping_;  // open while the task can send; Looper thread only
    size_t chunkBytes_ = 0;
    CryptHolder checksum_;
    // Chunks go over one kept-alive connection (a new TLS handshake per 64 KiB chunk would
    // cost more than the chunk itself); Looper thread only.
    PostConnection connection_;
};
