// The slide-show page: a small presentation made for the test is chosen in the file dialog,
// LibreOffice Impress shows it full screen, the screen and the sine microphone are recorded,
// and F10 ends the recording.
#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <thread>

#include "store/DataStore.h"
#include "store/RecordHistory.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/main/CMainWnd.h"
#include "ui/record/CPPTRecordWnd.h"

namespace {

// One red slide, as a flat presentation converted to .odp by Impress itself.
std::string MakePresentation() {
    // The flat XML is written next to the converted file because the conversion below runs in
    // TestDir.
    const std::string flat = TestDir() + "/deck.fodp";
    // The single slide holds one red, unstroked rectangle 28cm by 21cm.
    std::ofstream(flat) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="red" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#FF0000" draw:stroke="none"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation><draw:page draw:name="one">
  <draw:rect draw:style-name="red" svg:x="0cm" svg:y="0cm" svg:width="28cm" svg:height="21cm"/>
 </draw:page></office:presentation></office:body>
</office:document>
)";
    // Conversion output is discarded, so a failed conversion shows up only as a missing deck.odp,
    // which the test checks right after.
    RunShell("cd '" + TestDir() + "' && soffice --headless --convert-to odp deck.fodp >/dev/null 2>&1");
    return TestDir() + "/deck.odp";
}

// The X window of the running slide show, or empty.
std::string SlideShowWindow() {
    // Takes the first visible window whose title starts with "Presenting"; head -1 keeps a single
    // id even if several match.
    std::string id = CaptureShell("xdotool search --onlyvisible --name '^Presenting' 2>/dev/null | head -1");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    // Trailing newlines are stripped above, so an empty result means no slide show window was
    // found.
    return id;
}

}  // namespace

TEST(RecordSlideShow, PresentationRunsFullScreenWhileTheScreenIsRecorded) {
    QC_REQUIRE_DISPLAY();
    QC_REQUIRE_SOUND();
    // A missing soffice fails the test when QUILLCAST_TEST_ENV is set and only skips it elsewhere.
    if (RunShell("command -v soffice >/dev/null") != 0) {
        if (getenv("QUILLCAST_TEST_ENV")) FAIL() << "soffice missing: scripts/install-deps.sh installs it";
        GTEST_SKIP() << "needs LibreOffice Impress";
    }
    DisplayApp();
    const std::string presentation = MakePresentation();
    ASSERT_TRUE(std::filesystem::exists(presentation));
    CMainWnd window;
    ASSERT_TRUE(window.Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)));
    window.CenterWindow();
    window.ShowWindow(true);
    Pump(300);
    const std::string folder = TestDir() + "/slides";
    MessageRecorder messages;
    std::atomic<bool> done{false};
    std::string show;
    std::string showGeometry;
    std::thread script([&] {
        ClickAt(OnUi([&] { return CentreOf(window.FindControl<QWidget>("pptRecordBtn")); }));
        CPPTRecordWnd* page = nullptr;
        ASSERT_TRUE(Eventually([&] { return (page = OnUi([] { return VisibleWindow<CPPTRecordWnd>(); })); }));
        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("startRecordBtn")); }));
        // Starting before any presentation is chosen must raise one message; the check after the
        // join expects exactly one in total.
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return messages.texts.size(); }) == 1u; }));

        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("openPptBtn")); }));
        ASSERT_TRUE(Eventually([] { return OnUi([] { return VisibleWindow<QFileDialog>() != nullptr; }); }));
        // xdotool types into whichever window has focus, so this pause sits between the dialog
        // appearing and the typing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The full path is typed into the file dialog, and Return accepts it.
        RunShell("xdotool type --delay 20 '" + presentation + "' && xdotool key Return");
        ASSERT_TRUE(Eventually([&] {
            return OnUi([&] { return page->FindControl<QLabel>("pptNameLabel")->text(); }) == "deck.odp";
        }));
        OnUi([&] {
            page->FindControl<QLineEdit>("savePathEdit")->setText(QString::fromStdString(folder));
            page->FindControl<QLineEdit>("fileNameEdit")->setText("slides");
            // The sine microphone is chosen so that the final HasAudio check has a source to find.
            page->FindControl<QComboBox>("audioCombo")->setCurrentText(QString::fromStdString(SineMicrophone()));
        });
        ClickAt(OnUi([&] { return CentreOf(page->FindControl<QWidget>("startRecordBtn")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return window.recordState(); }) == kRecordRecording; }));
        // Impress can take a while to start, so this poll allows up to 30 seconds.
        ASSERT_TRUE(Eventually([&] { return !(show = SlideShowWindow()).empty(); }, 30000)) << "the show runs";
        // The geometry is captured while the show is still up; it is checked after the join for a
        // 1920x1080 window.
        showGeometry = CaptureShell("xdotool getwindowgeometry " + show + " | grep Geometry");
        // Two seconds of the running show are recorded before F10 stops it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        PressKey("F10");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return window.recordState(); }) == kRecordIdle; }));
        done = true;
    });
    // The 55-second cap also bounds the wait when an ASSERT in the script returns early without
    // setting done.
    WaitFor([&] { return done.load(); }, 55000);
    script.join();
    // The office suite this test started (found by the test's own presentation path); its
    // full-screen window would cover later tests.
    std::istringstream pids(CaptureShell("pgrep -f -- '--show " + presentation + "'"));
    // SIGTERM goes first; only the processes still running after the window has waited up to 10
    // seconds get SIGKILL.
    for (int pid; pids >> pid;) kill(pid, SIGTERM);
    if (!WaitFor([] { return SlideShowWindow().empty(); }, 10000)) {
        std::istringstream left(CaptureShell("pgrep -f -- '--show " + presentation + "'"));
        for (int pid; left >> pid;) kill(pid, SIGKILL);
    }
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts[0], "请先选择PPT文件");
    EXPECT_EQ(messages.texts.size(), 1u);
    // The show's window must cover the full 1920x1080 screen.
    EXPECT_NE(showGeometry.find("1920x1080"), std::string::npos) << showGeometry;
    const std::string path = folder + "/slides.mp4";
    // The history row can appear after the state returns to idle, so this polls for up to 10
    // seconds.
    EXPECT_TRUE(WaitFor([&] {
        for (const RecordItem& item : DataStore::instance().recordHistory().items())
            if (item.FilePath == path) return true;
        return false;
    }, 10000));
    // The recorded frame size must match the full-screen show.
    EXPECT_EQ(VideoSize(path), "1920x1080");
    EXPECT_TRUE(HasAudio(path));
}
