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
    std::error_code error;
    auto written = std::filesystem::last_write_time(path, error);
    if (error) return 0;
    auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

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
      checksum_(new Md5Crypt, true) {
    load();
}

UploadTask::~UploadTask() { stopLooperAndWait(); }

void UploadTask::load() {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, taskFilePath_);
    int status = kTaskNotStarted;
    if (root) {
        XmlReadInt(uploadId_, root, "UploadID");
        XmlReadInt64(fileSizeBytes_, root, "FileSize");
        XmlReadString(uploadUrl_, root, "UploadUrl");
        XmlReadInt64(uploadedBytes_, root, "UploadedSize");
        XmlReadInt(status, root, "Status");
    }
    // A task that was sending when the program ended waits for the user to resume it.
    if (status == kTaskRunning) status = kTaskPaused;
    if (status < kTaskNotStarted || status > kTaskFailed) status = kTaskNotStarted;
    if (fileSizeBytes_ != 0 && fileSizeBytes_ == uploadedBytes_) status = kTaskCompleted;
    restoreStatus(status);
    if (fileSizeBytes_ == 0) {
        std::error_code error;
        auto size = std::filesystem::file_size(filePath_, error);
        if (!error) fileSizeBytes_ = static_cast<int64_t>(size);
        saveTaskFile();
    }
}

std::string UploadTask::taskFileText() const {
    XmlFileWriter writer(taskFilePath_);
    tinyxml2::XMLElement* root = writer.addRoot("TaskInfo");
    std::lock_guard lock(stateMutex_);
    XmlWriteInt(root, "UploadID", uploadId_);
    XmlWriteString(root, "UploadUrl", uploadUrl_);
    XmlWriteInt64(root, "FileSize", fileSizeBytes_);
    XmlWriteInt64(root, "UploadedSize", uploadedBytes_);
    XmlWriteInt(root, "Status", status());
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
    int64_t expected = fileSize();
    if (!mapping_.open(filePath_)) return false;
    if (mapping_.size() != expected) {
        LogWarning("net", "%s changed size since its upload began", filePath_.c_str());
        closeMapping();
        return false;
    }
    chunkBytes_ = MappedFile::granularity();
    return true;
}

void UploadTask::closeMapping() { mapping_.close(); }

void UploadTask::stopSending() {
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
    // 64-bit: lessons over 2 GiB resume beyond INT_MAX. Trusted only within the file.
    int64_t resumeAt = JsonInteger(data.get("upsize", Json::Value()));
    uploadedBytes_ = std::clamp<int64_t>(resumeAt, 0, fileSizeBytes_);
    const Json::Value& url = data.get("upurl", Json::Value());
    uploadUrl_ = url.isString() ? url.asString() : std::string();
    return kPlatformSuccess;
}

void UploadTask::prepareSending() {
    movesWithoutProgress_ = 0;
    const bool applied = uploadId() != 0;
    const int64_t ours = uploadedSize();
    int code = applyForSlot();
    if (code != kPlatformSuccess) {
        LogWarning("net", "upload application for %s refused: %d", filePath_.c_str(), code);
        // A task that applied before still has a place to send to; its first chunk will
        // tell whether the platform agrees.
        if (!applied) {
            onError(UploadFailureText(code).c_str());
            return;
        }
    }
    if (!openMapping()) {
        onError(kOpenFailed);
        return;
    }
    int64_t theirs = uploadedSize();
    if (theirs != ours) publishProgress(theirs);
    saveTaskFile();
}

void UploadTask::onStart() {
    AsynTask<long long>::onStart();
    prepareSending();
}

void UploadTask::onPause() {
    stopSending();
    AsynTask<long long>::onPause();
    saveTaskFile();
}

void UploadTask::onResume() {
    // A task restored from its file (or never run) is resumed without a Looper and its
    // status was not touched by the resume: from here on it runs.
    restoreStatus(kTaskRunning);
    AsynTask<long long>::onResume();
    prepareSending();
}

void UploadTask::onError(const char* message) {
    stopSending();
    // The failed task's file holds its last accepted chunk before anyone hears of it.
    fileWriter_.flush();
    AsynTask<long long>::onError(message);
}

void UploadTask::onStop() {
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
    stopSending();
    AsynTask<long long>::onComplete();
    saveTaskFile();
}

void UploadTask::step() {
    // Between a failure or completion and the end of the loop no chunk may go out.
    if (status() != kTaskRunning || !mapping_.isOpen()) return;
    int64_t offset = uploadedSize();
    int64_t total = fileSize();
    if (offset >= total) {
        onComplete();
        return;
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
        break;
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
    const std::string checksum = checksum_.encodeBytes(view.data(), view.size());
    bool answered = false;
    for (int attempt = 0; attempt < kChunkTries; ++attempt) {
        std::string url =
            ChunkUrl(uploadUrl(), uploadId(), view.size(), offset, fileSize(), checksum);
        std::string response;
        if (!connection_.post(url, view.data(), view.size(), response)) continue;
        answered = true;
        if (!IsChunkAccepted(response)) {
            if (followPlatform(offset)) return ChunkOutcome::Moved;
            continue;
        }
        int64_t uploaded;
        {
            std::lock_guard lock(stateMutex_);
            uploadedBytes_ = offset + static_cast<int64_t>(view.size());
            uploaded = uploadedBytes_;
        }
        movesWithoutProgress_ = 0;
        publishProgress(uploaded);
        saveTaskFileSoon();
        return ChunkOutcome::Accepted;
    }
    LogWarning("net", "chunk at %lld of %s not accepted in %d tries",
               static_cast<long long>(offset), filePath_.c_str(), kChunkTries);
    return answered ? ChunkOutcome::Refused : ChunkOutcome::Unreachable;
}

bool UploadTask::followPlatform(int64_t ourOffset) {
    if (movesWithoutProgress_ >= kChunkTries) return false;
    int code = applyForSlot();
    if (code != kPlatformSuccess) {
        LogWarning("net", "asking where the upload of %s stands failed: %d", filePath_.c_str(),
                   code);
        return false;
    }
    int64_t theirs = uploadedSize();
    if (theirs == ourOffset) return false;
    ++movesWithoutProgress_;
    LogInfo("net", "upload of %s continues at %lld where the platform stands (not %lld)",
            filePath_.c_str(), static_cast<long long>(theirs), static_cast<long long>(ourOffset));
    publishProgress(theirs);
    saveTaskFileSoon();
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
    return fileSizeBytes_;
}

int64_t UploadTask::uploadedSize() const {
    std::lock_guard lock(stateMutex_);
    return uploadedBytes_;
}
