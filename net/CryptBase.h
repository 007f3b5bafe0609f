#pragma once
// One interface for the small byte transforms of the network services: Base64 for request
// and answer bodies, AES plus hexadecimal for the stored password, MD5 for chunk checksums.
#include <cstddef>
#include <string>

class CryptBase {
public:
    virtual ~CryptBase() = default;
    // Each writes a fresh output into `output` (a std::string keeps the terminating zero
    // after its bytes, so a text output can be used as a C string). False only when the
    // transform could not be set up; the output is then empty.
    virtual bool encode(const unsigned char* input, size_t inputLength, std::string& output) = 0;
    virtual bool decode(const unsigned char* input, size_t inputLength, std::string& output) = 0;
};
