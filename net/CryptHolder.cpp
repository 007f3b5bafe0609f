/*
 * Wraps a CryptBase for use on strings: owned_ deletes the transform only when ownership was
 * given, while every call goes through transform_. Each method returns the transform's output, or
 * an empty string when it reports failure.
 */
#include "net/CryptHolder.h"

CryptHolder::CryptHolder(CryptBase* transform, bool owns)
    : owned_(owns ? transform : nullptr), transform_(transform) {}

std::string CryptHolder::encodeString(const std::string& input) const {
    return encodeBytes(input.data(), input.size());
}

std::string CryptHolder::encodeBytes(const void* data, size_t length) const {
    std::string output;
    if (!transform_->encode(static_cast<const unsigned char*>(data), length, output)) return {};
    return output;
}

std::string CryptHolder::decodeString(const std::string& input) const {
    std::string output;
    if (!transform_->decode(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                            output))
        return {};
    return output;
}
