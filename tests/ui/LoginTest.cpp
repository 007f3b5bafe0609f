// The login button of the main window, the login window and the automatic login at
// start-up, against the local platform server.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Folders.h"
#include "core/BroadcastCenter.h"
#include "net/ErrorText.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "tests/net/server/PlatformServer.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CLoginWnd.h"
#include "ui/main/CMainWnd.h"

namespace {

const char kAccount[] = "teacher@school.edu";
const char kPassword[] = "chalk-42";
const char kDisplayName[] = "王老师";

// The tests check whether this file exists, and its exact bytes, to tell whether a login wrote it.
std::string LoginFile() { return GetSettingDir() + "/LoginInfo.xml"; }

std::string ReadFile(const std::string& path) {
    // A missing file leaves the stream failed, so the result is an empty string rather than an
    // error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LoginTest : ::testing::Test {
    // Each test starts with the offscreen application and one account registered on this fixture's
    // server. The default platform endpoint points at that server, so every request in the test
    // goes to it.
    void SetUp() override {
        OffscreenApp();
        server.addAccount(kAccount, kPassword, 7, kDisplayName);
        SetDefaultPlatformEndpoint(server.endpoint());
    }

    std::unique_ptr<CMainWnd> MakeMainWindow() {
        auto window = std::make_unique<CMainWnd>();
        EXPECT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 800, 572)));
        window->show();
        return window;
    }

    // Passing the main window as owner ties the login window to it. Passing nullptr gives a
    // standalone login form for tests that look only at the form.
    std::unique_ptr<CLoginWnd> MakeLoginWindow(CBaseWnd* owner) {
        auto login = std::make_unique<CLoginWnd>();
        EXPECT_TRUE(login->Create(owner, QString(), WindowStyle::PopupTool, QRect(0, 0, 800, 572)));
        login->show();
        return login;
    }

    static void Type(CBaseWnd& window, const char* account, const char* password) {
        window.FindControl<QLineEdit>("accountEdit")->setText(QString::fromUtf8(account));
        window.FindControl<QLineEdit>("pwdEdit")->setText(QString::fromUtf8(password));
    }
    static QAbstractButton* Button(CBaseWnd& window, const char* name) {
        return window.FindControl<QAbstractButton>(name);
    }

    // As a member, the server is built before SetUp runs and lasts for the whole test. Its chunks
    // go under the test directory.
    PlatformServer server{TestDir() + "/chunks"};
};

}  // namespace

// Ticking automatic login also ticks the saved password. Unticking the saved password unticks
// automatic login. Ticking it again does not bring automatic login back.
TEST_F(LoginTest, TheTwoOptionsAreCoupled) {
    auto login = MakeLoginWindow(nullptr);
    QAbstractButton* savePwd = Button(*login, "savePwdOption");
    QAbstractButton* autoLogin = Button(*login, "autoLoginOption");
    ASSERT_FALSE(savePwd->isChecked());
    autoLogin->click();
    EXPECT_TRUE(savePwd->isChecked()) << "automatic login needs the saved password";
    savePwd->click();
    EXPECT_FALSE(autoLogin->isChecked());
    savePwd->click();
    EXPECT_FALSE(autoLogin->isChecked()) << "saving the password alone changes nothing else";
}

// Each empty field gives its own message box. The server's request list stays empty, which shows
// the check runs before any network call.
TEST_F(LoginTest, EmptyFieldsAreRefusedWithoutARequest) {
    auto login = MakeLoginWindow(nullptr);
    MessageRecorder messages;
    Type(*login, "", kPassword);
    Button(*login, "loginBtn")->click();
    Type(*login, kAccount, "");
    Button(*login, "loginBtn")->click();
    EXPECT_EQ(messages.texts, (std::vector<QString>{"请输入登录名", "请输入密码"}));
    EXPECT_EQ(messages.captions.front(), "Quillcast");
    EXPECT_TRUE(server.apiRequests().empty());
    EXPECT_TRUE(login->isVisible());
}

