// Feeds arbitrary bytes to every decoder that sees what a platform sends back: API answers
// (Base64 + JSON), chunk answers (plain JSON), and the stored-password path (hex + AES).
#include "net/AesCrypt.h"
#include "net/CryptHolder.h"
#include "net/HexCrypt.h"
#include "net/PlatformAnswer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Json::Value answer;
    if (DecodePlatformAnswer(bytes, answer) != kPlatformBadAnswer) {
        // What the login and the upload application read from "data".
        const Json::Value payload = answer.get("data", Json::Value());
        const Json::Value first =
            payload.isArray() && !payload.empty() ? payload[0] : payload;
        if (first.isObject())
            for (const char* member : {"id", "upsize", "user_id"})
                JsonInt(first.get(member, Json::Value()));
    }
    IsChunkAccepted(bytes);
    std::string cipher = CryptHolder(new HexCrypt, true).decodeString(bytes);
    CryptHolder(new AesCrypt, true).decodeString(cipher);
    CryptHolder(new AesCrypt, true).decodeString(bytes);
    return 0;
}
