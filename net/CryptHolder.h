#pragma once
// Pairs a transform with its ownership and works on byte strings; a failed transform
// gives an empty string.
#include "net/CryptBase.h"

#include <memory>
#include <string>

class CryptHolder {
public:
    // With owns true the holder deletes the transform when it is destroyed.
    CryptHolder(CryptBase* transform, bool owns);
    CryptHolder(CryptHolder&&) = default;
    CryptHolder& operator=(CryptHolder&&) = default;

    std::string encodeString(const std::string& input) const;
    std::string decodeString(const std::string& input) const;
    // For views that are not strings (mapped chunks).
    std::string encodeBytes(const void* data, size_t length) const;

private:
    std::unique_ptr<CryptBase> owned_;
    CryptBase* transform_;
};
