/*
 * Converts between UTF-8 and one-code-point-per-element wide strings with the utf8 library. Bad
 * input is replaced instead of raising errors.
 */
#include "app/TextUtil.h"

#include <utf8.h>

#include <cstring>
#include <iterator>

namespace {

std::string ReplaceInvalid(const std::string& text) {
    std::string valid;
    // Every invalid sequence becomes the library's replacement character, so utf8to32 below never
    // meets bad input.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    return valid;
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        // Surrogates and values past U+10FFFF are not characters; keep the text usable.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        utf8::append(cp, std::back_inserter(out));
    }
    return out;
}

std::string WideToAnsi(const std::wstring& text) { return WideToUtf8(text); }

std::wstring Utf8ToWide(const std::string& text) {
    std::string valid = ReplaceInvalid(text);
    std::wstring out;
    utf8::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
    return out;
}

std::wstring AnsiToWide(const char* text, int length) {
    if (!text) return {};
    // A negative length reads up to the terminating zero; an explicit length keeps embedded zeros
    // and may be 0 for an empty result.
    size_t size = length < 0 ? strlen(text) : static_cast<size_t>(length);
    return Utf8ToWide(std::string(text, size));
}

std::string IntToString(int value) { return std::to_string(value); }

std::wstring IntToWideString(int value) { return std::to_wstring(value); }
