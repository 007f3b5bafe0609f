/*
 * Keeps the process's login state behind one mutex and mirrors the account, both options and, when
 * savePassword_ is 1, the password in an XML file. The stored password is AES-encrypted and then
 * hex-encoded, and reading it undoes the two layers in reverse order. login builds a compact JSON
 * request from fields copied under the lock. It releases the lock for the platform call and takes
 * it again only to store what the answer's first data element carries. logout and endSession clear
 * session fields, but only logout rewrites the file; load and setCredentials both recompute the
 * account type from the account.
 */
#include "net/LoginInfo.h"

#include "app/Folders.h"
#include "net/AesCrypt.h"
#include "net/CryptHolder.h"
#include "net/HexCrypt.h"
#include "net/PlatformApi.h"
#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// AES first, hex second, so the XML file holds only hexadecimal text; DecryptPassword must peel
// the layers in the opposite order.
std::string EncryptPassword(const std::string& password) {
    std::string cipher = CryptHolder(new AesCrypt, true).encodeString(password);
    return CryptHolder(new HexCrypt, true).encodeString(cipher);
}

std::string DecryptPassword(const std::string& stored) {
    std::string cipher = CryptHolder(new HexCrypt, true).decodeString(stored);
    return CryptHolder(new AesCrypt, true).decodeString(cipher);
}

// CompactJson emits the members sorted by name, e.g.
// {"api":"Common","data":{"name":…,"pwd":…,"type":2},"func":"login"}.
std::string LoginRequest(const std::string& account, const std::string& password,
                         int accountType) {
    Json::Value data(Json::objectValue);
    data["name"] = account;
    data["pwd"] = password;
    data["type"] = accountType;
    Json::Value request(Json::objectValue);
    request["func"] = "login";
    request["api"] = "Common";
    request["data"] = data;
    return CompactJson(request);
}

}  // namespace

LoginInfo::LoginInfo(std::string filePath) : filePath_(std::move(filePath)) { load(); }

void LoginInfo::load() {
    tinyxml2::XMLDocument document;
    // The file is read before the lock is taken, so the lock covers only the field updates; a
    // missing file gives a null root and leaves the fields as they were.
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, filePath_);
    std::lock_guard lock(mutex_);
    if (root) {
        XmlReadString(account_, root, "Account");
        std::string stored;
        XmlReadString(stored, root, "Password");
        // An empty or missing Password element leaves password_ unchanged instead of decrypting
        // nothing.
        if (!stored.empty()) password_ = DecryptPassword(stored);
        XmlReadInt(autoLogin_, root, "AutoLogin");
        XmlReadInt(savePassword_, root, "SavePwd");
    }
    // Outside the if so the type is set even without a file: an empty account gives kOther (3)
    // instead of the initial 0.
    accountType_ = classifyAccount(account_);
}

void LoginInfo::save() {
    XmlFileWriter writer(filePath_);
    tinyxml2::XMLElement* root = writer.addRoot("Root");
    {
        std::lock_guard lock(mutex_);
        XmlWriteString(root, "Account", account_);
        // Without savePassword_ == 1 the element is left out, so the file holds no password and
        // the next start loads none.
        if (savePassword_ == 1) XmlWriteString(root, "Password", EncryptPassword(password_));
        XmlWriteInt(root, "AutoLogin", autoLogin_);
        XmlWriteInt(root, "SavePwd", savePassword_);
    }
    writer.Save();
}

int LoginInfo::login() {
    std::string request;
    {
        std::lock_guard lock(mutex_);
        // The request is built from a snapshot under the lock, which is released before the
        // network call so other threads are not blocked for up to its time-out.
        request = LoginRequest(account_, password_, accountType_);
    }
    Json::Value data;
    // TokenRefresh::Never because CallPlatformApi's own refresh calls login(), which would
    // recurse.
    int code = CallPlatformApi(request, data, DefaultPlatformEndpoint(), TokenRefresh::Never);
    if (code != kPlatformSuccess) return code;
    // A non-array or empty "data" becomes an empty object, so the code is returned and no session
    // field changes.
    const Json::Value first =
        data.isArray() && !data.empty() ? data[0] : Json::Value(Json::objectValue);
    if (!first.isObject()) return code;
    std::lock_guard lock(mutex_);
    // Each field is taken only when present with the right type, so a partial answer keeps the
    // earlier values of the others; user_id may also be a string of digits, as JsonInt accepts
    // both.
    if (first["api_path"].isString()) apiPath_ = first["api_path"].asString();
    if (first.isMember("user_id")) userId_ = JsonInt(first["user_id"]);
    if (first["token"].isString()) token_ = first["token"].asString();
    if (first["name"].isString()) displayName_ = first["name"].asString();
    return code;
}

void LoginInfo::logout() {
    {
        std::lock_guard lock(mutex_);
        password_.clear();
        autoLogin_ = 0;
        savePassword_ = 0;
        token_.clear();
        apiPath_.clear();
        displayName_.clear();
    }
    // save runs after the block because it takes the same non-recursive mutex.
    save();
}

void LoginInfo::endSession(const std::string& token) {
    std::lock_guard lock(mutex_);
    // An empty token never matches, and a different token means a newer login has replaced the one
    // being ended.
    if (token.empty() || token_ != token) return;
    token_.clear();
    apiPath_.clear();
    displayName_.clear();
}

int LoginInfo::classifyAccount(const std::string& account) {
    if (account.size() == 11 &&
        std::all_of(account.begin(), account.end(), [](unsigned char c) { return std::isdigit(c); }))
        return kMobile;
    size_t at = account.find('@');
    if (at != std::string::npos && account.find('.', at + 1) != std::string::npos) return kEmail;
    return kOther;
}

void LoginInfo::setCredentials(const std::string& account, const std::string& password,
                               int savePassword, int autoLogin) {
    std::lock_guard lock(mutex_);
    account_ = account;
    password_ = password;
    savePassword_ = savePassword;
    autoLogin_ = autoLogin;
    accountType_ = classifyAccount(account);
}

std::string LoginInfo::account() const {
    std::lock_guard lock(mutex_);
    return account_;
}

std::string LoginInfo::password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

int LoginInfo::accountType() const {
    std::lock_guard lock(mutex_);
    return accountType_;
}

int LoginInfo::autoLogin() const {
    std::lock_guard lock(mutex_);
    return autoLogin_;
}

int LoginInfo::savePassword() const {
    std::lock_guard lock(mutex_);
    return savePassword_;
}

int LoginInfo::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}

std::string LoginInfo::apiPath() const {
    std::lock_guard lock(mutex_);
    return apiPath_;
}

std::string LoginInfo::displayName() const {
    std::lock_guard lock(mutex_);
    return displayName_;
}

std::string LoginInfo::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

LoginInfo& GetLoginInfo() {
    // Never destroyed: detached threads may still use it while the process ends.
    static LoginInfo* instance = new LoginInfo(GetSettingDir() + "/LoginInfo.xml");
    return *instance;
}
