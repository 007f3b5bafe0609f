#include "net/UploadTask.h"

#include "app/Folders.h"
#include "core/Log.h"
#include "net/ErrorText.h"
#include "net/LoginInfo.h"
#include "net/Md5Crypt.h"
#include "net/PlatformApi.h"
#include "store/AtomicWrite.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <utility>

namespace {

constexpr int kChunkTries = 3;
constexpr const char* kUploadFailed = "上传失败";
constexpr const char* kOpenFailed = "打开文件失败";

// "上传失败", with the platform's text for the code where it has one.
std::string UploadFailureText(int code) {
    std::string reason = ErrorText(code);
    return reason.empty() ? kUploadFailed : std::string(kUploadFailed) + "：" + reason;
}

std::string TaskFilePath(int id) {
    return GetSettingDir() + "/UploadTask" + std::to_string(id) + ".xml";
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Last write time in whole seconds since 1970-01-01 UTC; 0 when it cannot be read.
int64_t LastWriteSeconds(const std::string& path) {
    int64_t modifiedNs = 0;
    if (!ReadModifiedNs(path, modifiedNs)) return 0;
    return modifiedNs / 1000000000;
}

// Codes after which the same request may pass later: the platform was not reached or
// could not serve.
bool IsOutage(int code) { return code == kPlatformNoConnection; }

std::string ApplicationRequest(const std::string& filePath, int64_t fileSize) {
    Json::Value data(Json::objectValue);
    data["file_name"] = FileNameOf(filePath);
    data["file_size"] = Json::Int64(fileSize);
    data["file_date"] = Json::Int64(LastWriteSeconds(filePath));
    data["file_path"] = filePath;
    data["token"] = GetLoginInfo().token();
    Json::Value request(Json::objectValue);
    request["func"] = "applyAddFileResource";
    request["api"] = "Video";
    request["data"] = data;
    return CompactJson(request);
}

std::string ChunkUrl(const std::string& uploadUrl, int uploadId, size_t length, int64_t offset,
                     int64_t fileSize, const std::string& checksum) {
    // "len" carries a trailing "l" on the wire, and "token" the chunk's MD5.
    return uploadUrl + "&id=" + std::to_string(uploadId) + "&len=" + std::to_string(length) +
           "l&offset=" + std::to_string(offset) + "&size=" + std::to_string(fileSize) +
           "&token=" + checksum;
}

}  // namespace

UploadTask::UploadTask(int id, std::string filePath)
    : AsynTask<long long>("net/upload"),
      id_(id),
      filePath_(std::move(filePath)),
      taskFilePath_(TaskFilePath(id)),
      fileWriter_([this](const std::string& text) { writeTaskFile(text); }),
      schedule_(UploadRetryUnit(), 0),
      checksum_(new Md5Crypt, true) {
    load();
}

UploadTask::~UploadTask() {
    setInterrupted(true);
    stopLooperAndWait();
}

void UploadTask::load() {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, taskFilePath_);
    int status = kTaskNotStarted;
    if (root) {
        XmlReadInt(uploadId_, root, "UploadID");
        XmlReadInt64(identity_.sizeBytes, root, "FileSize");
        XmlReadString(uploadUrl_, root, "UploadUrl");
        XmlReadInt64(uploadedBytes_, root, "UploadedSize");
        XmlReadInt(status, root, "Status");
        // Absent from the files of older versions: the identity stays unknown until the
        // next start or resume takes it.
        XmlReadInt64(identity_.modifiedNs, root, "FileTime");
        XmlReadString(identity_.digest, root, "FileDigest");
    }
    // A task that was sending when the program ended waits for the user to resume it.
    if (status == kTaskRunning) status = kTaskPaused;
    if (status < kTaskNotStarted || status > kTaskFailed) status = kTaskNotStarted;
    if (identity_.sizeBytes != 0 && identity_.sizeBytes == uploadedBytes_) status = kTaskCompleted;
    restoreStatus(status);
    if (identity_.sizeBytes == 0) {
        std::error_code error;
        auto size = std::filesystem::file_size(filePath_, error);
        if (!error) identity_.sizeBytes = static_cast<int64_t>(size);
        saveTaskFile();
    }
}

