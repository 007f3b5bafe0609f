/*
 * Each call builds its own PostConnection, so its handle and connection are freed when the call
 * returns.
 */
#include "net/PostToEndpoint.h"

bool PostToEndpoint(const std::string& endpoint, const void* body, size_t length,
                    std::string& response, PostStatus* status) {
    PostConnection connection;
    return connection.post(endpoint, body, length, response, status);
}
