#include <cstdlib>
#include <filesystem>

#include "app/Folders.h"
#include "media/ConverterTool.h"
#include "platform/Process.h"
#include "tests/support/TestEnv.h"

namespace {

using Arguments = std::vector<std::string>;

TEST(SplitCommandLine, ReadsArgumentsAsWindowsProgramsDo) {
    const std::pair<const char*, Arguments> cases[] = {
        {"", {}},
        {"   ", {}},
        {"-y -i a.png", {"-y", "-i", "a.png"}},
        {"  -y\t\t-i  ", {"-y", "-i"}},
        {"-i \"/a b/c.mp4\" -y", {"-i", "/a b/c.mp4", "-y"}},
        {"\"\"", {""}},
        {"x\"y z\"w", {"xy zw"}},
        {"a\\b\\\\c", {"a\\b\\\\c"}},        // backslashes not before a quote are literal
        {"\"a\\\"b\"", {"a\"b"}},            // odd run: literal quote
        {"\"a\\\\\" b", {"a\\", "b"}},       // even run: half, and the quote closes
        {"\"a\\\\\\\"b\"", {"a\\\"b"}},      // three before a quote: one and a literal quote
        {"\"unterminated arg", {"unterminated arg"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

TEST(ConverterArguments, HaveTheToolsFormatsAndSurviveAnyPath) {
    EXPECT_EQ(ThumbnailArguments("/v/in.mp4", 156, 100, "/c/out.png"),
              "-i \"/v/in.mp4\" -y -f image2 -s 156*100 -vframes 1 \"/c/out.png\"");
    EXPECT_EQ(ScaledLogoArguments("/l/logo.png", 170, 84, kPreviewCaptionFileName),
              "-y -i \"/l/logo.png\" -s 170x84 \"" + GetCacheDir() + "/fitCaption.png\"");
    EXPECT_EQ(EditCaptionFileName(12), "editCaption12.png");

    // A path must reach the tool as one unchanged argument, whatever it holds: no extra
    // arguments can be smuggled in through a quote.
    for (std::string path : {"/a b/c.mp4", "/q\"x\" -f null \"/y.mp4", "/back\\slash\\",
                             "/x\\\"y", "/视频/录屏 1.mp4"}) {
        Arguments split = SplitCommandLine(ThumbnailArguments(path, 1, 2, path));
        ASSERT_EQ(split.size(), 10u) << path;
        EXPECT_EQ(split[1], path);
        EXPECT_EQ(split[9], path);
    }
}

TEST(RunConverterTool, MakesAThumbnailOfTheRequestedSizeInANewFolder) {
    RunFfmpeg("-f lavfi -i testsrc2=size=320x240:rate=10:d=1 -pix_fmt yuv420p \"clip 1.mp4\"");
    std::string image = TestDir() + "/thumbs/deep/er/row \"1\".png";
    ASSERT_TRUE(MakeThumbnail(TestDir() + "/clip 1.mp4", 156, 100, image));
    ASSERT_TRUE(std::filesystem::exists(image));
    EXPECT_EQ(ProbeField(image, "stream=width,height"), "156\n100");
}

TEST(RunConverterTool, ScalesALogoIntoTheCacheFolder) {
    RunFfmpeg("-f lavfi -i color=red:size=200x100 -frames:v 1 logo.png");
    ASSERT_TRUE(RunConverterTool(ScaledLogoArguments(TestDir() + "/logo.png", 170, 84,
                                                     EditCaptionFileName(3))));
    EXPECT_EQ(ProbeField(GetCacheDir() + "/editCaption3.png", "stream=width,height"), "170\n84");
}

TEST(RunConverterTool, TrueWhenTheToolEndsInFailureFalseWhenItCannotStart) {
    // The tool ran and failed (no such input): callers look for the image, not the code.
    EXPECT_TRUE(RunConverterTool("-i \"" + TestDir() + "/missing.mp4\" \"" + TestDir() + "/x.png\""));
    EXPECT_FALSE(std::filesystem::exists(TestDir() + "/x.png"));

    // No ffmpeg beside the test program, and none on an empty PATH.
    std::filesystem::create_directories(TestDir() + "/empty");
    setenv("PATH", (TestDir() + "/empty").c_str(), 1);
    EXPECT_EQ(ConverterToolPath(), "ffmpeg");
    EXPECT_FALSE(RunConverterTool("-version"));
}

TEST(RunProcessAndWait, ReportsExitStatusAndGivesNoDescriptors) {
    int status = -1;
    ASSERT_TRUE(RunProcessAndWait("/bin/sh", {"-c", "exit 7"}, &status));
    EXPECT_EQ(status, 7);
    // Only the three standard streams reach the child.
    FILE* kept = fopen((TestDir() + "/held.txt").c_str(), "w");
    ASSERT_TRUE(kept);
    std::string listing = TestDir() + "/fds.txt";
    ASSERT_TRUE(RunProcessAndWait("/bin/sh", {"-c", "ls /proc/self/fd > '" + listing + "'"}, &status));
    fclose(kept);
    EXPECT_EQ(CaptureShell("wc -l < '" + listing + "'"), "4\n");  // 0, 1, 2 and ls's own
    EXPECT_FALSE(RunProcessAndWait("/no/such/program", {}));
}

}  // namespace
