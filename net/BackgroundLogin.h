#pragma once
// Logging in without freezing the windows: the request may take up to its time-out (twice
// with a token refresh), so it runs on a detached thread ("net/login") and its result comes
// back on the UI thread.
#include <functional>
#include <string>

// What a login returned: the platform's result code and, on success, the token it issued
// (so that a caller who no longer wants the session can end exactly that one).
struct LoginResult {
    int code = 0;
    std::string token;
};

// Logs in with the login store's account, password and account type as they are now;
// `done` runs on the UI thread with the result. Without a UI thread to return to (none
// installed, or the main window has gone) the result is dropped. The caller checks in
// `done` that whatever it touches still exists: it may run long after the call.
void LoginInBackground(std::function<void(const LoginResult&)> done);