// A wrong password must bring back exactly the platform's error text. The form keeps the typed
// account, and both login buttons return to their idle label and enabled state. No login file is
// written.
TEST_F(LoginTest, AFailedLoginKeepsTheWindowAndResetsTheButton) {
    auto main = MakeMainWindow();
    auto login = MakeLoginWindow(main.get());
    MessageRecorder messages;
    Type(*login, kAccount, "wrong");
    QAbstractButton* loginBtn = Button(*login, "loginBtn");
    loginBtn->click();
    ASSERT_TRUE(WaitFor([&] { return !messages.texts.empty(); }, 20000));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(loginBtn->text(), "登录");
    EXPECT_TRUE(loginBtn->isEnabled());
    EXPECT_EQ(messages.texts[0], QString::fromStdString(ErrorText(2025)));
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->FindControl<QLineEdit>("accountEdit")->text(), kAccount);
    // The main window's button is updated through the event loop, so Pump runs before it is
    // checked.
    Pump();
    EXPECT_EQ(Button(*main, "loginBtn")->text(), "登录");
    EXPECT_TRUE(Button(*main, "loginBtn")->isEnabled());
    EXPECT_FALSE(std::ifstream(LoginFile()).good());
}

TEST_F(LoginTest, ASuccessfulLoginSavesTheFileAndNamesTheUserThenLogoutAsks) {
    auto main = MakeMainWindow();
    QAbstractButton* mainLogin = Button(*main, "loginBtn");
    // The login window runs modally from the button; the user types into it meanwhile.
    QTimer::singleShot(50, [&] {
        CLoginWnd* login = nullptr;
        // The last visible CLoginWnd among the top-level widgets is the modal one opened by the
        // main button.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<CLoginWnd*>(w); candidate && candidate->isVisible())
                login = candidate;
        ASSERT_NE(login, nullptr);
        Type(*login, kAccount, kPassword);
        Button(*login, "savePwdOption")->click();  // remember the password ...
        Button(*login, "savePwdOption")->click();  // ... and change one's mind
        Button(*login, "loginBtn")->click();
    });
    // The click blocks in the modal login window until the timer's lambda logs in and the window
    // closes.
    mainLogin->click();
    Pump();
    EXPECT_EQ(mainLogin->text(), kDisplayName);
    EXPECT_TRUE(mainLogin->isEnabled());
    // Two clicks leave the password option unticked. The file must name the account, hold no
    // Password element and have automatic login set to 0.
    const std::string file = ReadFile(LoginFile());
    EXPECT_NE(file.find(kAccount), std::string::npos) << file;
    EXPECT_EQ(file.find("<Password>"), std::string::npos) << file;
    EXPECT_NE(file.find("<AutoLogin>0</AutoLogin>"), std::string::npos) << file;

    {
        // The logout question is answered first with cancel, which keeps the user's name on the
        // button. It is then answered with ok, which resets the button and clears the token.
        MessageRecorder cancel(kMessageCancel);
        mainLogin->click();
        ASSERT_EQ(cancel.texts, std::vector<QString>{"是否退出登录？"});
        EXPECT_EQ(cancel.captions[0], "");
        EXPECT_EQ(mainLogin->text(), kDisplayName);
    }
    MessageRecorder ok(kMessageOk);
    mainLogin->click();
    EXPECT_EQ(mainLogin->text(), "登录");
    EXPECT_TRUE(GetLoginInfo().token().empty());
}

// The request runs off the UI thread: with a platform that takes 3 s to answer, the event
// loop keeps turning (timer ticks never stall), the button says what is going on, and the
// answer then closes the window and names the user.
TEST_F(LoginTest, ASlowPlatformLeavesTheWindowsResponsive) {
    auto main = MakeMainWindow();
    auto login = MakeLoginWindow(main.get());
    server.setApiDelayMs(3000);
    Type(*login, kAccount, kPassword);
    QAbstractButton* loginBtn = Button(*login, "loginBtn");
    QAbstractButton* mainLogin = Button(*main, "loginBtn");

    // The ticker fires every 10 ms and keeps the longest gap between ticks. A request that blocked
    // the UI thread would make one gap close to 3000 ms, far above the 500 ms limit.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGapMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start(10);
    loginBtn->click();
    EXPECT_EQ(loginBtn->text(), "正在登录");
    EXPECT_FALSE(loginBtn->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return mainLogin->text() == kDisplayName; }, 20000));
    ticker.stop();
    // 2900 rather than 3000 leaves room for timer granularity.
    EXPECT_GE(clock.elapsed(), 2900) << "the platform's delay did not apply";
    EXPECT_LT(longestGapMs, 500) << "the UI thread stalled while logging in";
    EXPECT_FALSE(login->isVisible());
    EXPECT_NE(ReadFile(LoginFile()).find(kAccount), std::string::npos);
}

