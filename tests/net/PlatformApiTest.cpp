/*
 * Tests CallPlatformApi and IsChunkAccepted against a LocalPlatform. A request goes out as compact
 * JSON with its keys sorted, Base64-encoded. An answer is decoded, and its code is read from a
 * number or from a string of leading digits. On a token-invalid answer there is one re-login and
 * one retry. The endpoint comes from the caller, then from the path the login named, then from the
 * default. The fixture gives each test a fresh server and a helper that logs the test account in.
 */
#include "net/Base64Crypt.h"
#include "net/CryptHolder.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <climits>
#include <string>

namespace {

std::string Base64(const std::string& text) {
    // It encodes text with the same Base64 class the request bodies are compared against.
    return CryptHolder(new Base64Crypt, true).encodeString(text);
}

// A request that carries the login token, as the upload application does.
std::string TokenRequest(const std::string& token) {
    // The token goes under data.token, which is where the re-login retry is checked for the new
    // token.
    return R"({"api":"Video","data":{"file_date":1700000000,"file_name":"a.mp4",)"
           R"("file_path":"/v/a.mp4","file_size":10,"token":")" +
           token + R"("},"func":"applyAddFileResource"})";
}

class PlatformApi : public ::testing::Test {
protected:
    void logIn() {
        GetLoginInfo().setCredentials(kTestAccount, kTestPassword, 0, 0);
        ASSERT_EQ(GetLoginInfo().login(), kPlatformSuccess);
    }

    LocalPlatform platform;
    PlatformServer& server = platform.server;
};

}  // namespace

TEST_F(PlatformApi, RequestIsCompactSortedJsonInBase64) {
    logIn();
    auto requests = server.apiRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Keys are sorted at each level, with api, data, func outside and name, pwd, type inside. The
    // JSON has no spaces and carries the password as given.
    EXPECT_EQ(requests[0].text, R"({"api":"Common","data":{"name":"teacher@school.edu","pwd":")" +
                                    std::string(kTestPassword) + R"(","type":1},"func":"login"})");
    EXPECT_EQ(requests[0].body, Base64(requests[0].text));
    // The Base64 body must be one unbroken line.
    EXPECT_EQ(requests[0].body.find('\n'), std::string::npos);

    Json::Value nested(Json::objectValue);
    nested["zeta"]["b"] = 1;
    nested["zeta"]["a"] = "x y";
    nested["alpha"] = Json::Value(Json::arrayValue);
    // Sorting reaches into nested objects, "a" before "b" under "zeta", and an empty array prints
    // as [].
    EXPECT_EQ(CompactJson(nested), R"({"alpha":[],"zeta":{"a":"x y","b":1}})");
}

TEST_F(PlatformApi, AnswerDecoding) {
    const struct {
        std::string answer;
        int code;
        std::string data;  // compact "data" after the call; "-" when it must stay untouched
    } cases[] = {
        {R"({"code":100000,"data":[]})", kPlatformBadAnswer, "-"},  // plain JSON, not Base64
        {"%%% not base64 %%%", kPlatformBadAnswer, "-"},
        {"", kPlatformBadAnswer, "-"},
        {Base64("not json at all"), kPlatformBadAnswer, "-"},
        {Base64("[100000]"), kPlatformBadAnswer, "-"},
        {Base64(R"({"code":"100000","data":[{"a":1}]})"), kPlatformSuccess, R"([{"a":1}])"},
        {Base64(R"({"code":100000})"), kPlatformSuccess, "null"},
        {Base64(R"({"code":2025,"data":{"x":1}})"), 2025, "-"},
        {Base64(R"({"code":"9013abc"})"), 9013, "-"},
        {Base64(R"({"code":"abc"})"), 0, "-"},
        {Base64(R"({"code":true})"), 0, "-"},
        {Base64(R"({"code":{"n":1}})"), 0, "-"},
        {Base64(R"({"code":1e300})"), INT_MAX, "-"},
        {Base64(R"({"code":-1e300})"), INT_MIN, "-"},
        {Base64(R"({"code":99999999999999999999999})"), INT_MAX, "-"},
        {Base64(R"({"data":[]})"), 0, "-"},
        {Base64(std::string(5000, '[')), kPlatformBadAnswer, "-"},  // deeper than the reader allows
    };
    for (const auto& c : cases) {
        server.answerRaw(c.answer);
        // Presetting result shows whether the call wrote it, and only success is expected to.
        Json::Value result = "untouched";
        EXPECT_EQ(CallPlatformApi(R"({"api":"Video","data":{},"func":"noop"})", result,
                                  server.endpoint()),
                  c.code)
            << c.answer;
        EXPECT_EQ(c.data == "-" ? std::string("\"untouched\"") : c.data, CompactJson(result))
            << c.answer;
    }
}

