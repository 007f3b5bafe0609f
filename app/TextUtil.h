#pragma once
// Text conversions shared by every layer. The engine holds UTF-8 std::string; wide strings
// (std::wstring, UTF-32 on Linux) appear only where a caller needs code points. The system
// code page is UTF-8, so the "Ansi" conversions are the UTF-8 ones.
#include <string>

std::string WideToAnsi(const std::wstring& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// length -1: up to the terminating zero. Invalid UTF-8 is replaced, never thrown on.
std::wstring AnsiToWide(const char* text, int length = -1);
std::string IntToString(int value);
std::wstring IntToWideString(int value);
