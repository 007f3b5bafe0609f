/*
 * Table tests for the media helpers: overlay placement within a frame, clock text, file-name and
 * path checks, and timestamped names.
 */
#include <regex>

#include "media/MediaHelpers.h"
#include "platform/LocalTime.h"
#include "tests/support/TestEnv.h"

namespace {

// type picks the anchoring corner as the case names show: 0 top left, 1 top right, 2 bottom right,
// 3 bottom left. The percentages are of the frame width and height, and left, top, right and
// bottom are the expected edges.
struct OverlayCase {
    const char* what;
    int type, xPercent, yPercent, widthPercent, frameWidth, frameHeight, imageWidth, imageHeight;
    int left, top, right, bottom;
};

// Worked top-left case: 5% of 853 is 42 and 5% of 480 is 24, and 20% of 853 gives a width of 170.
// The height 170 * 100 / 200 = 85 is made even to 84, giving 42, 24, 212, 108. An unknown corner
// is not clamped, and an image without width gives a rectangle of zero height.
TEST(FitOverlayRect, PlacesPerCornerClampsAndRoundsToEven) {
    const OverlayCase cases[] = {
        {"top-left logo", 0, 5, 5, 20, 853, 480, 200, 100, 42, 24, 212, 108},
        {"bottom-right logo", 2, 5, 5, 20, 853, 480, 200, 100, 640, 370, 810, 454},
        {"top-right", 1, 5, 5, 20, 853, 480, 200, 100, 640, 24, 810, 108},
        {"bottom-left", 3, 5, 5, 20, 853, 480, 200, 100, 42, 370, 212, 454},
        // 90% + 20% of 1000 crosses the right edge: shortened to 100 wide.
        {"too wide, left anchor", 0, 90, 0, 20, 1000, 500, 100, 100, 900, 0, 1000, 200},
        {"too wide, right anchor moves to 0", 1, 90, 0, 20, 1000, 500, 100, 100, 0, 0, 100, 200},
        {"too tall, bottom anchor moves to 0", 3, 0, 80, 50, 400, 300, 100, 100, 0, 0, 200, 60},
        {"too tall, top anchor", 0, 0, 80, 50, 400, 300, 100, 100, 0, 240, 200, 300},
        // 7% of 101 = 7, 33% of 101 = 33, 33 * 3 / 2 = 49: all made even.
        {"odd values made even", 0, 7, 7, 33, 101, 101, 2, 3, 6, 6, 38, 54},
        {"unknown corner: no clamping", 9, 90, 90, 50, 100, 100, 1, 1, 90, 90, 140, 140},
        {"image without width", 0, 10, 10, 20, 100, 100, 0, 50, 10, 10, 30, 10},
        // The picture-in-picture settings preview.
        {"pip preview", 2, 0, 0, 25, 853, 480, 164, 174, 640, 254, 852, 478},
    };
    for (const OverlayCase& c : cases) {
        OverlayRect rect = FitOverlayRect(c.type, c.xPercent, c.yPercent, c.widthPercent,
                                          c.frameWidth, c.frameHeight, c.imageWidth, c.imageHeight);
        EXPECT_EQ(rect.left, c.left) << c.what;
        EXPECT_EQ(rect.top, c.top) << c.what;
        EXPECT_EQ(rect.right, c.right) << c.what;
        EXPECT_EQ(rect.bottom, c.bottom) << c.what;
    }
}

// The text is hours:minutes:seconds;hundredths, with hours not wrapped at 24. 5 ms is added before
// cutting to hundredths, so 123456 becomes 123461 and shows as 0:02:03;46.
TEST(FormatClock, RoundsToHundredthsWithCarry) {
    const std::pair<int, const char*> cases[] = {
        {0, "0:00:00;00"},
        {3723995, "1:02:04;00"},  // the added 5 ms carry into the seconds
        {3723994, "1:02:03;99"},
        {59999, "0:01:00;00"},
        {123456, "0:02:03;46"},
        {36000000, "10:00:00;00"},
        {2147483647, "596:31:23;65"},  // no overflow from the rounding
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatClock(ms), text) << ms;
}

// File names reject colons and both slashes as well as every character that paths reject. Paths
// accept separators and a drive colon but not " * ? < > |. The empty text passes both checks.
TEST(NameChecks, FileNamesRejectSeparatorsAndColonPathsAcceptThem) {
    struct Case {
        const char* text;
        bool validFileName, validPath;
    };
    const Case cases[] = {
        {"", true, true},
        {"录屏2026-03-07 09_05_00", true, true},
        {"a:b", false, true},
        {"C:\\videos", false, true},
        {"/home/user/视频", false, true},
        {"a/b", false, true},
        {"a\"b", false, false},
        {"a*b", false, false},
        {"a?b", false, false},
        {"a<b", false, false},
        {"a>b", false, false},
        {"a|b", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFileName(c.text), c.validFileName) << c.text;
        EXPECT_EQ(IsValidPath(c.text), c.validPath) << c.text;
    }
}

// The name is the prefix followed by the local date and time as YYYY-MM-DD HH_MM_SS, so an empty
// prefix leaves 10 + 1 + 8 = 19 characters. Year and month are compared with the time read just
// before the call.
TEST(MakeTimestampName, PrefixThenLocalDateAndTime) {
    LocalDateTime before = CurrentLocalTime();
    std::string name = MakeTimestampName("录屏");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match,
                                 std::regex("录屏(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2})_(\\d{2})_(\\d{2})")))
        << name;
    EXPECT_EQ(std::stoi(match[1]), before.year);
    EXPECT_EQ(std::stoi(match[2]), before.month);
    EXPECT_GE(std::stoi(match[3]), 1);
    EXPECT_EQ(MakeTimestampName("").size(), 19u);
}

}  // namespace
