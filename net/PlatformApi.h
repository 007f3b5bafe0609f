#pragma once
// Every exchange with the course platform: a JSON request, Base64-encoded, posted to the
// API endpoint; the answer's result code and its "data" come back.
#include "net/PlatformAnswer.h"

#include <json/value.h>

#include <string>

// Whether a 1006 answer (token no longer valid) may trigger a re-login and one retry.
enum class TokenRefresh {
    Once,   // log in again once and repeat the request once
    Never,  // the login request itself: a refresh there would recurse
};

// The build's endpoint (QUILLCAST_PLATFORM_URL) unless replaced; tests point it to a
// local server. Any thread.
std::string DefaultPlatformEndpoint();
void SetDefaultPlatformEndpoint(const std::string& endpoint);

// Sends `request` (compact JSON text) and returns the result code. An empty `endpoint`
// means the one named by the platform at login, or the default when there is none. On
// kPlatformSuccess the answer's "data" (null when missing) is copied into `result`;
// otherwise `result` is untouched. Synchronous; any thread; at most one re-login per call.
int CallPlatformApi(const std::string& request, Json::Value& result,
                    const std::string& endpoint = {},
                    TokenRefresh refresh = TokenRefresh::Once);
