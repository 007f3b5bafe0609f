// Entry of every test program: a private HOME and XDG folders, removed afterwards.
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <filesystem>

extern std::string g_testDir;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "qctest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    g_testDir = pattern;
    for (const char* sub : {"home", "config", "cache", "runtime"})
        std::filesystem::create_directories(g_testDir + "/" + sub);
    // A runtime folder must be private to its user, or Qt warns about it.
    std::filesystem::permissions(g_testDir + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (g_testDir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_testDir + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_testDir + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_testDir + "/runtime").c_str(), 1);
    int result = RUN_ALL_TESTS();
    if (!getenv("QUILLCAST_KEEP_TEST_DIR")) {
        std::error_code ignored;
        std::filesystem::remove_all(g_testDir, ignored);
    }
    return result;
}
