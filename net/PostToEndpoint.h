#pragma once
// One HTTP POST with the platform's transfer settings on a connection of its own (see
// PostConnection); used for the platform's API calls, which are few and far apart.
#include "net/PostConnection.h"

#include <cstddef>
#include <string>

// Posts `length` bytes of `body` (binary allowed) to `endpoint` and appends the answer to
// `response`. True exactly when the transfer completed; `status`, when given, tells whether
// a failure may pass. Any thread.
bool PostToEndpoint(const std::string& endpoint, const void* body, size_t length,
                    std::string& response, PostStatus* status = nullptr);