std::string UploadTask::taskFileText() const {
    XmlFileWriter writer(taskFilePath_);
    tinyxml2::XMLElement* root = writer.addRoot("TaskInfo");
    std::lock_guard lock(stateMutex_);
    XmlWriteInt(root, "UploadID", uploadId_);
    XmlWriteString(root, "UploadUrl", uploadUrl_);
    XmlWriteInt64(root, "FileSize", identity_.sizeBytes);
    XmlWriteInt64(root, "UploadedSize", uploadedBytes_);
    XmlWriteInt(root, "Status", status());
    if (identity_.known()) {
        XmlWriteInt64(root, "FileTime", identity_.modifiedNs);
        XmlWriteString(root, "FileDigest", identity_.digest);
    }
    return writer.text();
}

void UploadTask::saveTaskFile() {
    fileWriter_.post(taskFileText());
    fileWriter_.flush();
}

void UploadTask::saveTaskFileSoon() { fileWriter_.post(taskFileText()); }

void UploadTask::writeTaskFile(const std::string& text) {
    std::lock_guard lock(fileMutex_);
    if (!discarded_) WriteFileAtomically(taskFilePath_, text);
}

bool UploadTask::openMapping() {
    closeMapping();
    if (!mapping_.open(filePath_)) return false;
    chunkBytes_ = MappedFile::granularity();
    return true;
}

void UploadTask::closeMapping() { mapping_.close(); }

void UploadTask::stopSending() {
    prepared_ = false;
    closeMapping();
    connection_.close();
}

int UploadTask::applyForSlot() {
    Json::Value data;
    int code = CallPlatformApi(ApplicationRequest(filePath_, fileSize()), data,
                               DefaultPlatformEndpoint());
    if (code != kPlatformSuccess) return code;
    if (!data.isObject()) return kPlatformBadAnswer;
    std::lock_guard lock(stateMutex_);
    uploadId_ = JsonInt(data.get("id", Json::Value()));
    // 64-bit: lessons over 2 GiB resume beyond INT_MAX. Trusted only within the file, and
    // after a fresh start only within what this upload sent of it.
    int64_t resumeAt = JsonInteger(data.get("upsize", Json::Value()));
    int64_t trusted = identity_.sizeBytes;
    if (freshSentBytes_ >= 0) trusted = std::min(trusted, freshSentBytes_);
    uploadedBytes_ = std::clamp<int64_t>(resumeAt, 0, trusted);
    const Json::Value& url = data.get("upurl", Json::Value());
    uploadUrl_ = url.isString() ? url.asString() : std::string();
    return kPlatformSuccess;
}

void UploadTask::prepareSending() {
    prepared_ = false;
    movesWithoutProgress_ = 0;
    FileIdentity now;
    if (!openMapping() || !ReadFileIdentity(mapping_, filePath_, chunkBytes_, now)) {
        onError(kOpenFailed);
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(stateMutex_);
        if (uploadId_ == 0 && uploadedBytes_ == 0) {
            // Nothing sent yet: the upload is of the file as it is now.
            identity_ = now;
        } else if (!now.sameFileAs(identity_)) {
            changed = true;
        } else if (!identity_.known()) {
            // A task file of an older version, whose size still fits: from here on the file
            // is held to what it is now.
            identity_ = now;
        }
    }
    if (changed) {
        failFileChanged();
        return;
    }
    const bool applied = uploadId() != 0;
    const int64_t ours = uploadedSize();
    int code = applyForSlot();
    if (IsOutage(code)) {
        LogWarning("net", "upload application for %s did not get through", filePath_.c_str());
        closeMapping();
        scheduleRetry();
        return;
    }
    endOutage();
    if (code != kPlatformSuccess) {
        LogWarning("net", "upload application for %s refused: %d", filePath_.c_str(), code);
        // A task that applied before still has a place to send to; its first chunk will
        // tell whether the platform agrees.
        if (!applied) {
            onError(UploadFailureText(code).c_str());
            return;
        }
    }
    int64_t theirs = uploadedSize();
    if (theirs != ours) publishProgress(theirs);
    saveTaskFile();
    prepared_ = true;
}

