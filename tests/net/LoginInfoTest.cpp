/*
 * Tests LoginInfo against a LocalPlatform: how accounts are classified, what login() does with the
 * platform's answer, and how the login file is written, read back and cleared. login() keeps the
 * state of the last successful login when a later one fails. Only save() and logout() touch the
 * file. A file that is foreign or damaged loads as far as it can, and concurrent logins, token
 * reads and saves on the one shared object go through cleanly.
 */
#include "app/Folders.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <fstream>
#include <regex>
#include <thread>

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string LoginFilePath() { return GetSettingDir() + "/LoginInfo.xml"; }

}  // namespace

TEST(LoginInfo, AccountTypes) {
    const std::pair<std::string, int> cases[] = {
        {"13812345678", LoginInfo::kMobile},
        {"138123456789", LoginInfo::kOther},  // 12 digits
        {"1381234567", LoginInfo::kOther},    // 10 digits
        {"1381234567a", LoginInfo::kOther},
        {"teacher@school.edu", LoginInfo::kEmail},
        {"first.last@school", LoginInfo::kOther},  // the only "." stands before the "@"
        {"a.b@c.d", LoginInfo::kEmail},
        {"a@b@c.d", LoginInfo::kEmail},
        {"wang_teacher", LoginInfo::kOther},
        {"", LoginInfo::kOther},
    };
    for (const auto& [account, type] : cases)
        EXPECT_EQ(LoginInfo::classifyAccount(account), type) << account;
}

TEST(LoginInfo, LoginTakesTheAnswerAndFailuresKeepTheState) {
    LocalPlatform platform;
    LoginInfo& login = GetLoginInfo();
    login.setCredentials(kTestAccount, "wrong", 0, 0);
    // The platform's answer code comes back from login() unchanged. A wrong password and an
    // unknown account give different codes.
    EXPECT_EQ(login.login(), 2025);
    login.setCredentials("nobody@school.edu", kTestPassword, 0, 0);
    EXPECT_EQ(login.login(), 2056);
    EXPECT_EQ(login.token(), "");
    EXPECT_EQ(login.apiPath(), "");

    login.setCredentials(kTestAccount, kTestPassword, 0, 0);
    ASSERT_EQ(login.login(), kPlatformSuccess);
    EXPECT_EQ(login.userId(), kTestUserId);  // sent as a string of digits
    EXPECT_EQ(login.displayName(), kTestDisplayName);
    EXPECT_EQ(login.token(), platform.server.currentToken());
    EXPECT_EQ(login.apiPath(), platform.server.endpoint());

    std::string token = login.token();
    login.setCredentials(kTestAccount, "wrong", 0, 0);
    // A failed login leaves the token and display name of the earlier success in place, rather
    // than clearing them.
    EXPECT_EQ(login.login(), 2025);
    EXPECT_EQ(login.token(), token);
    EXPECT_EQ(login.displayName(), kTestDisplayName);
    // Nothing is written by a login.
    EXPECT_FALSE(std::ifstream(LoginFilePath()).good());
}

TEST(LoginInfo, SavedPasswordSurvivesARestartAndLogoutForgetsIt) {
    const std::string path = TestDir() + "/LoginInfo.xml";
    const std::string password = "sixteen-chars-pw 与中文";
    {
        // The scope ends this object before the file is read, so the restarted object below loads
        // only what save() wrote.
        LoginInfo login(path);
        login.setCredentials("13812345678", password, 1, 1);
        login.save();
    }
    std::string saved = ReadWholeFile(path);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(saved, match, std::regex("<Password>([0-9A-F]+)</Password>")))
        << saved;
    // 32 hex digits are 16 bytes, so the stored password is a whole number of 16-byte units. The
    // plain text, non-ASCII part included, appears nowhere in the file.
    EXPECT_EQ(match[1].length() % 32, 0);
    EXPECT_EQ(saved.find(password), std::string::npos);

    LoginInfo restarted(path);
    EXPECT_EQ(restarted.account(), "13812345678");
    EXPECT_EQ(restarted.password(), password);
    EXPECT_EQ(restarted.accountType(), LoginInfo::kMobile);
    EXPECT_EQ(restarted.autoLogin(), 1);
    EXPECT_EQ(restarted.savePassword(), 1);

    // logout() clears the password and token and rewrites the file at once. The account stays, the
    // Password element goes, and AutoLogin and SavePwd drop to 0, in exactly this layout.
    restarted.logout();
    EXPECT_EQ(restarted.password(), "");
    EXPECT_EQ(restarted.token(), "");
    EXPECT_EQ(ReadWholeFile(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<Root>\n"
              "    <Account>13812345678</Account>\n"
              "    <AutoLogin>0</AutoLogin>\n"
              "    <SavePwd>0</SavePwd>\n"
              "</Root>\n");
}

TEST(LoginInfo, PasswordIsWrittenOnlyWhenItIsToBeSaved) {
    const std::string path = TestDir() + "/LoginInfo.xml";
    LoginInfo login(path);
    // The last two arguments are 0, so save() leaves the password out of the file and a reload
    // gives an empty one.
    login.setCredentials("wang", "pw", 0, 0);
    login.save();
    EXPECT_EQ(ReadWholeFile(path).find("Password"), std::string::npos);
    EXPECT_EQ(LoginInfo(path).password(), "");
}

TEST(LoginInfo, ForeignAndDamagedFiles) {
    const std::string path = TestDir() + "/LoginInfo.xml";
    // Any root name; a password that is no valid ciphertext still loads without harm.
    WriteText(path, "<?xml version=\"1.0\"?><Login><Account>a@b.c</Account>"
                    "<Password>ZZ12</Password><AutoLogin>1</AutoLogin></Login>");
    // The root element is "Login", not "Root", and the fields still load. The undecodable password
    // is not checked here, only that loading goes on. SavePwd is missing, so it stays 0.
    LoginInfo foreign(path);
    EXPECT_EQ(foreign.account(), "a@b.c");
    EXPECT_EQ(foreign.accountType(), LoginInfo::kEmail);
    EXPECT_EQ(foreign.autoLogin(), 1);
    EXPECT_EQ(foreign.savePassword(), 0);

    WriteText(path, "<Root><Account>broken");
    // A file cut off mid-element gives defaults, with no partial account.
    LoginInfo damaged(path);
    EXPECT_EQ(damaged.account(), "");
    EXPECT_EQ(damaged.autoLogin(), 0);
}

TEST(LoginInfo, ConcurrentLoginsAndReadersAreSerialised) {
    LocalPlatform platform;
    LoginInfo& login = GetLoginInfo();
    login.setCredentials(kTestAccount, kTestPassword, 1, 1);
    std::vector<std::thread> threads;
    // There are three logging-in threads of five logins each, so the server must count exactly 15.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&login] {
            for (int i = 0; i < 5; ++i) EXPECT_EQ(login.login(), kPlatformSuccess);
        });
    threads.emplace_back([&login] {
        for (int i = 0; i < 200; ++i) {
            std::string token = login.token();
            // The token is read while logins replace it, so it must always be either empty or a
            // whole token beginning with "token-", never a mix.
            EXPECT_TRUE(token.empty() || token.rfind("token-", 0) == 0) << token;
            login.save();
        }
    });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(platform.server.loginCount(), 15);
    // The file comes only from the reader thread's save() calls, since login writes nothing. The
    // last save had savePassword 1, so the password reloads.
    EXPECT_EQ(LoginInfo(LoginFilePath()).password(), kTestPassword);
}
