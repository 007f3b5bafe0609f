/*
 * Tests the path helpers case by case: splitting off parents, folders, base names and extensions,
 * making nested folders, probing whether a folder is writable without leaving files behind, and
 * finding the test program's own folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/PathUtil.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

TEST(PathUtil, GetParentDir) {
    struct Case { const char* path; const char* parent; };
    // Only one trailing slash is dropped: "/a/b//" becomes "/a/b/", whose parent is "/a/b"; a
    // top-level or slash-free path has an empty parent.
    const Case cases[] = {
        {"/a/b/", "/a"}, {"/a/b", "/a"}, {"/a", ""}, {"a", ""}, {"", ""},
        {"/a/b//", "/a/b"}, {"rel/x", "rel"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetParentDir(c.path), c.parent) << c.path;
}

TEST(PathUtil, SplitPath) {
    struct Case { const char* path; const char* folder; const char* base; const char* ext; };
    // The extension starts after the last dot of the file name only, so a dot in the folder is
    // ignored and ".hidden" is all extension with an empty base.
    const Case cases[] = {
        {"/v/a.b.mp4", "/v", "a.b", "mp4"},
        {"/v/name", "/v", "name", ""},
        {"/v.d/name", "/v.d", "name", ""},
        {"/v/.hidden", "/v", "", "hidden"},
        {"/v/trailing.", "/v", "trailing", ""},
        // No "/": folder and base name untouched, the extension still found.
        {"clip.mp4", "keep", "keep", "mp4"},
    };
    for (const Case& c : cases) {
        // Outputs start as "keep" so that a field the split does not set shows up in the
        // comparison.
        std::string folder = "keep", base = "keep", ext = "keep";
        SplitPath(c.path, &folder, &base, &ext);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    std::string base, ext;
    SplitFileName("/x/y/z.png", &base, &ext);
    EXPECT_EQ(base, "z");
    EXPECT_EQ(ext, "png");
    SplitPath("/x/y.png", nullptr, nullptr, nullptr);  // null outputs are allowed
}

TEST(PathUtil, CreateDirectoriesMakesEveryLevel) {
    std::string path = TestDir() + "/x/y/z";
    EXPECT_TRUE(CreateDirectories(path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(CreateDirectories(path + "/"));  // trailing "/" and existing path
    std::ofstream(TestDir() + "/file") << "x";
    EXPECT_FALSE(CreateDirectories(TestDir() + "/file/sub"));  // a file in the way
    EXPECT_FALSE(CreateDirectories(""));
}

TEST(PathUtil, CanWriteToFolderLeavesNothingBehind) {
    std::string folder = TestDir() + "/w";
    ASSERT_TRUE(CreateDirectories(folder));
    EXPECT_TRUE(CanWriteToFolder(folder));
    EXPECT_TRUE(CanWriteToFolder(folder + "/"));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(CanWriteToFolder(TestDir() + "/missing"));
}

TEST(PathUtil, CanWriteToFolderWithAllCandidatesTaken) {
    std::string folder = TestDir() + "/full";
    ASSERT_TRUE(CreateDirectories(folder));
    // Fills the folder with files named qlct0 to qlct99; the test expects the probe to give up
    // rather than overwrite any of them.
    for (int i = 0; i < 100; ++i) std::ofstream(folder + "/qlct" + std::to_string(i)) << i;
    EXPECT_FALSE(CanWriteToFolder(folder));
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(folder + "/qlct" + std::to_string(i));
        int value = -1;
        in >> value;
        EXPECT_EQ(value, i) << "candidate " << i << " was touched";
    }
}

TEST(PathUtil, CanWriteToReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to read-only folders";
    std::string folder = TestDir() + "/ro";
    ASSERT_TRUE(CreateDirectories(folder));
    // Mode 0555 keeps read and search permission but removes write permission for everyone.
    chmod(folder.c_str(), 0555);
    EXPECT_FALSE(CanWriteToFolder(folder));
    chmod(folder.c_str(), 0755);
}

TEST(PathUtil, ModuleDirIsTheTestProgramsFolder) {
    std::string dir = GetModuleDir();
    ASSERT_FALSE(dir.empty());
    // The test binary, app_tests, is expected to sit in the returned folder.
    EXPECT_TRUE(fs::exists(dir + "/app_tests"));
}