UploadTask::FileCheck UploadTask::checkFile(bool withDigest) {
    const FileIdentity recorded = fileIdentity();
    FileIdentity onDisk;
    if (!ReadSizeAndTime(filePath_, onDisk)) return FileCheck::Gone;
    if (onDisk.sizeBytes != recorded.sizeBytes || onDisk.modifiedNs != recorded.modifiedNs)
        return FileCheck::Changed;
    if (!withDigest) return FileCheck::Same;
    FileIdentity mapped;
    if (!ReadFileIdentity(mapping_, filePath_, chunkBytes_, mapped)) return FileCheck::Gone;
    return mapped.sameFileAs(recorded) ? FileCheck::Same : FileCheck::Changed;
}

void UploadTask::failFileChanged() {
    LogWarning("net", "%s is not the file its upload began with; nothing more is sent",
               filePath_.c_str());
    {
        std::lock_guard lock(stateMutex_);
        fileChanged_ = true;
    }
    onError(kFileChangedText);
}

void UploadTask::onStart() {
    setInterrupted(false);
    prepared_ = false;
    AsynTask<long long>::onStart();
}

void UploadTask::onPause() {
    endOutage();
    stopSending();
    AsynTask<long long>::onPause();
    saveTaskFile();
}

void UploadTask::onResume() {
    setInterrupted(false);
    // A task restored from its file (or never run) is resumed without a Looper and its
    // status was not touched by the resume: from here on it runs.
    restoreStatus(kTaskRunning);
    prepared_ = false;
    AsynTask<long long>::onResume();
}

void UploadTask::onError(const char* message) {
    endOutage();
    stopSending();
    // The failed task's file holds its last accepted chunk before anyone hears of it.
    fileWriter_.flush();
    AsynTask<long long>::onError(message);
}

void UploadTask::onStop() {
    endOutage();
    stopSending();
    AsynTask<long long>::onStop();
    saveTaskFile();
    std::function<void()> stopped;
    {
        std::lock_guard lock(stateMutex_);
        stopped = stopped_;
    }
    if (stopped) stopped();
}

void UploadTask::onComplete() {
    endOutage();
    stopSending();
    AsynTask<long long>::onComplete();
    saveTaskFile();
}

void UploadTask::step() {
    // Between a failure or completion and the end of the loop no chunk may go out, nor
    // while a pause or stop is on its way through the queue.
    if (status() != kTaskRunning || interrupted()) return;
    if (retryAt_ && !waitForRetry()) return;
    if (!prepared_) {
        prepareSending();
        return;
    }
    int64_t offset = uploadedSize();
    int64_t total = fileSize();
    if (offset >= total) {
        onComplete();
        return;
    }
    // A look at the file before every chunk (two stat calls; its first and last chunk too
    // after a wait for the network): a file rewritten under the mapping would otherwise
    // get its new bytes mixed into the old ones.
    switch (checkFile(outageFailures_ > 0)) {
    case FileCheck::Same: break;
    case FileCheck::Changed: failFileChanged(); return;
    case FileCheck::Gone: onError(kOpenFailed); return;
    }
    size_t length = static_cast<size_t>(std::min<int64_t>(total - offset, chunkBytes_));
    MappedView view = mapping_.map(offset, length);
    if (!view.valid()) {
        onError(kOpenFailed);
        return;
    }
    switch (sendChunk(view)) {
    case ChunkOutcome::Accepted:
    case ChunkOutcome::Moved:
        endOutage();
        break;
    case ChunkOutcome::Outage:
        scheduleRetry();
        return;
    case ChunkOutcome::Refused:
        onError(kUploadFailed);
        return;
    case ChunkOutcome::Unreachable:
        onError(UploadFailureText(kPlatformNoConnection).c_str());
        return;
    }
    view = MappedView();
    if (uploadedSize() >= total) onComplete();
}

