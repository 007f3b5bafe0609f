/*
 * Hashes the input with OpenSSL's EVP MD5 and appends two lower-case hex digits per digest byte;
 * decode only clears the output.
 */
#include "net/Md5Crypt.h"

#include <openssl/evp.h>

#include <cstdio>

bool Md5Crypt::encode(const unsigned char* input, size_t inputLength, std::string& output) {
    output.clear();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input, inputLength, digest, &digestLength, EVP_md5(), nullptr) != 1)
        return false;
    char text[3];
    for (unsigned int i = 0; i < digestLength; ++i) {
        // text holds two digits plus the terminating NUL; only the two digits are appended.
        snprintf(text, sizeof text, "%02x", digest[i]);
        output.append(text, 2);
    }
    return true;
}

bool Md5Crypt::decode(const unsigned char*, size_t, std::string& output) {
    output.clear();
    return true;
}
