#pragma once
// Small helpers of the store tests: whole files in and out.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "app/Folders.h"
#include "tests/support/TestEnv.h"

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file of the setting folder.
inline std::string SettingFile(const std::string& name) { return GetSettingDir() + "/" + name; }

// The declaration every store file starts with.
inline const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Every test starts from an empty setting folder and cache, also when the whole program runs
// in one process.
class FreshStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(GetSettingDir());
        std::filesystem::remove_all(GetCacheDir());
    }
};

// While it lives, writes past maxBytes fail as on a full disk (for root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = maxBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Names of the files in a folder, to see that no temporary file is left behind.
inline std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