UploadTask::ChunkOutcome UploadTask::sendChunk(const MappedView& view) {
    const int64_t offset = uploadedSize();
    const int64_t end = offset + static_cast<int64_t>(view.size());
    const std::string checksum = checksum_.encodeBytes(view.data(), view.size());
    bool answered = false;
    for (int attempt = 0; attempt < kChunkTries; ++attempt) {
        std::string url =
            ChunkUrl(uploadUrl(), uploadId(), view.size(), offset, fileSize(), checksum);
        std::string response;
        PostStatus post;
        if (freshSentBytes_ >= 0) freshSentBytes_ = std::max(freshSentBytes_, end);
        const bool completed = connection_.post(url, view.data(), view.size(), response, &post);
        // The network's fault, not the chunk's: the next try waits.
        if (post.transient) return ChunkOutcome::Outage;
        if (!completed) continue;
        answered = true;
        if (!IsChunkAccepted(response)) {
            switch (followPlatform(offset)) {
            case FollowOutcome::Moved: return ChunkOutcome::Moved;
            case FollowOutcome::Outage: return ChunkOutcome::Outage;
            case FollowOutcome::Stayed: continue;
            }
        }
        int64_t uploaded;
        {
            std::lock_guard lock(stateMutex_);
            uploadedBytes_ = end;
            uploaded = uploadedBytes_;
        }
        movesWithoutProgress_ = 0;
        publishProgress(uploaded);
        // Under load the written file trails the platform by up to ten megabytes (the
        // writer keeps only the newest state). That costs nothing: a start or resume asks
        // the platform where it stands. Where the platform cannot be asked (its application
        // fails at a resume), the task goes on from this record.
        saveTaskFileSoon();
        return ChunkOutcome::Accepted;
    }
    LogWarning("net", "chunk at %lld of %s not accepted in %d tries",
               static_cast<long long>(offset), filePath_.c_str(), kChunkTries);
    return answered ? ChunkOutcome::Refused : ChunkOutcome::Unreachable;
}

UploadTask::FollowOutcome UploadTask::followPlatform(int64_t ourOffset) {
    if (movesWithoutProgress_ >= kChunkTries) return FollowOutcome::Stayed;
    int code = applyForSlot();
    if (code != kPlatformSuccess) {
        LogWarning("net", "asking where the upload of %s stands failed: %d", filePath_.c_str(),
                   code);
        return IsOutage(code) ? FollowOutcome::Outage : FollowOutcome::Stayed;
    }
    int64_t theirs = uploadedSize();
    if (theirs == ourOffset) return FollowOutcome::Stayed;
    ++movesWithoutProgress_;
    LogInfo("net", "upload of %s continues at %lld where the platform stands (not %lld)",
            filePath_.c_str(), static_cast<long long>(theirs), static_cast<long long>(ourOffset));
    publishProgress(theirs);
    saveTaskFileSoon();
    return FollowOutcome::Moved;
}

void UploadTask::scheduleRetry() {
    const auto now = std::chrono::steady_clock::now();
    if (outageFailures_ == 0) {
        outageBegan_ = now;
        schedule_ = RetrySchedule(UploadRetryUnit(), std::random_device{}());
    }
    ++outageFailures_;
    auto wait = schedule_.nextWait(
        outageFailures_,
        std::chrono::duration_cast<std::chrono::milliseconds>(now - outageBegan_));
    if (!wait) {
        LogWarning("net", "upload of %s gives up: the platform stayed out of reach (%d tries)",
                   filePath_.c_str(), outageFailures_);
        onError(UploadFailureText(kPlatformNoConnection).c_str());
        return;
    }
    retryAt_ = now + *wait;
    const int attempt = outageFailures_;
    {
        std::lock_guard lock(retryMutex_);
        publicRetry_ = RetryWait{attempt, *retryAt_};
    }
    LogInfo("net", "upload of %s tries again in %lld ms (try %d)", filePath_.c_str(),
            static_cast<long long>(wait->count()), attempt);
    const int64_t waitMs = wait->count();
    notifyRetry([&](UploadRetryListener* listener) { listener->onRetryWaiting(attempt, waitMs); });
}

