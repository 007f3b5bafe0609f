/*
 * Resolves the XDG directories from environment variables, where an empty value counts as unset,
 * with fallbacks under $HOME, which itself falls back to /tmp. The documents folder comes from the
 * first usable XDG_DOCUMENTS_DIR line of user-dirs.dirs.
 */
#include "platform/SystemPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string HomeDir() { return EnvOr("HOME", "/tmp"); }

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents"
std::string ParseUserDirLine(const std::string& line, const std::string& key) {
    // Prefix test on key plus '='; e.g. XDG_DOCUMENTS_DIR="$HOME/Docs/" becomes $HOME/Docs once
    // the quotes are stripped, $HOME is expanded and trailing slashes are trimmed.
    if (line.rfind(key + "=", 0) != 0) return {};
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = HomeDir() + value.substr(5);
    // Relative values are rejected, so any variable form other than a leading $HOME yields
    // nothing.
    if (value.empty() || value.front() != '/') return {};
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

}  // namespace

std::string ConfigHomeDir() { return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config"); }

std::string CacheHomeDir() { return EnvOr("XDG_CACHE_HOME", HomeDir() + "/.cache"); }

std::string DocumentsDir() {
    std::ifstream file(ConfigHomeDir() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string dir = ParseUserDirLine(line, "XDG_DOCUMENTS_DIR");
        // xdg-user-dirs treats a value equal to $HOME as "disabled".
        if (!dir.empty() && dir != HomeDir()) return dir;
    }
    return HomeDir() + "/Documents";
}

std::string RuntimeDir() { return EnvOr("XDG_RUNTIME_DIR", ""); }

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator; the returned length bounds the string, and a failure yields
    // empty.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}
