/*
 * Converts bytes to upper-case hexadecimal, high nibble first, and reads pairs of digits in either
 * case back into bytes.
 */
#include "net/HexCrypt.h"

namespace {

int NibbleOf(unsigned char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    // Any other character reads as 0, so a bad digit never makes decoding fail.
    return 0;
}

}  // namespace

bool HexCrypt::encode(const unsigned char* input, size_t inputLength, std::string& output) {
    static const char kDigits[] = "0123456789ABCDEF";
    output.clear();
    output.reserve(inputLength * 2);
    for (size_t i = 0; i < inputLength; ++i) {
        // Example: 0xA7 becomes 'A' then '7'.
        output.push_back(kDigits[input[i] >> 4]);
        output.push_back(kDigits[input[i] & 0x0F]);
    }
    return true;
}

bool HexCrypt::decode(const unsigned char* input, size_t inputLength, std::string& output) {
    output.clear();
    output.reserve(inputLength / 2);
    // The condition i + 1 < inputLength stops before a final unpaired digit: 5 digits give 2
    // bytes.
    for (size_t i = 0; i + 1 < inputLength; i += 2)
        output.push_back(static_cast<char>(NibbleOf(input[i]) << 4 | NibbleOf(input[i + 1])));
    return true;
}