bool UploadTask::waitForRetry() {
    std::unique_lock lock(waitMutex_);
    // Spurious wake-ups go back to waiting: only the time, a pause or a stop end the wait.
    waitCondition_.wait_until(lock, *retryAt_, [this] { return interrupted_; });
    if (interrupted_) return false;
    retryAt_.reset();
    return true;
}

void UploadTask::endOutage() {
    retryAt_.reset();
    if (outageFailures_ == 0) return;
    outageFailures_ = 0;
    {
        std::lock_guard lock(retryMutex_);
        publicRetry_.reset();
    }
    notifyRetry([](UploadRetryListener* listener) { listener->onRetryEnded(); });
}

bool UploadTask::interrupted() {
    std::lock_guard lock(waitMutex_);
    return interrupted_;
}

void UploadTask::setInterrupted(bool interrupted) {
    std::lock_guard lock(waitMutex_);
    interrupted_ = interrupted;
    if (interrupted) waitCondition_.notify_all();
}

template <class Call>
void UploadTask::notifyRetry(Call call) {
    std::lock_guard lock(retryListenersMutex_);
    for (UploadRetryListener* listener : retryListeners_) call(listener);
}

void UploadTask::pause() {
    setInterrupted(true);
    AsynTask<long long>::pause();
}

void UploadTask::resume() {
    setInterrupted(false);
    AsynTask<long long>::resume();
}

void UploadTask::cancel() {
    setInterrupted(true);
    AsynTask<long long>::cancel();
}

bool UploadTask::needsFreshUpload() const {
    std::lock_guard lock(stateMutex_);
    return fileChanged_;
}

bool UploadTask::startAfresh() {
    const int current = status();
    if (current == kTaskRunning || current == kTaskPaused) return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(filePath_, error);
    {
        std::lock_guard lock(stateMutex_);
        LogInfo("net", "%s is uploaded afresh; upload %d is left as it stands",
                filePath_.c_str(), uploadId_);
        uploadId_ = 0;
        uploadUrl_.clear();
        uploadedBytes_ = 0;
        identity_ = FileIdentity();
        identity_.sizeBytes = error ? 0 : static_cast<int64_t>(size);
        fileChanged_ = false;
        // No Looper runs now, and execute starts the next one after this write.
        freshSentBytes_ = 0;
    }
    saveTaskFile();
    execute(1);
    return true;
}

void UploadTask::discard(std::function<void()> stopped) {
    {
        std::lock_guard lock(stateMutex_);
        stopped_ = std::move(stopped);
    }
    std::lock_guard lock(fileMutex_);
    discarded_ = true;
    std::error_code ignored;
    std::filesystem::remove(taskFilePath_, ignored);
}

int UploadTask::uploadId() const {
    std::lock_guard lock(stateMutex_);
    return uploadId_;
}

std::string UploadTask::uploadUrl() const {
    std::lock_guard lock(stateMutex_);
    return uploadUrl_;
}

int64_t UploadTask::fileSize() const {
    std::lock_guard lock(stateMutex_);
    return identity_.sizeBytes;
}

int64_t UploadTask::uploadedSize() const {
    std::lock_guard lock(stateMutex_);
    return uploadedBytes_;
}

FileIdentity UploadTask::fileIdentity() const {
    std::lock_guard lock(stateMutex_);
    return identity_;
}

std::optional<UploadTask::RetryWait> UploadTask::retryWait() const {
    std::lock_guard lock(retryMutex_);
    return publicRetry_;
}

void UploadTask::addRetryListener(UploadRetryListener* listener) {
    std::lock_guard lock(retryListenersMutex_);
    if (std::find(retryListeners_.begin(), retryListeners_.end(), listener) ==
        retryListeners_.end())
        retryListeners_.push_back(listener);
}

void UploadTask::removeRetryListener(UploadRetryListener* listener) {
    std::lock_guard lock(retryListenersMutex_);
    std::erase(retryListeners_, listener);
}
