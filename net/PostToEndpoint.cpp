#include "net/PostToEndpoint.h"

#include "core/Log.h"

#include <curl/curl.h>

#include <memory>

#ifndef QUILLCAST_TLS_VERIFY
#define QUILLCAST_TLS_VERIFY 1
#endif

namespace {

struct EasyHandleFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendResponse(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<std::string*>(user);
    size_t bytes = size * count;
    // Returning less than given makes libcurl abort the transfer.
    if (response->size() + bytes > kMaxResponseBytes) return 0;
    response->append(data, bytes);
    return bytes;
}

}  // namespace

bool PostToEndpoint(const std::string& endpoint, const void* body, size_t length,
                    std::string& response) {
    std::unique_ptr<CURL, EasyHandleFree> handle(curl_easy_init());
    if (!handle) return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, length ? body : "");
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendResponse);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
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
    CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        LogWarning("net", "POST to %s failed: %s", endpoint.c_str(), curl_easy_strerror(result));
        return false;
    }
    return true;
}
