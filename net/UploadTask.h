#pragma once
// One resumable upload of a file to the course platform. The task first applies for an
// upload slot ("applyAddFileResource"), then sends the file in chunks of one mapping
// granularity (64 KiB), each with its MD5, from read-only mapped views: the file is never
// read into memory. After every accepted chunk the state goes to "UploadTask<id>.xml", so
// a crash sends at most one chunk again and a restart resumes where the platform stopped.
//
// Threads: step and the hooks run on the task's Looper thread ("net/upload"); pause, resume,
// cancel and saveTaskFile come from the UI thread.
#include "core/AsynTask.h"
#include "net/CryptHolder.h"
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

    // Writes the task file (skipped once the task has been removed). Any thread.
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
    void load();
    void apply();
    bool sendChunk(const MappedView& view);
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
    bool discarded_ = false;
    std::function<void()> stopped_;  // set once by discard, before the stop

    MappedFile mapping_;  // open while the task can send; Looper thread only
    size_t chunkBytes_ = 0;
    CryptHolder checksum_;
    // Chunks go over one kept-alive connection (a new TLS handshake per 64 KiB chunk would
    // cost more than the chunk itself); Looper thread only.
    PostConnection connection_;
};
