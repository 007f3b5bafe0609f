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
// The platform's bytes are only worth continuing when the file is still the one they came
// from: the task file keeps the file's identity (FileIdentity), every start, resume and
// retry checks it, and so does every chunk (size and time). A file changed under the task
// stops it with kFileChangedText; startAfresh then uploads it anew from its first byte.
//
// A platform that cannot be reached (no connection, time-out, HTTP 5xx or 429) is tried
// again after growing waits (RetrySchedule) for up to ten minutes before the task fails;
// one request goes out per wait. The waits are spent on the task's own thread, and pause,
// resume, cancel and destruction cut them short.
//
// Threads: step and the hooks run on the task's Looper thread ("net/upload"); pause, resume,
// cancel, startAfresh and saveTaskFile come from the UI thread.
#include "core/AsynTask.h"
#include "net/CryptHolder.h"
#include "net/FileIdentity.h"
#include "net/LatestFileWriter.h"
#include "net/PostConnection.h"
#include "net/RetrySchedule.h"
#include "platform/MappedFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The failure text of a task whose file is no longer the one it was uploading.
constexpr const char* kFileChangedText = "文件已更改，需要重新上传";

// Hears of an upload's waits for the network, on the task's Looper thread (with the task's
// retry-listener lock held: remove a listener from elsewhere, never from inside a call).
class UploadRetryListener {
public:
    virtual ~UploadRetryListener() = default;
    // The platform could not be reached; try number `attempt` (1, 2, ...) follows in waitMs.
    virtual void onRetryWaiting(int attempt, int64_t waitMs) = 0;
    // The outage is over for this task: the platform answered, or the task paused, stopped,
    // failed or completed.
    virtual void onRetryEnded() = 0;
};

class UploadTask : public AsynTask<long long> {
public:
    // Loads "UploadTask<id>.xml"; a new task takes the file's size and identity and writes
    // its file at once.
    UploadTask(int id, std::string filePath);
    ~UploadTask() override;

    // These replace AsynTask's, which know nothing of a retry wait: besides the base
    // behaviour they end the wait at once. Call them on the UploadTask. UI thread.
    void pause();
    void resume();
    void cancel();

    // True after the task stopped because its file changed; startAfresh is the way on.
    bool needsFreshUpload() const;
    // Uploads the file as it is now from its first byte, under a new application; what the
    // platform holds of the old file is left to it. False (nothing done) while the task
    // runs or is paused. UI thread.
    bool startAfresh();

    // Writes the task file and waits for the disk (skipped once the task has been
    // removed). Any thread.
    void saveTaskFile();
    // Opens the file for chunk views; false (and nothing open) when it cannot be opened or is
    // empty. Looper thread.
    bool openMapping();

    int id() const { return id_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& taskFilePath() const { return taskFilePath_; }
    int uploadId() const;
    std::string uploadUrl() const;
    int64_t fileSize() const;
    int64_t uploadedSize() const;
    FileIdentity fileIdentity() const;

    // While the task waits to try the platform again: the coming try's number and when it
    // goes out. Any thread.
    struct RetryWait {
        int attempt = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<RetryWait> retryWait() const;
    void addRetryListener(UploadRetryListener* listener);
    // Waits for a notification in progress; none follows.
    void removeRetryListener(UploadRetryListener* listener);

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
        Unreachable,  // no try got through, for reasons no wait will mend
        Outage,       // the network or the platform is out: wait, then try again
    };
    enum class FollowOutcome {
        Stayed,  // the platform stands at our offset (or could not say for good)
        Moved,   // the task moved to the platform's offset
        Outage,  // the question did not get through for now
    };

    enum class FileCheck {
        Same,     // still the file the platform's bytes came from
        Changed,  // another size, time or first or last chunk
        Gone,     // cannot be read any more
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
    // Start, resume and retry before the first chunk: checks the file, learns where the
    // platform stands, and on success marks the task prepared; otherwise fails the task or
    // schedules a retry. Looper thread.
    void prepareSending();
    ChunkOutcome sendChunk(const MappedView& view);
    // After a refusal: whether the platform stands at another offset than ours (the task
    // has moved there).
    FollowOutcome followPlatform(int64_t ourOffset);
    void closeMapping();
    // Closes the mapping and the kept connection when the task stops sending.
    void stopSending();
    // The file on disk against the recorded identity: its size and time, and withDigest its
    // first and last chunk through the mapping. Looper thread, mapping open.
    FileCheck checkFile(bool withDigest);
    // Stops the task with kFileChangedText. Looper thread.
    void failFileChanged();

    // Retry waits, Looper thread. scheduleRetry counts a failed try and sets the next one's
    // time, or fails the task once the outage has lasted too long.
    void scheduleRetry();
    // Blocks until the next try is due; false when a pause or stop came first.
    bool waitForRetry();
    // The platform answered or the task stops sending: the outage is over for this task.
    void endOutage();
    bool interrupted();
    void setInterrupted(bool interrupted);
    template <class Call>
    void notifyRetry(Call call);

    const int id_;
    const std::string filePath_;
    const std::string taskFilePath_;

    mutable std::mutex stateMutex_;  // protects the seven fields below
    int uploadId_ = 0;               // the platform's number; 0 until the application succeeded
    std::string uploadUrl_;          // where chunks go, given by the platform
    int64_t fileSizeBytes_ = 0;
    int64_t uploadedBytes_ = 0;      // accepted so far; the next chunk starts here
    FileIdentity identity_;          // of the file whose bytes the platform holds
    bool fileChanged_ = false;       // stopped because the file is not that one any more
    std::function<void()> stopped_;  // set once by discard, before the stop

    // Protects discarded_, and is held while the task file is written or deleted, so that
    // a removal cannot slip in between and a pending write bring the file back.
    std::mutex fileMutex_;
    bool discarded_ = false;
    LatestFileWriter fileWriter_;  // after the two above: it ends (writing) before them

    std::mutex waitMutex_;  // protects interrupted_
    std::condition_variable waitCondition_;  // interrupted_ was set
    // A pause or stop is on its way to the Looper: no wait, no request until it is taken.
    bool interrupted_ = false;

    mutable std::mutex retryMutex_;  // protects publicRetry_
    std::optional<RetryWait> publicRetry_;
    std::mutex retryListenersMutex_;  // protects retryListeners_; held during each notification
    std::vector<UploadRetryListener*> retryListeners_;

    // Looper thread only from here on.
    // Moves to the platform's offset since the last accepted chunk: a platform that keeps
    // naming other offsets without taking a chunk fails the task.
    int movesWithoutProgress_ = 0;
    bool prepared_ = false;  // checked, applied and mapped since the last start or resume
    int outageFailures_ = 0;  // failed tries since the platform last answered
    std::chrono::steady_clock::time_point outageBegan_;
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    RetrySchedule schedule_;
    // After startAfresh: how far this upload has sent the new file. A platform that cannot
    // tell the new file from the old one (same name, size and time) may name an offset
    // among the old file's bytes, and must not be followed beyond ours. -1: no such limit.
    int64_t freshSentBytes_ = -1;

    MappedFile mapping_;  // open while the task can send
    size_t chunkBytes_ = 0;
    CryptHolder checksum_;
    // Chunks go over one kept-alive connection (a new TLS handshake per 64 KiB chunk would
    // cost more than the chunk itself).
    PostConnection connection_;
};
