#pragma once
// The MD5 digest as 32 lower-case hexadecimal digits. It has no inverse: decode succeeds
// with an empty output.
#include "net/CryptBase.h"

class Md5Crypt : public CryptBase {
public:
    bool encode(const unsigned char* input, size_t inputLength, std::string& output) override;
    bool decode(const unsigned char* input, size_t inputLength, std::string& output) override;
};
