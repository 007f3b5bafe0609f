#pragma once
// The login to the course platform: account, the optional saved password, the two login
// options, and what the last successful login returned (user id, display name, token, the
// endpoint the platform named). Mirrored in "LoginInfo.xml"; the token, endpoint, user id
// and display name live only in memory.
//
// One process-wide instance (GetLoginInfo). The UI thread, the automatic login at start-up
// and the token refresh of the API client use it at once, so every member takes the lock;
// no lock is held during a network request.
#include <mutex>
#include <string>

class LoginInfo {
public:
    enum AccountType {
        kEmail = 1,   // has "@" and a "." after it
        kMobile = 2,  // exactly 11 decimal digits
        kOther = 3,   // any other name
    };

    // Loads the file at filePath (a missing or unreadable file leaves an empty store).
    explicit LoginInfo(std::string filePath);

    void load();
    // Writes "LoginInfo.xml" whole; the password only when it is to be saved.
    void save();
    // Logs in with the account, password and account type held now; on success takes the
    // platform's endpoint, user id, token and name. Returns the platform result code.
    int login();
    // Forgets password, options, token, endpoint and display name, then saves.
    void logout();
    // Forgets the session a login opened (token, endpoint, display name) while the token is
    // still `token`: a login the user abandoned leaves no session behind, and never ends a
    // newer one. The file is not touched.
    void endSession(const std::string& token);
    static int classifyAccount(const std::string& account);

    // Account, password and options as typed in the login window; the account type follows
    // the account.
    void setCredentials(const std::string& account, const std::string& password,
                        int savePassword, int autoLogin);

    std::string filePath() const { return filePath_; }
    std::string account() const;
    std::string password() const;
    int accountType() const;
    int autoLogin() const;
    int savePassword() const;
    int userId() const;
    std::string apiPath() const;
    std::string displayName() const;
    std::string token() const;

private:
    const std::string filePath_;
    mutable std::mutex mutex_;  // protects every field below
    std::string account_;
    std::string password_;  // plain text, in memory only
    int accountType_ = 0;
    int autoLogin_ = 0;
    int savePassword_ = 0;
    int userId_ = 0;
    std::string apiPath_;
    std::string displayName_;
    std::string token_;
};

// The process's login store, loaded from GetSettingDir() + "/LoginInfo.xml" on first use.
LoginInfo& GetLoginInfo();
