/*
 * Checks that PostConnection keeps one connection open across posts: the server sees the same
 * client port for consecutive requests. A failed post drops that connection, and the next post
 * opens a new one.
 */
#include "net/PostConnection.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <string>

TEST(PostConnection, KeepsItsConnectionAndStartsAFreshOneAfterAFailure) {
    LocalPlatform platform;
    PlatformServer& server = platform.server;
    // Chunk requests are recorded with the client's port even when refused.
    const std::string url = server.baseUrl() + "/Upload/chunk.php?act=upload";
    PostConnection connection;
    std::string response;
    ASSERT_TRUE(connection.post(url, "a", 1, response));
    ASSERT_TRUE(connection.post(url, "b", 1, response));
    // Both refusals are there, one after the other, so post() appends to response and does not
    // replace it.
    EXPECT_EQ(response, "{\"status\":false}{\"status\":false}");
    // Port 1 on the loopback refuses connections.
    EXPECT_FALSE(connection.post("http://127.0.0.1:1/", "c", 1, response));
    ASSERT_TRUE(connection.post(url, "d", 1, response));

    auto requests = server.chunkRequests();
    // The post to port 1 never reached the server, so only three requests are logged.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].clientPort, requests[0].clientPort);
    // A different port for the request after the failure shows a new connection was opened.
    EXPECT_NE(requests[2].clientPort, requests[0].clientPort);
}