// Closing the login window while the platform has not answered abandons the login: the
// late answer shows nothing, touches no freed window and leaves nobody logged in.
TEST_F(LoginTest, ClosingTheWindowMidLoginDropsTheLateAnswer) {
    auto main = MakeMainWindow();
    QAbstractButton* mainLogin = Button(*main, "loginBtn");
    server.setApiDelayMs(600);
    // A correct and a wrong password are both tried, so neither a late success nor a late error
    // may surface once the window is gone. SCOPED_TRACE labels any failure with the password.
    for (const char* password : {kPassword, "wrong"}) {
        SCOPED_TRACE(password);
        const int loginsBefore = server.loginCount();
        MessageRecorder messages;
        auto login = MakeLoginWindow(main.get());
        Type(*login, kAccount, password);
        Button(*login, "loginBtn")->click();
        // The 100 ms pause lets the request start before the close, so the login is in flight when
        // the window closes.
        Pump(100);
        Button(*login, "closebtn")->click();
        EXPECT_FALSE(login->isVisible());
        // Destroying the window before the 600 ms answer arrives means any late handler that
        // reached it would touch a freed object.
        login.reset();
        // The growing login count proves the request reached the server. The checks below then see
        // an answer that was dropped, not one that was never sent.
        ASSERT_TRUE(WaitFor([&] { return server.loginCount() > loginsBefore; }, 20000));
        Pump(1000);  // the answer arrives and is dropped
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(mainLogin->text(), "登录");
        EXPECT_TRUE(GetLoginInfo().token().empty());
        EXPECT_FALSE(std::ifstream(LoginFile()).good());
    }
}

TEST_F(LoginTest, AutomaticLoginWithThePlatformUnreachable) {
    {
        // The credentials file exists before the main window is created. The window starts the
        // automatic login from it during creation, which is why the button is already busy on the
        // next lines.
        LoginInfo stored(LoginFile());
        stored.setCredentials(kAccount, kPassword, 1, 1);
        stored.save();
    }
    // The exact bytes are kept so the last check shows that the failed automatic login rewrote
    // nothing.
    const std::string before = ReadFile(LoginFile());
    SetDefaultPlatformEndpoint("http://127.0.0.1:9/Api/index.php");  // nothing listens there
    MessageRecorder messages;
    auto main = MakeMainWindow();
    QAbstractButton* button = Button(*main, "loginBtn");
    EXPECT_EQ(button->text(), "正在登录");
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 20000));
    EXPECT_EQ(button->text(), "登录");
    EXPECT_EQ(messages.texts, std::vector<QString>{"登录失败，请手动重新登录"});
    EXPECT_EQ(ReadFile(LoginFile()), before) << "the automatic login writes nothing";
}

TEST_F(LoginTest, AutomaticLoginShowsTheUserWithoutWritingTheFile) {
    {
        LoginInfo stored(LoginFile());
        stored.setCredentials(kAccount, kPassword, 1, 1);
        stored.save();
    }
    const std::string before = ReadFile(LoginFile());
    auto main = MakeMainWindow();
    QAbstractButton* button = Button(*main, "loginBtn");
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 20000));
    EXPECT_EQ(button->text(), kDisplayName);
    // One login on the server shows that the automatic login ran exactly once.
    EXPECT_EQ(server.loginCount(), 1);
    EXPECT_EQ(ReadFile(LoginFile()), before);
}

TEST_F(LoginTest, LoginBroadcastsSetTheButtonFromAnyThread) {
    auto main = MakeMainWindow();
    QAbstractButton* button = Button(*main, "loginBtn");
    // The global login info is logged in against the local server first. login() must return
    // 100000 before any broadcast is sent.
    GetLoginInfo().setCredentials(kAccount, kPassword, 0, 0);
    ASSERT_EQ(GetLoginInfo().login(), 100000);
    struct Case {
        BroadcastFilter key;
        bool fromWorker;
        const char* text;
        bool enabled;  // the button starts disabled
    };
    const Case cases[] = {
        {LoginSucceeded, true, kDisplayName, true},
        {LoginFailed, true, "登录", true},
        {LoginSucceeded, false, kDisplayName, true},
        {LoggedOut, false, "登录", false},  // leaves the enabled state alone
    };
    for (const Case& c : cases) {
        // Before each broadcast the button reads "?" and is disabled, so any change in its text or
        // enabled state comes from the handler.
        button->setText("?");
        button->setEnabled(false);
        // join() waits for Send to return on the worker. Pump then runs whatever the handler
        // queued for the UI thread.
        if (c.fromWorker) std::thread([&] { BroadcastCenter::instance().Send(c.key); }).join();
        else BroadcastCenter::instance().Send(c.key);
        Pump();
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.key;
    }
}
