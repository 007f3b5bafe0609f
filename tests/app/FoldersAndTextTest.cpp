/*
 * Checks the folder getters against the XDG layout under the test directory, the user-dirs.dirs
 * override for documents, the text conversion helpers, and that SingleInstanceLock admits one
 * holder per path at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Folders.h"
#include "app/TextUtil.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

TEST(Folders, FollowTheXdgLocationsAndExist) {
    EXPECT_EQ(GetSettingDir(), TestDir() + "/config/Quillcast/Setting");
    EXPECT_EQ(GetCacheDir(), TestDir() + "/cache/Quillcast");
    EXPECT_EQ(GetCoverDir(), TestDir() + "/cache/Quillcast/Cover");
    EXPECT_EQ(GetDocumentDir(), TestDir() + "/home/Documents/Quillcast");
    for (const std::string& dir : {GetSettingDir(), GetCacheDir(), GetCoverDir(), GetDocumentDir()})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
}

TEST(Folders, DocumentFolderFromUserDirs) {
    // Only the XDG_DOCUMENTS_DIR line matters here; the result below expects $HOME to stand for
    // TestDir() + "/home", and the comment line to be skipped.
    std::ofstream(TestDir() + "/config/user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
    EXPECT_EQ(GetDocumentDir(), TestDir() + "/home/文档/Quillcast");
}

TEST(TextUtil, Conversions) {
    const std::string utf8 = "新建编辑1 ok";
    EXPECT_EQ(Utf8ToWide(utf8), L"新建编辑1 ok");
    EXPECT_EQ(WideToUtf8(Utf8ToWide(utf8)), utf8);
    EXPECT_EQ(WideToAnsi(L"录屏"), "录屏");
    // The length argument limits the conversion to the first three characters.
    EXPECT_EQ(AnsiToWide("abcdef", 3), L"abc");
    EXPECT_EQ(AnsiToWide("abc"), L"abc");
    EXPECT_EQ(AnsiToWide(nullptr), L"");
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(IntToWideString(1239), L"1239");
    // Broken input is replaced, never thrown on.
    EXPECT_EQ(Utf8ToWide("a\xff" "b").size(), 3u);
}

TEST(SingleInstance, SecondLockIsRefusedUntilTheFirstEnds) {
    std::string path = TestDir() + "/runtime/Quillcast.lock";
    {
        SingleInstanceLock first(path);
        ASSERT_TRUE(first.acquired());
        SingleInstanceLock second(path);
        EXPECT_FALSE(second.acquired());
    }
    // Both earlier locks were destroyed when the block closed, so the path is free again.
    SingleInstanceLock again(path);
    EXPECT_TRUE(again.acquired());
}
