#pragma once
// HTTP POSTs with the platform's transfer settings (10-second total time-out per request, TCP
// keep-alive, certificate checks as the build chose) over one libcurl easy handle, so that
// consecutive requests to the same host reuse its TCP (and TLS) connection. After a failed
// transfer the handle is dropped: the next request starts on a fresh connection instead of
// one that may have been reset.
//
// Not thread-safe: one thread uses a connection at a time.
#include <cstddef>
#include <memory>
#include <string>

// Answers larger than this are refused (the transfer fails); no platform answer comes near.
constexpr size_t kMaxResponseBytes = 8 * 1024 * 1024;

// How a POST ended, beyond whether it completed.
struct PostStatus {
    long httpStatus = 0;  // the answer's HTTP status; 0 when no answer arrived
    // The network or the platform is out for a while (no connection, time-out, dropped
    // connection, HTTP 5xx or 429): the same request may well pass later. False for
    // answers and for failures that no later try can mend (a malformed or foreign URL).
    bool transient = false;
};

// HTTP 5xx and 429 (too many requests): the platform cannot serve now, not "never".
bool IsTransientHttpStatus(long httpStatus);

class PostConnection {
public:
    PostConnection();
    ~PostConnection();
    PostConnection(const PostConnection&) = delete;
    PostConnection& operator=(const PostConnection&) = delete;

    // Posts `length` bytes of `body` (binary allowed) to `endpoint` and appends the answer to
    // `response`. True exactly when the transfer completed (an HTTP 500 answer completes it);
    // `status`, when given, tells more.
    bool post(const std::string& endpoint, const void* body, size_t length,
              std::string& response, PostStatus* status = nullptr);
    // Closes the kept connection, if any.
    void close();

private:
    struct HandleFree {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, HandleFree> handle_;  // CURL*; created on the first request
};
