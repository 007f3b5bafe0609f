// Sound stays with its picture in recordings, across a pause: a clip of flashes and beeps
// played on the desktop, recorded with the computer's sound.
#include <cmath>

#include "platform/CaptureDevices.h"
#include "record/DSRecorder.h"
#include "tests/record/RecordTestUtil.h"
#include "tests/support/SyncProbe.h"

TEST(RecordingSyncTest, BeepsStayWithTheirFlashesAcrossAPause) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    const std::string clip = TestDir() + "/flashes.mkv";
    ASSERT_TRUE(MakeFlashBeepClip(clip, 9));
    const std::string path = TestDir() + "/synced.mp4";
    auto* recorder = new DSRecorder(path, kSoundOutputDeviceName, "");
    recorder->cropWidth = 320;
    recorder->cropHeight = 240;
    ASSERT_TRUE(recorder->start()) << recorder->errorMessage;
    PlayClipOnDesktop(clip, TestDir() + "/player.log");
    // The player's window on the screen, and a moment for its sound to flow.
    for (int i = 0; i < 50 && CaptureShell("xdotool search --name flashes.mkv").empty(); ++i) Sleep(100);
    Sleep(500);
    recorder->resume();
    Sleep(3000);
    recorder->pause();
    Sleep(1000);
    recorder->resume();
    Sleep(3000);
    recorder->stop();
    WaitForRecorders();

    const std::vector<SyncEvent> events = MeasureSync(path);
    std::string listing;
    for (const SyncEvent& e : events)
        listing += std::to_string(e.flashSeconds) + "s: " + std::to_string(e.offsetMs()) + " ms\n";
    ASSERT_GE(events.size(), 4u) << listing << CaptureShell("cat '" + TestDir() + "/player.log'")
                                 << ProbeField(path, "stream=duration");
    const SyncSummary summary = Summarize(events);
    // Loose bounds: the benchmark measures the figures; this catches a shifted stream.
    EXPECT_LT(std::fabs(summary.meanMs), 45) << listing;
    EXPECT_LT(summary.worstMs, 90) << listing;
}
