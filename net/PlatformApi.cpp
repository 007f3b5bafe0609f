#include "net/PlatformApi.h"

#include "net/Base64Crypt.h"
#include "net/CryptHolder.h"
#include "net/LoginInfo.h"
#include "net/PostToEndpoint.h"

#include <json/reader.h>

#include <memory>
#include <mutex>

#ifndef QUILLCAST_PLATFORM_URL
#define QUILLCAST_PLATFORM_URL ""
#endif

namespace {

std::mutex g_endpointMutex;  // protects g_defaultEndpoint
std::string g_defaultEndpoint = QUILLCAST_PLATFORM_URL;

// Steps 1-5 of a call: one transfer and its decoding, no refresh.
int CallOnce(const std::string& request, Json::Value& result, const std::string& endpoint) {
    std::string body = CryptHolder(new Base64Crypt, true).encodeString(request);
    std::string response;
    PostStatus status;
    // A platform answering 5xx or 429 did not carry out the request, as if it had not been
    // reached: callers that retry passing outages treat both alike.
    if (!PostToEndpoint(endpoint, body.data(), body.size(), response, &status) ||
        status.transient)
        return kPlatformNoConnection;
    Json::Value answer;
    int code = DecodePlatformAnswer(response, answer);
    if (code == kPlatformSuccess) result = answer.get("data", Json::Value());
    return code;
}

// A request that carries the login token must carry the fresh one when it is repeated
// after a re-login, or the platform would refuse it again.
std::string WithFreshToken(const std::string& request, const std::string& token) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    try {
        if (!reader->parse(request.data(), request.data() + request.size(), &document, nullptr))
            return request;
    } catch (const Json::Exception&) {
        return request;
    }
    if (!document.isObject()) return request;
    Json::Value& data = document["data"];
    if (!data.isObject() || !data.isMember("token") || !data["token"].isString()) return request;
    data["token"] = token;
    return CompactJson(document);
}

}  // namespace

std::string DefaultPlatformEndpoint() {
    std::lock_guard lock(g_endpointMutex);
    return g_defaultEndpoint;
}

void SetDefaultPlatformEndpoint(const std::string& endpoint) {
    std::lock_guard lock(g_endpointMutex);
    g_defaultEndpoint = endpoint;
}

int CallPlatformApi(const std::string& request, Json::Value& result, const std::string& endpoint,
                    TokenRefresh refresh) {
    std::string target = endpoint;
    if (target.empty()) target = GetLoginInfo().apiPath();
    if (target.empty()) target = DefaultPlatformEndpoint();
    int code = CallOnce(request, result, target);
    if (code != kPlatformTokenInvalid || refresh == TokenRefresh::Never) return code;
    // The platform forgot our token: log in again once, then repeat the request once. A
    // platform that keeps answering 1006 gets 1006 back, not an endless loop.
    LoginInfo& login = GetLoginInfo();
    if (login.login() != kPlatformSuccess) return kPlatformTokenInvalid;
    return CallOnce(WithFreshToken(request, login.token()), result, target);
}
