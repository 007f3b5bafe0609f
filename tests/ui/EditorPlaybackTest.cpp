// A real playback in the editor under the test desktop: SDL draws into the preview's native
// window and the sound goes to PulseAudio. Play, pause, resume, play to the end.
#include <QAbstractButton>
#include <atomic>

#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/editor/MediaEditorController.h"

namespace {

struct EditorPlaybackTest : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        DisplayApp();
    }
    void TearDown() override {
        if (CMediaEditorWnd* open = CMediaEditorWnd::Current()) open->Close(0);
        Pump(50);
    }
};

TEST_F(EditorPlaybackTest, PlaysPausesResumesAndEndsWithThePlayButtonBack) {
    const std::string clip = MakeFlashBeepClip("flashes.mp4", 3);
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("flashes", 1, 1));
    info.Lanes[0]->insertFragment(*EditFragment::makeFragment(VideoInfo{clip, 1, 1, 3000, 0}, 0, 0, 3000));
    EditItem* project = DataStore::instance().editHistory().New(info);
    CMediaEditorWnd* window = OpenMediaEditor(project);
    ASSERT_NE(window, nullptr);
    CSDLPlayerViewUI* view = window->editor()->player();
    ASSERT_TRUE(WaitFor([&] { return view->isVisible() && view->width() > 0; }));
    EXPECT_TRUE(view->usesSdl()) << "the preview draws with SDL into its native window";

    DrawnPictures pictures(view);
    std::vector<int64_t>& drawn = pictures.pts();
    auto* play = window->FindControl<QAbstractButton>("playBtn");
    auto* pause = window->FindControl<QAbstractButton>("pauseBtn");
    Pump(500);  // the still frame at the cursor, and its redraw once the view's converters are built
    drawn.clear();
    play->click();
    EXPECT_TRUE(pause->isVisible());
    EXPECT_FALSE(play->isVisible());
    ASSERT_TRUE(WaitFor([&] { return drawn.size() >= 10; }, 10000));

    pause->click();
    EXPECT_TRUE(play->isVisible());
    Pump(150);  // what was already on its way lands
    const size_t frozen = drawn.size();
    const int cursor = window->editor()->timeline()->cursor();
    Pump(500);
    EXPECT_EQ(drawn.size(), frozen) << "no new picture while paused";
    EXPECT_EQ(window->editor()->timeline()->cursor(), cursor);

    play->click();
    ASSERT_TRUE(WaitFor([&] { return play->isVisible(); }, 15000)) << "the end brings the play button back";
    EXPECT_FALSE(pause->isVisible());
    EXPECT_NEAR(window->editor()->timeline()->cursor(), 3000, 20);
    EXPECT_GE(drawn.size(), 60u) << "25 pictures a second, none dropped";
    // In order; a picture drawn again (the view re-shows its frame after a rebuild) is no step back.
    for (size_t i = 1; i < drawn.size(); ++i) ASSERT_GE(drawn[i], drawn[i - 1]) << i;
    EXPECT_GT(drawn[frozen], drawn[frozen - 1]);
    EXPECT_LE(drawn[frozen] - drawn[frozen - 1], 80) << "resuming continues without a jump";
}

}  // namespace
