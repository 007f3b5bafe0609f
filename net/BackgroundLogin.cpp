/*
 * Runs the login on a detached thread, reads the token only when the code is success, and posts
 * the result back to the UI thread, where done runs.
 */
#include "net/BackgroundLogin.h"

#include "core/UiDispatcher.h"
#include "net/LoginInfo.h"
#include "net/PlatformAnswer.h"

#include <utility>

void LoginInBackground(std::function<void(const LoginResult&)> done) {
    RunDetached(
        [done = std::move(done)] {
            LoginInfo& info = GetLoginInfo();
            LoginResult result;
            result.code = info.login();
            if (result.code == kPlatformSuccess) result.token = info.token();
            // The result is captured by copy.
            RunOnUiThread([done, result] {
                // Without an installed UI the closure runs here, on the login thread.
                if (UiDispatcher::instance().isUiThread()) done(result);
            });
        },
        "net/login");
}
