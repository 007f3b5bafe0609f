#include "tests/net/server/PlatformServer.h"

#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Base64 and MD5 are done here with libcrypto directly, not with the program's own
// transforms, so that the tests compare two independent implementations.
namespace {

// The buffer holds 4 characters per 3-byte group, rounded up, plus one for the NUL that
// EVP_EncodeBlock appends; for 5 bytes it is 4*2+1=9, n is 8, and the resize drops the NUL.
std::string EncodeBase64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

// EVP_DecodeBlock counts the zero bytes it decodes from '=' padding, so the trailing '=' signs are
// subtracted: "QUI=" gives n=3, padding 1, and 2 bytes. A length that is not a multiple of 4 is
// refused before decoding.
bool DecodeBase64(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    bytes.assign(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    bytes.resize(static_cast<size_t>(n) - padding);
    return true;
}

// Lower-case hex of the MD5 digest (32 characters), compared with a chunk's "token" parameter.
std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 15]);
    }
    return hex;
}

// An empty indentation makes the writer emit one compact line instead of its default tab-indented
// layout.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Error answers leave "data" out, because a null data value is never stored.
Json::Value Answer(int code, const Json::Value& data = Json::Value()) {
    Json::Value answer(Json::objectValue);
    answer["code"] = code;
    if (!data.isNull()) answer["data"] = data;
    return answer;
}

// Splits what follows the first '?' on '&'. A pair without '=' is skipped, emplace keeps the first
// value of a repeated name, and nothing is percent-decoded.
std::map<std::string, std::string> QueryOf(const std::string& target) {
    std::map<std::string, std::string> query;
    size_t mark = target.find('?');
    if (mark == std::string::npos) return query;
    std::stringstream pairs(target.substr(mark + 1));
    std::string pair;
    while (std::getline(pairs, pair, '&')) {
        size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        query.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return query;
}

// Returns -1 for empty, non-numeric, out-of-range or partly numeric text: for "12x", stoll uses 2
// of 3 characters, so the result is -1. The handlers therefore read a missing parameter as -1.
int64_t ToInt64(const std::string& text) {
    try {
        size_t used = 0;
        long long value = std::stoll(text, &used);
        return used == text.size() ? value : -1;
    } catch (...) {
        return -1;
    }
}

}  // namespace

