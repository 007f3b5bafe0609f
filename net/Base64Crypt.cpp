/*
 * Encodes and decodes Base64 through an OpenSSL BIO chain: a base64 filter without newlines pushed
 * over a memory BIO. Encoding writes the input into the chain and takes the text from the memory
 * sink. Decoding reads decoded bytes out of the chain laid over the input buffer.
 */
#include "net/Base64Crypt.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

struct BioChainFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioChainFree>;

BioChain Base64Over(BIO* sink) {
    BIO* filter = BIO_new(BIO_f_base64());
    // The two BIOs are not chained yet, so each is freed on its own.
    if (!filter || !sink) {
        BIO_free(filter);
        BIO_free(sink);
        return nullptr;
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    return BioChain(BIO_push(filter, sink));
}

}  // namespace

bool Base64Crypt::encode(const unsigned char* input, size_t inputLength, std::string& output) {
    output.clear();
    BioChain chain = Base64Over(BIO_new(BIO_s_mem()));
    if (!chain) return false;
    while (inputLength > 0) {
        // BIO_write takes an int length, so large inputs go in pieces of at most INT_MAX / 2.
        int piece = static_cast<int>(std::min<size_t>(inputLength, INT_MAX / 2));
        int written = BIO_write(chain.get(), input, piece);
        if (written <= 0) return false;
        input += written;
        inputLength -= static_cast<size_t>(written);
    }
    // The flush emits the last partial group with its "=" padding; without it the final bytes
    // would be missing from the text.
    if (BIO_flush(chain.get()) != 1) return false;
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(BIO_next(chain.get()), &buffer);
    if (buffer) output.assign(buffer->data, buffer->length);
    return true;
}

bool Base64Crypt::decode(const unsigned char* input, size_t inputLength, std::string& output) {
    output.clear();
    if (inputLength == 0) return true;
    // A memory source takes an int length; answers are capped far below that.
    if (inputLength > static_cast<size_t>(INT_MAX)) inputLength = INT_MAX;
    BioChain chain = Base64Over(BIO_new_mem_buf(input, static_cast<int>(inputLength)));
    if (!chain) return false;
    // Decoded data is never longer than its text, so the input length bounds the buffer, which is
    // then cut to the bytes actually read.
    output.assign(inputLength, '\0');
    size_t total = 0;
    while (total < output.size()) {
        int piece = static_cast<int>(std::min<size_t>(output.size() - total, INT_MAX));
        int got = BIO_read(chain.get(), output.data() + total, piece);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    output.resize(total);
    return true;
}
