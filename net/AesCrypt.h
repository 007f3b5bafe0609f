#pragma once
// AES-128 in electronic code book mode with a fixed key, for the password kept in the
// login file. The text is padded with zero bytes to whole blocks, always with at least one
// zero byte, so decoding cuts the text at its first zero byte.
#include "net/CryptBase.h"

class AesCrypt : public CryptBase {
public:
    AesCrypt();
    // Input: a text; only its bytes before the first zero byte count.
    bool encode(const unsigned char* input, size_t inputLength, std::string& output) override;
    // Decrypts every complete 16-byte block; a trailing partial block is ignored.
    bool decode(const unsigned char* input, size_t inputLength, std::string& output) override;

private:
    bool transform(bool encrypt, const unsigned char* input, size_t length, std::string& output);

    std::string key_;  // 15 characters; the key schedule appends one zero byte
};
