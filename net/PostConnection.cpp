#include "net/PostConnection.h"

#include "core/Log.h"

#include <curl/curl.h>

#ifndef QUILLCAST_TLS_VERIFY
#define QUILLCAST_TLS_VERIFY 1
#endif

namespace {

size_t AppendResponse(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<std::string*>(user);
    size_t bytes = size * count;
    // Returning less than given makes libcurl abort the transfer.
    if (response->size() + bytes > kMaxResponseBytes) return 0;
    response->append(data, bytes);
    return bytes;
}

// The settings that stay the same for every request on the handle.
void SetFixedOptions(CURL* h) {
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendResponse);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 60L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, QUILLCAST_TLS_VERIFY ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, QUILLCAST_TLS_VERIFY ? 2L : 0L);
    // Requests run on worker threads: time-outs must not rely on signals.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The upload address comes from the platform; never let it reach other protocols.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
}

// Failures that come from the request itself, not from the network: trying again later
// would fail the same way.
bool IsLastingFailure(CURLcode result) {
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_WRITE_ERROR:  // an answer beyond kMaxResponseBytes
    case CURLE_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool IsTransientHttpStatus(long httpStatus) { return httpStatus >= 500 || httpStatus == 429; }

void PostConnection::HandleFree::operator()(void* handle) const {
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

PostConnection::PostConnection() = default;

PostConnection::~PostConnection() = default;

void PostConnection::close() { handle_.reset(); }

bool PostConnection::post(const std::string& endpoint, const void* body, size_t length,
                          std::string& response, PostStatus* status) {
    PostStatus ignored;
    if (!status) status = &ignored;
    *status = PostStatus();
    if (!handle_) {
        handle_.reset(curl_easy_init());
        if (!handle_) return false;
        SetFixedOptions(static_cast<CURL*>(handle_.get()));
    }
    CURL* h = static_cast<CURL*>(handle_.get());
    curl_easy_setopt(h, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, length ? body : "");
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
    CURLcode result = curl_easy_perform(h);
    // The body and the answer belong to the caller and are gone after this call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    if (result != CURLE_OK) {
        LogWarning("net", "POST to %s failed: %s", endpoint.c_str(), curl_easy_strerror(result));
        status->transient = !IsLastingFailure(result);
        close();
        return false;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status->httpStatus);
    status->transient = IsTransientHttpStatus(status->httpStatus);
    if (status->transient) {
        LogWarning("net", "POST to %s answered HTTP %ld", endpoint.c_str(), status->httpStatus);
        // A platform in trouble may have left the connection in any state.
        close();
    }
    return true;
}
