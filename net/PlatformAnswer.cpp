/*
 * Turns platform answers into JSON values and integers without throwing or overflowing: numbers
 * are clamped to the target range and parser exceptions become failures. DecodePlatformAnswer
 * Base64-decodes, parses and reads "code"; IsChunkAccepted parses plain JSON; CompactJson produces
 * request text.
 */
#include "net/PlatformAnswer.h"

#include "net/Base64Crypt.h"
#include "net/CryptHolder.h"

#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// Stops at the first non-digit, so "42abc" gives 42 and "-5" gives 0.
long long LeadingDigits(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Tested before multiplying: value * 10 + d exceeds LLONG_MAX exactly when value >
        // (LLONG_MAX - d) / 10.
        if (value > (LLONG_MAX - (c - '0')) / 10) return LLONG_MAX;
        value = value * 10 + (c - '0');
    }
    return value;
}

long long ClampedDouble(double value) {
    if (std::isnan(value)) return 0;
    // 9.2e18 lies just below LLONG_MAX (about 9.223e18), so the cast below stays in range; 3.7
    // truncates to 3.
    if (value >= 9.2e18) return LLONG_MAX;
    if (value <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(value);
}

bool ParseJson(const std::string& text, Json::Value& document) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The reader throws instead of failing on some inputs (nesting beyond its stack limit);
    // an answer from the network must never end the program.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &document, nullptr);
    } catch (const Json::Exception&) {
        return false;
    }
}

}  // namespace

long long JsonInteger(const Json::Value& value) {
    if (value.isString()) return LeadingDigits(value.asString());
    if (value.isInt64()) return value.asInt64();
    // Reached only by values above the Int64 range, since isInt64 is tested first.
    if (value.isUInt64()) return LLONG_MAX;
    if (value.isDouble()) return ClampedDouble(value.asDouble());
    return 0;
}

int JsonInt(const Json::Value& value) {
    long long wide = JsonInteger(value);
    if (wide > INT_MAX) return INT_MAX;
    if (wide < INT_MIN) return INT_MIN;
    return static_cast<int>(wide);
}

int DecodePlatformAnswer(const std::string& response, Json::Value& answer) {
    std::string text = CryptHolder(new Base64Crypt, true).decodeString(response);
    Json::Value document;
    if (!ParseJson(text, document) || !document.isObject()) return kPlatformBadAnswer;
    // A missing code yields a null value, hence 0; a string "100000" counts as 100000.
    int code = JsonInt(document.get("code", Json::Value()));
    answer = std::move(document);
    return code;
}

bool IsChunkAccepted(const std::string& response) {
    Json::Value document;
    if (!ParseJson(response, document) || !document.isObject()) return false;
    const Json::Value& status = document["status"];
    if (status.isBool()) return status.asBool();
    // Any non-zero number accepts, 0.5 included.
    if (status.isNumeric()) return status.asDouble() != 0;
    return false;
}

std::string CompactJson(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, document);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
