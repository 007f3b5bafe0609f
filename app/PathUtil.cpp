/*
 * String helpers for "/"-separated paths, plus folder creation and a write test. The filesystem
 * calls use error_code overloads, so failures show up as return values.
 */
#include "app/PathUtil.h"

#include <cstdio>
#include <filesystem>

#include "platform/SystemPaths.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // A missing or unreadable path gives false with ec set, so "does not exist" and "is not a
    // folder" look the same here.
    return fs::is_directory(path, ec);
}

}  // namespace

std::string GetModuleDir() {
    std::string exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    // "/usr/bin/quillcast" gives "/usr/bin"; a program file directly under "/" gives an empty
    // string, because the slash is at index 0.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string GetParentDir(const std::string& path) {
    // A path of one character has no parent, and the rfind start below would underflow without
    // this check.
    if (path.size() < 2) return {};
    // The last "/" with at least one character after it.
    size_t slash = path.rfind('/', path.size() - 2);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (IsFolder(path)) return true;
    // The loop runs to i == size so the whole path is the last prefix even without a trailing "/":
    // "/x/y" tries "/", "/x/" and "/x/y".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i + 1);
        if (prefix == "/" || IsFolder(prefix)) continue;
        std::error_code ec;
        fs::create_directory(prefix, ec);
        // The folder is checked again instead of trusting create_directory, so one that another
        // process made in the meantime still counts.
        if (!IsFolder(prefix)) return false;
    }
    return true;
}

void SplitPath(const std::string& path, std::string* folder, std::string* baseName,
               std::string* extension) {
    size_t dot = std::string::npos;
    // Only the first "." met from the end sets the extension: "/a/b.tar.gz" gives "/a", "b.tar"
    // and "gz". The return at the "/" means dots in folder names are never reached.
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '.' && dot == std::string::npos) {
            dot = i;
            if (extension) *extension = path.substr(i + 1);
        } else if (path[i] == '/') {
            if (dot == std::string::npos && extension) extension->clear();
            if (folder) *folder = path.substr(0, i);
            if (baseName) {
                size_t end = dot == std::string::npos ? path.size() : dot;
                *baseName = path.substr(i + 1, end - i - 1);
            }
            return;
        }
    }
}

void SplitFileName(const std::string& path, std::string* baseName, std::string* extension) {
    SplitPath(path, nullptr, baseName, extension);
}

bool CanWriteToFolder(const std::string& folder) {
    std::string prefix = folder;
    // An empty folder becomes "/", so the probe names land in the root.
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string candidate;
    for (int i = 0; i < 100 && candidate.empty(); ++i) {
        std::string name = prefix + "qlct" + std::to_string(i);
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling link counts as taken; if all of
        // qlct0 to qlct99 are taken, the function gives false.
        if (!fs::exists(fs::symlink_status(name, ec)) || IsFolder(name)) candidate = name;
    }
    if (candidate.empty()) return false;
    // "x": a folder, or a file that appeared meanwhile, is never opened or removed.
    FILE* file = std::fopen(candidate.c_str(), "wx");
    if (!file) return false;
    std::fclose(file);
    std::remove(candidate.c_str());
    return true;
}
