#pragma once
// One HTTP POST with the platform's transfer settings: a fresh connection per request, a
// 10-second total time-out, TCP keep-alive, certificate checks as the build chose.
#include <cstddef>
#include <string>

// Answers larger than this are refused (the transfer fails); no platform answer comes near.
constexpr size_t kMaxResponseBytes = 8 * 1024 * 1024;

// Posts `length` bytes of `body` (binary allowed) to `endpoint` and appends the answer to
// `response`. True exactly when the transfer completed. Any thread.
bool PostToEndpoint(const std::string& endpoint, const void* body, size_t length,
                    std::string& response);
