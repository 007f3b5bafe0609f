#pragma once
// A small course platform on 127.0.0.1 for the network tests and the upload benchmark. It
// speaks the platform's formats: Base64 JSON requests at "/Api/index.php" (login,
// applyAddFileResource), plain JSON chunk answers at "/Upload/chunk.php", and a
// "/raw" endpoint that swallows any body (for comparing with a one-request POST).
// Every request is recorded; chunk bodies are written to files under a folder.
//
// Platforms differ in which chunk offsets they take: some accept a repeat of chunks they
// already stored (a resend after a crash), others only the offset they expect next. The
// server does either (ChunkOffsets), so that the client is tested against both.
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

class PlatformServer {
public:
    enum class ChunkOffsets {
        UpToStored,  // any offset up to the bytes stored: repeats are written again
        Expected,    // only the offset right after the stored bytes
    };
    struct ApiRequest {
        std::string target;  // path and query
        std::string body;    // as received (Base64)
        std::string text;  // decoded request text
        Json::Value json;  // parsed; null when the text is not JSON
    };
    struct ChunkRequest {
        std::string query;  // the raw query string
        int id = 0;
        std::string len;    // as sent, e.g. "65536l"
        int64_t offset = 0;
        int64_t size = 0;
        std::string md5;    // the "token" parameter
        size_t bodyBytes = 0;
        bool accepted = false;  // what the client was told
        int clientPort = 0;  // tells the connections apart
    };

    // Starts listening on a free port; chunks are stored under storageDir.
    explicit PlatformServer(std::string storageDir);
    ~PlatformServer();

    std::string endpoint() const;   // http://127.0.0.1:PORT/Api/index.php
    std::string baseUrl() const;    // http://127.0.0.1:PORT

    // Login accounts: wrong name → 2056, wrong password → 2025.
    void addAccount(const std::string& name, const std::string& password, int userId,
                    const std::string& displayName);
    // The endpoint named in login answers ("api_path"); the server's own by default.
    void setApiPath(const std::string& apiPath);
    // Every token issued so far becomes invalid (requests carrying one get 1006).
    void expireTokens();
    // The next `times` requests other than login get 1006 whatever their token.
    void answerTokenInvalid(int times);
    // The next API request gets exactly these bytes as its answer.
    void answerRaw(const std::string& body);
    // The next `times` chunks sent at this offset are answered {"status":false} and not stored.
    void refuseChunkAt(int64_t offset, int times);
    // The next chunk at this offset is stored but answered {"status":false}, as when the
    // platform's acknowledgement is lost on the way.
    void loseChunkAnswerAt(int64_t offset);
    void setChunkOffsets(ChunkOffsets offsets);
    // Each chunk answer waits this long (to catch an upload in the middle, or to stand for
    // the round trip to a distant platform).
    void setChunkDelayMs(int delayMs);
    // Each API answer (login, application) waits this long.
    void setApiDelayMs(int delayMs);
    // The platform already holds `storedBytes` of the file at filePath (of `size` bytes, of
    // any date): its application answers with that "upsize". Nothing is written to the
    // stored file. Returns the upload's id.
    int presetUpload(const std::string& filePath, int64_t size, int64_t storedBytes);

    // Outages, from now for durationMs. Every request (API and chunk) is answered with this
    // HTTP status and a page of text, as by a web server in trouble; each is counted.
    void answerStatusFor(int httpStatus, int durationMs);
    // The server stops listening and closes its kept connections (a request on one gets no
    // answer), then listens again on the same port. Returns at once.
    void refuseConnectionsFor(int durationMs);
    // Requests answered with the outage's status so far.
    int outageAnswers() const;

    std::vector<ApiRequest> apiRequests() const;
    std::vector<ChunkRequest> chunkRequests() const;
    int loginCount() const;
    std::string currentToken() const;
    // The bytes stored for an upload id.
    std::string storedFile(int uploadId) const;
    std::string storedFilePath(int uploadId) const;
    int64_t rawBytesReceived() const;

private:
    // The platform tells uploads apart by what the application names: the file's path,
    // size and date. A new file under an old name gets an upload of its own.
    struct Upload {
        int id = 0;
        std::string filePath;
        int64_t size = 0;
        int64_t date = -1;  // -1: any (a preset upload)
        int64_t stored = 0;
    };

    std::unique_ptr<httplib::Server> makeServer();
    // Answers with the outage's status when one is on; true then.
    bool answerOutage(httplib::Response& response);

    void handleApi(const httplib::Request& request, const std::string& body,
                   httplib::Response& response);
    void handleChunk(const httplib::Request& request, const std::string& body,
                     httplib::Response& response);
    Json::Value login(const Json::Value& data);
    Json::Value apply(const Json::Value& data);
    bool tokenValid(const std::string& token) const;
    // The upload for the file, created (with an empty stored file) when there is none.
    Upload& uploadFor(const std::string& filePath, int64_t size, int64_t date);
    static void Delay(int delayMs);

    std::string storageDir_;
    int port_ = 0;
    // The listening server and its thread; servers stopped by an outage wait in retired_
    // until the end (their threads may still be closing connections).
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::vector<std::unique_ptr<httplib::Server>> retired_;
    std::vector<std::thread> retiredThreads_;
    std::thread outageThread_;  // brings the server back after refuseConnectionsFor

    mutable std::mutex mutex_;  // protects everything below
    struct Account {
        std::string name, password, displayName;
        int userId = 0;
    };
    std::vector<Account> accounts_;
    std::string apiPath_;
    std::vector<std::string> validTokens_;
    int issuedTokens_ = 0;
    int tokenInvalidAnswers_ = 0;
    std::vector<std::string> rawAnswers_;
    int64_t refusedOffset_ = -1;
    int refusals_ = 0;
    int64_t lostAnswerOffset_ = -1;
    ChunkOffsets chunkOffsets_ = ChunkOffsets::UpToStored;
    int chunkDelayMs_ = 0;
    int apiDelayMs_ = 0;
    std::vector<ApiRequest> apiRequests_;
    std::vector<ChunkRequest> chunkRequests_;
    std::vector<Upload> uploads_;
    int loginCount_ = 0;
    int64_t rawBytes_ = 0;
    int outageStatus_ = 0;
    std::chrono::steady_clock::time_point outageEnds_;
    int outageAnswers_ = 0;
};
