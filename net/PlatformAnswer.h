#pragma once
// Decoding of the platform's answers, kept apart from the transfer so that it can be
// exercised on any bytes.
#include <json/value.h>

#include <string>

// Result codes of the platform calls.
constexpr int kPlatformSuccess = 100000;
constexpr int kPlatformTokenInvalid = 1006;
constexpr int kPlatformBadAnswer = 200000;    // an answer arrived but could not be decoded
constexpr int kPlatformNoConnection = 200001;  // not carried out: no connection, time-out, HTTP 5xx or 429

// A JSON integer member that may also come as a string of digits: a string counts by its
// leading decimal digits (none: 0), a number by its integer value (clamped to the 64-bit
// range), anything else is 0.
long long JsonInteger(const Json::Value& value);
// The same, clamped to the int range.
int JsonInt(const Json::Value& value);

// Base64-decodes and parses an API answer. Returns kPlatformBadAnswer when it is not Base64
// of a JSON object; otherwise the "code" member (missing: 0) and the whole document in
// `answer`.
int DecodePlatformAnswer(const std::string& response, Json::Value& answer);

// A chunk answer (plain JSON) accepts the chunk when its "status" is true or a non-zero
// number.
bool IsChunkAccepted(const std::string& response);

// The compact form the platform expects: no spaces or line breaks, members sorted by name.
std::string CompactJson(const Json::Value& document);
