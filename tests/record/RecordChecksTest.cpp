// The checks before a recording starts, and the geometry of choosing an area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "record/AreaSelection.h"
#include "record/RecordingFile.h"
#include "record/RecordChecks.h"
#include "tests/support/TestEnv.h"

namespace {

// Writes one byte so that a file exists at path; an existing file there is truncated first.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

// The cases show the order of the checks. An empty name or folder is reported before any bad
// character. The name's forbidden list includes ':' while the folder's does not.
TEST(RecordChecks, OutputMessagesInOrder) {
    const std::string folder = TestDir() + "/out";
    struct Case {
        std::string name, folder, message;
    };
    const Case cases[] = {
        {"", folder, "文件名或保存位置不得为空"},
        {"a", "", "文件名或保存位置不得为空"},
        {"a:b", folder, "文件名不得包含下列字符：\n / : * ? \" < > |"},
        {"a/b", folder, "文件名不得包含下列字符：\n / : * ? \" < > |"},
        {"a", folder + "/x|y", "文件保存位置不得包含下列字符：\n / * ? \" < > |"},
        {"lesson", folder + "/new/deeper", ""},
    };
    for (const Case& c : cases) {
        std::string path;
        // path is only an output; here just the returned message is compared, and an empty message
        // means success.
        EXPECT_EQ(CheckOutputFile(c.name, c.folder, &path), c.message) << c.name << " in " << c.folder;
    }
    // The last case succeeded on a folder two levels deep that did not exist, so every missing
    // parent was made.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/new/deeper")) << "created with its parents";
}

TEST(RecordChecks, ExistingFileIsNamedWithItsFullPath) {
    const std::string folder = TestDir() + "/exists";
    std::filesystem::create_directories(folder);
    Touch(folder + "/lesson.mp4");
    std::string path;
    EXPECT_EQ(CheckOutputFile("lesson", folder, &path), folder + "/lesson.mp4已存在，请重新命名");
    // A trailing slash on the folder does not double it in the joined path.
    EXPECT_EQ(CheckOutputFile("other", folder + "/", &path), "");
    EXPECT_EQ(path, folder + "/other.mp4");
}

TEST(RecordChecks, FolderThatCannotBeWritten) {
    // Every probe name taken: the write test has nowhere to write.
    const std::string full = TestDir() + "/full";
    std::filesystem::create_directories(full);
    // The probe names are the folder plus qlct and a number from 0 to 99.
    for (int i = 0; i < 100; ++i) Touch(full + "/qlct" + std::to_string(i));
    std::string path;
    EXPECT_EQ(CheckOutputFile("a", full, &path), full + " 没有写权限");

    // A file where the folder should be cannot become one.
    Touch(TestDir() + "/plain");
    // Creating a folder under a regular file fails; this message joins the path and text without a
    // space, unlike the write-permission one.
    EXPECT_EQ(CheckOutputFile("a", TestDir() + "/plain/sub", &path), "创建" + TestDir() + "/plain/sub文件夹失败");

    if (geteuid() != 0) {  // root writes everywhere
        const std::string locked = TestDir() + "/locked";
        std::filesystem::create_directories(locked);
        // 0555 removes write permission only; 0755 restores it before the test ends.
        chmod(locked.c_str(), 0555);
        EXPECT_EQ(CheckOutputFile("a", locked, &path), locked + " 没有写权限");
        chmod(locked.c_str(), 0755);
    }
}

TEST(RecordChecks, AreaSize) {
    // Either field empty gives the empty message; 100 is allowed in both width and height.
    EXPECT_EQ(CheckAreaSize("", "300"), "自定义录制区域宽高不得为空");
    EXPECT_EQ(CheckAreaSize("99", "300"), "自定义录制区域宽度需不小于100，高度不小于100");
    EXPECT_EQ(CheckAreaSize("300", "99"), "自定义录制区域宽度需不小于100，高度不小于100");
    EXPECT_EQ(CheckAreaSize("100", "100"), "");
}

// A drag that would leave less than 100 pixels stops at 100. For example, the left edge moved 120
// would leave 80, so it stops at 600. Edges stop at the screen. kEdgeAll moves the whole 200x200
// area: right edge clamped at 1920 puts the left at 1720, while dy 10 still applies.
TEST(AreaSelection, DragsStopAtTheMinimumSizeAndTheScreen) {
    struct Case {
        const char* what;
        int edges, dx, dy;
        SelectionRect expected;
    };
    // A 200x200 area with its left, top, right and bottom at 500, 400, 700 and 600.
    const SelectionRect start{500, 400, 700, 600};
    const Case cases[] = {
        {"left edge right past 80 wide", kEdgeLeft, 120, 0, {600, 400, 700, 600}},
        {"top edge down past 60 high", kEdgeTop, 0, 140, {500, 500, 700, 600}},
        {"right edge off the screen", kEdgeRight, 5000, 0, {500, 400, 1920, 600}},
        {"top-left corner off the screen", kEdgeLeft | kEdgeTop, -900, -900, {0, 0, 700, 600}},
        {"bottom edge up past the top", kEdgeBottom, 0, -300, {500, 400, 700, 500}},
        {"moved past the right edge", kEdgeAll, 5000, 10, {1720, 410, 1920, 610}},
        {"moved past the top-left", kEdgeAll, -900, -900, {0, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        SelectionRect area = start;
        DragSelection(area, c.edges, c.dx, c.dy, 1920, 1080);
        EXPECT_EQ(area, c.expected) << c.what;
    }
}

TEST(AreaSelection, HandlesInTableOrder) {
    // Eight handles; the table's order fixes index 1 as the top edge and 6 as the bottom.
    ASSERT_EQ(std::size(kSelectionHandles), 8u);
    EXPECT_STREQ(kSelectionHandles[1].name, "nsBtn");
    EXPECT_EQ(kSelectionHandles[1].edges, kEdgeTop);
    EXPECT_STREQ(kSelectionHandles[6].name, "nBtn");
    EXPECT_EQ(kSelectionHandles[6].edges, kEdgeBottom);
}

TEST(AreaSelection, TypedValuesAndEvenResult) {
    EXPECT_FALSE(TypedAreaFits(10, 10, 99, 300, 1920, 1080));
    EXPECT_TRUE(TypedAreaFits(10, 10, 640, 300, 1920, 1080));
    // 1300 plus a width of 640 is 1940, past the 1920 screen.
    EXPECT_FALSE(TypedAreaFits(1300, 10, 640, 300, 1920, 1080)) << "reaches the right edge";
    // An odd size grows by one toward the top-left: left 10 becomes 9 for width 302. Where that
    // side is at 0 it grows the other way instead, so bottom 201 becomes 202.
    EXPECT_EQ(MakeEvenArea({10, 0, 311, 201}), (SelectionRect{9, 0, 311, 202}));
    EXPECT_EQ(MakeEvenArea({0, 5, 101, 106}), (SelectionRect{0, 4, 102, 106}));
    EXPECT_EQ(MakeEvenArea({2, 2, 102, 102}), (SelectionRect{2, 2, 102, 102}));
}

TEST(AreaSelection, TipGoesBelowOrInsideRightAligned) {
    // Below the area and right-aligned: x is 1100 minus the 400 tip, 700; y is 400 plus 300 plus a
    // 4 gap, 704. When the area reaches the bottom, the tip goes inside, 4 in from its right and
    // the screen's bottom. A negative x is clamped to 0.
    const TipPosition below = PlaceSelectionTip(500, 400, 600, 300, 400, 34, 1080);
    EXPECT_EQ(below.x, 700);
    EXPECT_EQ(below.y, 704);
    const TipPosition inside = PlaceSelectionTip(500, 700, 600, 380, 400, 34, 1080);
    EXPECT_EQ(inside.x, 696);
    EXPECT_EQ(inside.y, 1080 - 34 - 4);
    const TipPosition left = PlaceSelectionTip(0, 100, 200, 200, 400, 34, 1080);
    EXPECT_EQ(left.x, 0);
}

// The bar stays out of the recorded area where the screen leaves room for it.
TEST(AreaSelection, ControlBarGoesOutsideTheArea) {
    const struct {
        const char* name;
        int x, y, width, height;
        int barX, barY;
    } cases[] = {
        {"below", 500, 300, 600, 400, 680, 708},
        {"above, the area reaching the bottom", 500, 600, 600, 480, 680, 540},
        {"right, the area as tall as the screen", 100, 0, 900, 1080, 1008, 0},
        {"left", 900, 0, 1020, 1080, 472, 0},
        {"corner, whole screen", 0, 0, 0, 0, 1484, 16},
        {"corner, an area filling the screen", 0, 0, 1920, 1080, 1484, 16},
    };
    for (const auto& c : cases) {
        // The 420x52 bar is right-aligned 8 below the area (1100 - 420 = 680, 700 + 8 = 708), else
        // 8 above, else 8 right or left. When nothing fits, it sits 16 in from the top-right
        // corner (1920 - 420 - 16 = 1484); a 0x0 area counts as the whole screen.
        const TipPosition bar = PlaceControlBar(c.x, c.y, c.width, c.height, 420, 52, 1920, 1080);
        EXPECT_EQ(bar.x, c.barX) << c.name;
        EXPECT_EQ(bar.y, c.barY) << c.name;
    }
}

TEST(RecordChecks, DroppedPicturesAreToldOnlyWhenTheyShow) {
    const struct {
        int64_t dropped, written, longestGapMs;
        bool told;
    } cases[] = {
        {0, 1800, 34, false},  {5, 1800, 67, false},  {18, 1782, 67, false},
        {19, 1782, 67, true},  {0, 1800, 600, true},  {3, 300, 501, true},
    };
    // 18 of 1800 dropped (exactly 1%) is not told and 19 of 1801 is. A gap of 501 ms or more is
    // told even with few drops.
    for (const auto& c : cases)
        EXPECT_EQ(DroppedPicturesMatter(c.dropped, c.written, c.longestGapMs), c.told)
            << c.dropped << " of " << c.dropped + c.written << ", gap " << c.longestGapMs << " ms";
}
