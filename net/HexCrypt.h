#pragma once
// Bytes to upper-case hexadecimal and back. Decoding reads digit pairs, high nibble first,
// in either case; a final unpaired digit is ignored and a character that is no hexadecimal
// digit counts as 0.
#include "net/CryptBase.h"

class HexCrypt : public CryptBase {
public:
    bool encode(const unsigned char* input, size_t inputLength, std::string& output) override;
    bool decode(const unsigned char* input, size_t inputLength, std::string& output) override;
};
