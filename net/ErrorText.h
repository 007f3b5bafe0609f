#pragma once
// The user's message for a platform result code. Empty when the code has no text (codes
// below 4000 outside the table); "未知错误" for any other code from 4000 up.
#include <string>

std::string ErrorText(int code);
