#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) without line breaks. Decoding stops at
// the first character it cannot use and yields the bytes before it.
#include "net/CryptBase.h"

class Base64Crypt : public CryptBase {
public:
    bool encode(const unsigned char* input, size_t inputLength, std::string& output) override;
    bool decode(const unsigned char* input, size_t inputLength, std::string& output) override;
};