TEST_F(PlatformApi, TransferFailuresAndHugeAnswers) {
    Json::Value result;
    // Port 1 on the loopback refuses connections, which is a transfer failure, not a bad answer.
    EXPECT_EQ(CallPlatformApi("{}", result, "http://127.0.0.1:1/Api/index.php"),
              kPlatformNoConnection);
    // Here the server does answer, just not with a decodable body, so the result is a bad answer.
    EXPECT_EQ(CallPlatformApi("{}", result, server.baseUrl() + "/missing"), kPlatformBadAnswer);
    // An answer far larger than any platform answer is refused, not buffered without end.
    server.answerRaw(std::string(20 * 1024 * 1024, 'A'));
    EXPECT_EQ(CallPlatformApi("{}", result, server.endpoint()), kPlatformNoConnection);
    // Not a web address at all.
    EXPECT_EQ(CallPlatformApi("{}", result, "file:///etc/passwd"), kPlatformNoConnection);
}

// The old token is rejected once. The call logs in again and sends the same request with the new
// token put in, and the server then answers with id 501.
TEST_F(PlatformApi, ExpiredTokenLogsInOnceAndRetriesWithTheNewToken) {
    logIn();
    std::string oldToken = GetLoginInfo().token();
    server.expireTokens();
    Json::Value result;
    EXPECT_EQ(CallPlatformApi(TokenRequest(oldToken), result, server.endpoint()), kPlatformSuccess);
    EXPECT_EQ(result["id"].asInt(), 501);
    EXPECT_EQ(server.loginCount(), 2);
    auto requests = server.apiRequests();
    ASSERT_EQ(requests.size(), 4u);  // login, application, re-login, application again
    EXPECT_EQ(requests[2].json["func"].asString(), "login");
    EXPECT_NE(GetLoginInfo().token(), oldToken);
    EXPECT_EQ(requests[3].json["data"]["token"].asString(), GetLoginInfo().token());
    EXPECT_EQ(requests[3].json["data"]["file_name"].asString(), "a.mp4");
}

TEST_F(PlatformApi, ExpiredTokenAndFailedReloginGives1006) {
    logIn();
    GetLoginInfo().setCredentials(kTestAccount, "wrong password", 0, 0);
    server.expireTokens();
    Json::Value result = "untouched";
    EXPECT_EQ(CallPlatformApi(TokenRequest("token-1"), result, server.endpoint()),
              kPlatformTokenInvalid);
    EXPECT_EQ(server.loginCount(), 2);
    EXPECT_EQ(server.apiRequests().size(), 3u);  // no retry after the failed login
    EXPECT_EQ(result.asString(), "untouched");
}

TEST_F(PlatformApi, PlatformThatKeepsAnswering1006IsNotAskedForever) {
    logIn();
    // The server would refuse 1000 times in a row. The count of 4 shows a single re-login and
    // retry before giving up.
    server.answerTokenInvalid(1000);
    Json::Value result;
    EXPECT_EQ(CallPlatformApi(TokenRequest("token-1"), result, server.endpoint()),
              kPlatformTokenInvalid);
    EXPECT_EQ(server.loginCount(), 2);
    EXPECT_EQ(server.apiRequests().size(), 4u);  // login, call, one re-login, one retry
}

TEST_F(PlatformApi, EndpointChoice) {
    Json::Value result;
    // Nobody logged in: the built-in default.
    CallPlatformApi("{}", result);
    // The login answer now names this path, so calls after the login that name no endpoint use it.
    server.setApiPath(server.endpoint() + "?named=1");
    logIn();
    // Logged in: the endpoint the platform named, except where a caller names one.
    CallPlatformApi("{}", result);
    CallPlatformApi("{}", result, server.endpoint());
    GetLoginInfo().login();  // a login always goes to the default
    auto requests = server.apiRequests();
    // The five requests are the default call, the login, the call to the named path, the call to
    // the explicit endpoint and the login to the default.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, "/Api/index.php");
    EXPECT_EQ(requests[1].target, "/Api/index.php");
    EXPECT_EQ(requests[2].target, "/Api/index.php?named=1");
    EXPECT_EQ(requests[3].target, "/Api/index.php");
    EXPECT_EQ(requests[4].target, "/Api/index.php");
}

TEST(ChunkAnswer, AcceptedOnlyForTrueOrNonZeroStatus) {
    // A status counts only when it is true or a non-zero number, -2.5 included. A string, null,
    // false, 0, a missing status, a non-object, unparsable text or nesting too deep to read all
    // count as refused.
    const std::pair<std::string, bool> cases[] = {
        {R"({"status":true})", true},   {R"({"status":1})", true},
        {R"({"status":-2.5})", true},   {R"({"status":false})", false},
        {R"({"status":0})", false},     {R"({"status":"true"})", false},
        {R"({"status":null})", false},  {R"({"code":100000})", false},
        {R"([true])", false},           {"", false},
        {"status:true", false},         {std::string(5000, '[') , false},
    };
    for (const auto& [answer, accepted] : cases)
        EXPECT_EQ(IsChunkAccepted(answer), accepted) << answer.substr(0, 40);
}