// port_ must be set before endpoint() is called, because apiPath_ is derived from it. The busy
// wait makes a request sent right after construction reach a running server.
PlatformServer::PlatformServer(std::string storageDir) : storageDir_(std::move(storageDir)) {
    std::filesystem::create_directories(storageDir_);
    server_ = makeServer();
    port_ = server_->bind_to_any_port("127.0.0.1");
    apiPath_ = endpoint();
    httplib::Server* server = server_.get();
    thread_ = std::thread([server] { server->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The handlers capture this, so a server rebuilt after an outage shares the same accounts, tokens
// and uploads.
std::unique_ptr<httplib::Server> PlatformServer::makeServer() {
    auto server = std::make_unique<httplib::Server>();
    auto collect = [](const httplib::ContentReader& reader) {
        std::string body;
        reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        return body;
    };
    // Bodies are read through content readers: the library would otherwise parse a
    // form-encoded body (curl's default type) and refuse chunks larger than 8 KiB.
    server->Post("/Api/index.php", [this, collect](const httplib::Request& request,
                                                   httplib::Response& response,
                                                   const httplib::ContentReader& reader) {
        // The body is read before the outage check, so even a request answered with the outage
        // page has its body fully consumed.
        std::string body = collect(reader);
        if (!answerOutage(response)) handleApi(request, body, response);
    });
    server->Post("/Upload/chunk.php", [this, collect](const httplib::Request& request,
                                                      httplib::Response& response,
                                                      const httplib::ContentReader& reader) {
        std::string body = collect(reader);
        if (!answerOutage(response)) handleChunk(request, body, response);
    });
    // Only counts bytes; it stores nothing, records nothing and ignores outages.
    server->Post("/raw", [this](const httplib::Request&, httplib::Response& response,
                                const httplib::ContentReader& reader) {
        int64_t bytes = 0;
        reader([&bytes](const char*, size_t length) {
            bytes += static_cast<int64_t>(length);
            return true;
        });
        std::lock_guard lock(mutex_);
        rawBytes_ += bytes;
        response.set_content("{\"status\":true}", "application/json");
    });
    // Settings of a usual production web server: answers leave at once instead of waiting
    // for the client's delayed acknowledgement, and a kept-alive connection serves many
    // requests (the library's default closes it after five).
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(1000);
    return server;
}

// The outage thread is joined first because it assigns server_ and thread_; stopping before that
// join could stop a retired server and leave the new one listening.
PlatformServer::~PlatformServer() {
    if (outageThread_.joinable()) outageThread_.join();
    server_->stop();
    thread_.join();
    for (std::thread& thread : retiredThreads_) thread.join();
}

// outageStatus_ stays set after the period; answerOutage compares the clock, and a status of 0
// switches outages off.
void PlatformServer::answerStatusFor(int httpStatus, int durationMs) {
    std::lock_guard lock(mutex_);
    outageStatus_ = httpStatus;
    outageEnds_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
}

int PlatformServer::outageAnswers() const {
    std::lock_guard lock(mutex_);
    return outageAnswers_;
}

// Holding mutex_ here keeps the status, the end time and the counter consistent with a concurrent
// answerStatusFor.
bool PlatformServer::answerOutage(httplib::Response& response) {
    std::lock_guard lock(mutex_);
    if (outageStatus_ == 0 || std::chrono::steady_clock::now() >= outageEnds_) return false;
    ++outageAnswers_;
    response.status = outageStatus_;
    response.set_content("<html><body>Service unavailable</body></html>", "text/html");
    return true;
}

// A previous outage thread is joined first so that two helpers never assign server_ at the same
// time. Until the helper finishes, server_ and thread_ are empty.
void PlatformServer::refuseConnectionsFor(int durationMs) {
    if (outageThread_.joinable()) outageThread_.join();
    // Closes the listening socket at once; the old server's threads end with their
    // connections, and no request on them is served any more.
    server_->stop();
    retired_.push_back(std::move(server_));
    retiredThreads_.push_back(std::move(thread_));
    outageThread_ = std::thread([this, durationMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
        // The new server is built and bound on the helper thread, retrying every 10 ms until the
        // bind succeeds, and only then replaces server_.
        auto server = makeServer();
        // The library binds with SO_REUSEPORT: the port is free again at once.
        while (!server->bind_to_port("127.0.0.1", port_))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        httplib::Server* listening = server.get();
        server_ = std::move(server);
        thread_ = std::thread([listening] { listening->listen_after_bind(); });
        while (!listening->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

std::string PlatformServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string PlatformServer::endpoint() const { return baseUrl() + "/Api/index.php"; }

// Duplicate names are kept; login uses the first account with the name.
void PlatformServer::addAccount(const std::string& name, const std::string& password,
                                int userId, const std::string& displayName) {
    std::lock_guard lock(mutex_);
    accounts_.push_back({name, password, displayName, userId});
}

void PlatformServer::setApiPath(const std::string& apiPath) {
    std::lock_guard lock(mutex_);
    apiPath_ = apiPath;
}

// issuedTokens_ is not reset, so tokens issued afterwards never equal an expired one. currentToken
// returns empty until the next login.
void PlatformServer::expireTokens() {
    std::lock_guard lock(mutex_);
    validTokens_.clear();
}

// The counter is spent only by non-login API requests, including ones with an unknown func.
void PlatformServer::answerTokenInvalid(int times) {
    std::lock_guard lock(mutex_);
    tokenInvalidAnswers_ = times;
}

// Queued answers are sent first-in first-out, one per API request and login included, without
// Base64.
void PlatformServer::answerRaw(const std::string& body) {
    std::lock_guard lock(mutex_);
    rawAnswers_.push_back(body);
}

// One offset at a time: a new call replaces the offset and the count.
void PlatformServer::refuseChunkAt(int64_t offset, int times) {
    std::lock_guard lock(mutex_);
    refusedOffset_ = offset;
    refusals_ = times;
}

// One-shot: handleChunk resets the offset to -1 when it uses it.
void PlatformServer::loseChunkAnswerAt(int64_t offset) {
    std::lock_guard lock(mutex_);
    lostAnswerOffset_ = offset;
}

void PlatformServer::setChunkOffsets(ChunkOffsets offsets) {
    std::lock_guard lock(mutex_);
    chunkOffsets_ = offsets;
}

void PlatformServer::setChunkDelayMs(int delayMs) {
    std::lock_guard lock(mutex_);
    chunkDelayMs_ = delayMs;
}

void PlatformServer::setApiDelayMs(int delayMs) {
    std::lock_guard lock(mutex_);
    apiDelayMs_ = delayMs;
}

// Date -1 lets uploadFor match this upload whatever date the application names. If an upload of
// the same path and size already exists, its stored count is overwritten. The file stays empty, so
// storedFile can be shorter than the announced "upsize".
int PlatformServer::presetUpload(const std::string& filePath, int64_t size, int64_t storedBytes) {
    std::lock_guard lock(mutex_);
    Upload& upload = uploadFor(filePath, size, -1);
    upload.stored = storedBytes;
    return upload.id;
}

void PlatformServer::Delay(int delayMs) {
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

std::vector<PlatformServer::ApiRequest> PlatformServer::apiRequests() const {
    std::lock_guard lock(mutex_);
    return apiRequests_;
}

std::vector<PlatformServer::ChunkRequest> PlatformServer::chunkRequests() const {
    std::lock_guard lock(mutex_);
    return chunkRequests_;
}

int PlatformServer::loginCount() const {
    std::lock_guard lock(mutex_);
    return loginCount_;
}

std::string PlatformServer::currentToken() const {
    std::lock_guard lock(mutex_);
    // Returns the newest token issued since the last expireTokens.
    return validTokens_.empty() ? std::string() : validTokens_.back();
}

// Upload 501 is stored as storageDir/upload501.bin.
std::string PlatformServer::storedFilePath(int uploadId) const {
    return storageDir_ + "/upload" + std::to_string(uploadId) + ".bin";
}

// Returns an empty string when the file does not exist.
std::string PlatformServer::storedFile(int uploadId) const {
    std::ifstream in(storedFilePath(uploadId), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t PlatformServer::rawBytesReceived() const {
    std::lock_guard lock(mutex_);
    return rawBytes_;
}

bool PlatformServer::tokenValid(const std::string& token) const {
    return std::find(validTokens_.begin(), validTokens_.end(), token) != validTokens_.end();
}

// The delay is read under the lock but slept outside it, so a slow answer does not hold up other
// requests.
void PlatformServer::handleApi(const httplib::Request& request, const std::string& body,
                               httplib::Response& response) {
    int delayMs;
    {
        std::lock_guard lock(mutex_);
        delayMs = apiDelayMs_;
    }
    Delay(delayMs);
    ApiRequest record;
    record.target = request.target;
    record.body = body;
    DecodeBase64(body, record.text);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(record.text.data(), record.text.data() + record.text.size(), &record.json,
                       nullptr))
        record.json = Json::Value();

    std::lock_guard lock(mutex_);
    // Recorded before the queued raw answer is consulted, so raw-answered requests appear in
    // apiRequests too.
    apiRequests_.push_back(record);
    if (!rawAnswers_.empty()) {
        response.set_content(rawAnswers_.front(), "text/plain");
        rawAnswers_.erase(rawAnswers_.begin());
        return;
    }
    Json::Value answer;
    const Json::Value& json = record.json;
    // A missing or non-string func becomes "", which falls through to 1000 unless a forced 1006 is
    // pending.
    std::string func = json.isObject() && json["func"].isString() ? json["func"].asString() : "";
    const Json::Value data = json.isObject() ? json["data"] : Json::Value();
    // Login comes before the forced-1006 check, so logins never use up answerTokenInvalid's count.
    if (func == "login") {
        answer = login(data);
    } else if (tokenInvalidAnswers_ > 0) {
        --tokenInvalidAnswers_;
        answer = Answer(1006);
    } else if (func == "applyAddFileResource") {
        answer = apply(data);
    } else {
        answer = Answer(1000);
    }
    response.set_content(EncodeBase64(Compact(answer)), "text/plain");
}

// Every attempt is counted, malformed ones included. "type" must be an int but its value is not
// checked.
Json::Value PlatformServer::login(const Json::Value& data) {
    ++loginCount_;
    if (!data.isObject() || !data["name"].isString() || !data["pwd"].isString() ||
        !data["type"].isInt())
        return Answer(1001);
    auto account = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) {
        return a.name == data["name"].asString();
    });
    if (account == accounts_.end()) return Answer(2056);
    if (account->password != data["pwd"].asString()) return Answer(2025);
    // Tokens are numbered from 1, as "token-1", "token-2"; older tokens stay valid until
    // expireTokens.
    std::string token = "token-" + std::to_string(++issuedTokens_);
    validTokens_.push_back(token);
    Json::Value user(Json::objectValue);
    user["api_path"] = apiPath_;
    user["user_id"] = std::to_string(account->userId);  // the platform sends ids as text
    user["token"] = token;
    user["name"] = account->displayName;
    Json::Value list(Json::arrayValue);
    list.append(user);
    return Answer(100000, list);
}

// The token is checked before the fields, so a malformed request with a bad token gets 1006, not
// 1001.
Json::Value PlatformServer::apply(const Json::Value& data) {
    if (!data.isObject() || !data["token"].isString() || !tokenValid(data["token"].asString()))
        return Answer(1006);
    if (!data["file_name"].isString() || !data["file_path"].isString() ||
        !data["file_size"].isIntegral() || !data["file_date"].isIntegral())
        return Answer(1001);
    const Upload& upload = uploadFor(data["file_path"].asString(), data["file_size"].asInt64(),
                                     data["file_date"].asInt64());
    Json::Value answer(Json::objectValue);
    answer["id"] = upload.id;
    answer["upsize"] = std::to_string(upload.stored);  // a string of digits, as the platform may
    answer["upurl"] = baseUrl() + "/Upload/chunk.php?act=upload";
    return Answer(100000, answer);
}

// An upload matches on path and size, and on date unless it was preset. Ids start at 501 and are
// never reused: the first is 501, the second 502. The returned reference lasts only until the next
// upload is added, so callers use it under mutex_ at once.
PlatformServer::Upload& PlatformServer::uploadFor(const std::string& filePath, int64_t size,
                                                  int64_t date) {
    auto upload = std::find_if(uploads_.begin(), uploads_.end(), [&](const Upload& u) {
        return u.filePath == filePath && u.size == size && (u.date == -1 || u.date == date);
    });
    if (upload != uploads_.end()) return *upload;
    Upload created;
    created.id = static_cast<int>(uploads_.size()) + 501;
    created.filePath = filePath;
    created.size = size;
    created.date = date;
    // Creating the empty file here lets handleChunk open it for in-place writing, which needs an
    // existing file.
    std::ofstream(storedFilePath(created.id), std::ios::binary | std::ios::trunc);
    uploads_.push_back(created);
    return uploads_.back();
}

void PlatformServer::handleChunk(const httplib::Request& request, const std::string& body,
                                 httplib::Response& response) {
    std::map<std::string, std::string> query = QueryOf(request.target);
    ChunkRequest record;
    // With a '?', this is the text after it; without one, find returns npos, npos+1 wraps to 0,
    // and the whole target is kept.
    record.query = request.target.substr(std::min(request.target.size(), request.target.find('?') + 1));
    // A missing id reads as "" and so as -1, which matches no upload.
    record.id = static_cast<int>(ToInt64(query["id"]));
    record.len = query["len"];
    record.offset = ToInt64(query["offset"]);
    record.size = ToInt64(query["size"]);
    record.md5 = query["token"];
    record.bodyBytes = body.size();
    record.clientPort = request.remote_port;

    int delayMs;
    {
        std::lock_guard lock(mutex_);
        delayMs = chunkDelayMs_;
    }
    Delay(delayMs);

    std::lock_guard lock(mutex_);
    auto upload = std::find_if(uploads_.begin(), uploads_.end(),
                               [&](const Upload& u) { return u.id == record.id; });
    // len must be decimal digits followed by 'l' that equal the body size, such as "65536l" for
    // 65536 bytes; "l" alone fails the length test.
    bool lengthOk = record.len.size() > 1 && record.len.back() == 'l' &&
                    ToInt64(record.len.substr(0, record.len.size() - 1)) ==
                        static_cast<int64_t>(body.size());
    // A gap is always refused; a repeat of stored bytes only where the platform takes them.
    bool offsetOk = upload != uploads_.end() && record.offset >= 0 &&
                    (chunkOffsets_ == ChunkOffsets::Expected ? record.offset == upload->stored
                                                             : record.offset <= upload->stored);
    // upload is dereferenced only when offsetOk is true, because && stops early. The chunk must
    // name the upload's total size, must not run past its end, and must carry the body's MD5.
    record.accepted = offsetOk && lengthOk && record.size == upload->size &&
                      record.offset + static_cast<int64_t>(body.size()) <= upload->size &&
                      record.md5 == Md5Hex(body);
    // Only otherwise acceptable chunks use up a refusal; a chunk that fails the checks leaves the
    // count as it was.
    if (record.accepted && record.offset == refusedOffset_ && refusals_ > 0) {
        --refusals_;
        record.accepted = false;
    }
    if (record.accepted) {
        // A repeated chunk is written over its own bytes and never shortens what is stored:
        // a late repeat (from a killed client's last request) must not undo later chunks.
        std::fstream out(storedFilePath(upload->id), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(record.offset);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        // With 196608 stored, a late repeat of 65536 bytes at 65536 leaves stored at max(196608,
        // 131072) = 196608.
        upload->stored =
            std::max(upload->stored, record.offset + static_cast<int64_t>(body.size()));
        // The bytes are already written and stored has advanced, so under Expected a resend at the
        // same offset is refused, while UpToStored accepts it as a repeat.
        if (record.offset == lostAnswerOffset_) {
            lostAnswerOffset_ = -1;
            record.accepted = false;  // stored, but the client hears a refusal
        }
    }
    // Recorded after every override, so accepted matches what the client was told.
    chunkRequests_.push_back(record);
    response.set_content(record.accepted ? "{\"status\":true}" : "{\"status\":false}",
                         "application/json");
}
