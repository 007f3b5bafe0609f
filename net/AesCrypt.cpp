/*
 * Encrypts and decrypts with AES-128 in ECB mode through OpenSSL's EVP interface, one block at a
 * time with padding switched off. encode pads the text with zero bytes up to the next whole block,
 * always adding at least one, and passes it to transform. decode passes the whole blocks to
 * transform and cuts the result at its first zero byte.
 */
#include "net/AesCrypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kBlockBytes = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

AesCrypt::AesCrypt() : key_("pbscuz_fizdjset") {}

bool AesCrypt::transform(bool encrypt, const unsigned char* input, size_t length,
                         std::string& output) {
    output.clear();
    unsigned char key[kBlockBytes] = {};
    // The key is copied into a zeroed 16-byte buffer: a shorter key leaves trailing zero bytes and
    // a longer one is cut to 16.
    memcpy(key, key_.data(), std::min(key_.size(), kBlockBytes));
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;
    // Update is called only on whole blocks, so a length that is not a multiple of 16 reads past
    // its final block.
    std::string result(length, '\0');
    // Whole blocks only and no padding, so the update produces exactly `length` bytes.
    for (size_t offset = 0; offset < length; offset += kBlockBytes) {
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(&result[offset]),
                             &produced, input + offset, static_cast<int>(kBlockBytes)) != 1 ||
            produced != static_cast<int>(kBlockBytes))
            return false;
    }
    output = std::move(result);
    return true;
}

bool AesCrypt::encode(const unsigned char* input, size_t inputLength, std::string& output) {
    size_t textLength = strnlen(reinterpret_cast<const char*>(input), inputLength);
    std::string plain(reinterpret_cast<const char*>(input), textLength);
    // Example: 5 bytes of text become 16 and exactly 16 become 32, so a decoded text always ends
    // at a zero byte.
    plain.resize((textLength / kBlockBytes + 1) * kBlockBytes, '\0');
    return transform(true, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                     output);
}

bool AesCrypt::decode(const unsigned char* input, size_t inputLength, std::string& output) {
    // A 40-byte input decodes 32 bytes; the last 8 are dropped.
    size_t whole = inputLength / kBlockBytes * kBlockBytes;
    if (!transform(false, input, whole, output)) return false;
    output.resize(strnlen(output.c_str(), output.size()));
    return true;
}
