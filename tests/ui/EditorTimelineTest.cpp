// The timeline control: scale, hit tests and edge zones, the drags and their clamps, the
// marks and the play head, painting choices and vertical scrolling, driven with mouse events.
#include <QScrollBar>

#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CMediaEditControlUI.h"
#include "ui/editor/ScrollListener.h"

namespace {

VideoInfo Media(int durationMs = 100000) { return VideoInfo{"/m/a.mp4", 1, 1, durationMs, 0}; }

// Lane 0: [0, 2000) and [3000, 5000) showing the file from 5000 ms on; lane 1: [1000, 4000).
EditInfo TwoLanes() {
    EditInfo info;
    info.Lanes.push_back(std::make_unique<MediaLane>("a", 1, 1));
    info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(Media(), 0, 0, 2000));
    info.Lanes[0]->Fragments.push_back(EditFragment::makeFragment(Media(), 3000, 5000, 2000));
    info.Lanes.push_back(std::make_unique<MediaLane>("b", 1, 1));
    info.Lanes[1]->Fragments.push_back(EditFragment::makeFragment(Media(), 1000, 0, 3000));
    return info;
}

struct EditorTimelineTest : ::testing::Test {
    void SetUp() override {
        OffscreenApp();
        control = std::make_unique<CMediaEditControlUI>();
        control->resize(900, 300);
        control->setModel(&model);
        control->setScale(1, 10);  // 1 px = 10 ms
        control->show();
    }
    QWidget* view() { return control->viewport(); }
    // The point of a time in a lane row.
    QPoint At(int timeMs, int lane) {
        return QPoint(timeMs / 10, CMediaEditControlUI::kRulerHeight + lane * CMediaEditControlUI::kLaneHeight + 20);
    }
    QPoint OnRuler(int timeMs) { return QPoint(timeMs / 10, 25); }
    // The outer part of the right mark: its inner part lies under the play head beside it.
    QPoint RightMark() { return QPoint(control->cutRightRect().right() - 2, control->cutRightRect().center().y()); }
    EditFragment& Fragment(int lane, int index) { return *model.Lanes[lane]->Fragments[index]; }

    EditInfo model = TwoLanes();
    std::unique_ptr<CMediaEditControlUI> control;
};

TEST_F(EditorTimelineTest, ZoomSliderValuesGiveTheScale) {
    struct Case {
        int slider, px, ms;
    };
    for (const Case& c : {Case{100, 30, 100}, Case{60, 29, 23700}, Case{1, 29, 200000}}) {
        const auto scale = CMediaEditControlUI::ZoomScale(c.slider);
        EXPECT_EQ(scale.pxPerUnit, c.px) << c.slider;
        EXPECT_EQ(scale.msPerUnit, c.ms) << c.slider;
    }
}

TEST_F(EditorTimelineTest, BarsOfTwelvePixelsAndMoreHaveCorners) {
    EXPECT_EQ(CMediaEditControlUI::FragmentImage(false, 11), "file='edit\\unselect_fragment.png'");
    EXPECT_EQ(CMediaEditControlUI::FragmentImage(false, 12), "file='edit\\unselect_fragment.png' corner='6,6,6,6'");
    EXPECT_EQ(CMediaEditControlUI::FragmentImage(true, 12), "file='edit\\select_fragment.png' corner='6,6,6,6'");
}

TEST_F(EditorTimelineTest, PressSelectsByLaneAndTimeAndPicksTheDragByEdgeZone) {
    struct Case {
        QPoint point;
        EditFragment* expected;
        CMediaEditControlUI::DragMode mode;
    };
    const Case cases[] = {
        {At(3020, 0), &Fragment(0, 1), CMediaEditControlUI::kResizeStart},  // 2 px into the start zone
        {At(4000, 0), &Fragment(0, 1), CMediaEditControlUI::kMove},
        {At(4960, 0), &Fragment(0, 1), CMediaEditControlUI::kResizeEnd},
        {At(1500, 1), &Fragment(1, 0), CMediaEditControlUI::kMove},
    };
    for (const Case& c : cases) {
        SendMouse(view(), QEvent::MouseButtonPress, c.point);
        EXPECT_EQ(control->selected(), c.expected);
        EXPECT_EQ(control->dragMode(), c.mode);
        SendMouse(view(), QEvent::MouseButtonRelease, c.point);
    }
    // Empty space and the row below the last lane keep the selection.
    SendMouse(view(), QEvent::MouseButtonPress, At(2500, 0));
    SendMouse(view(), QEvent::MouseButtonRelease, At(2500, 0));
    SendMouse(view(), QEvent::MouseButtonPress, At(1500, 2));
    SendMouse(view(), QEvent::MouseButtonRelease, At(1500, 2));
    EXPECT_EQ(control->selected(), &Fragment(1, 0));
}

TEST_F(EditorTimelineTest, MovingStopsAtTheNeighboursAndAtZero) {
    BroadcastCounter counter({TimelineEdited, TimelineMoved});
    Drag(view(), At(4000, 0), At(1000, 0));  // left past the predecessor's end
    EXPECT_EQ(Fragment(0, 1).LaneTime, 2000);
    EXPECT_EQ(counter.counts[TimelineEdited], 1);
    Drag(view(), At(1000, 0), At(0, 0) - QPoint(50, 0));  // the first fragment past 0
    EXPECT_EQ(Fragment(0, 0).LaneTime, 0);
    Drag(view(), At(1000, 0), At(1900, 0));  // right into its successor at 2000
    EXPECT_EQ(Fragment(0, 0).LaneTime, 0);
    EXPECT_EQ(Fragment(0, 0).Duration, 2000);
    EXPECT_EQ(counter.counts[TimelineMoved], 0);
}

TEST_F(EditorTimelineTest, ResizingKeepsAHundredMillisecondsAndStopsAtNeighbours) {
    // Start edge dragged far left: stops at the predecessor's end; the file end stays.
    Drag(view(), At(3020, 0), At(200, 0));
    EXPECT_EQ(Fragment(0, 1).LaneTime, 2000);
    EXPECT_EQ(Fragment(0, 1).FileTime, 4000);
    EXPECT_EQ(Fragment(0, 1).end(), 5000);
    // Start edge dragged past the end: 100 ms remain.
    Drag(view(), At(2020, 0), At(6000, 0));
    EXPECT_EQ(Fragment(0, 1).Duration, 100);
    EXPECT_EQ(Fragment(0, 1).end(), 5000);
    // End edge of the first fragment dragged right: stops at its successor's start.
    Drag(view(), At(1980, 0), At(8000, 0));
    EXPECT_EQ(Fragment(0, 0).Duration, 4900);
    // End edge dragged left past the start: 100 ms.
    Drag(view(), At(4880, 0), At(0, 0) + QPoint(1, 0));
    EXPECT_EQ(Fragment(0, 0).Duration, 100);
}

TEST_F(EditorTimelineTest, MarksFollowThePlayHeadUntilARangeIsMarked) {
    BroadcastCounter counter({TimelineMoved});
    SendMouse(view(), QEvent::MouseButtonPress, OnRuler(2000));
    SendMouse(view(), QEvent::MouseButtonRelease, OnRuler(2000));
    EXPECT_EQ(control->cursor(), 2000);
    EXPECT_EQ(control->markStart(), 2000);
    EXPECT_EQ(control->markEnd(), 2000);

    Drag(view(), control->playRect().center(), control->playRect().center() + QPoint(100, 0));
    EXPECT_EQ(control->cursor(), 3000);
    EXPECT_EQ(control->markStart(), 3000);
    EXPECT_EQ(control->markEnd(), 3000);

    // Marking a range: the right mark carries the cursor sitting on it.
    Drag(view(), RightMark(), RightMark() + QPoint(150, 0));
    EXPECT_EQ(control->markStart(), 3000);
    EXPECT_EQ(control->markEnd(), 4500);
    EXPECT_EQ(control->cursor(), 4500);

    Drag(view(), control->playRect().center(), control->playRect().center() - QPoint(400, 0));
    EXPECT_EQ(control->cursor(), 500);
    EXPECT_EQ(control->markStart(), 3000);
    EXPECT_EQ(control->markEnd(), 4500);
    // Never before 0.
    Drag(view(), control->playRect().center(), control->playRect().center() - QPoint(400, 0));
    EXPECT_EQ(control->cursor(), 0);
    EXPECT_GE(counter.counts[TimelineMoved], 5);
}

TEST_F(EditorTimelineTest, CuttingTheMarkedRangeClosesEveryLane) {
    control->setCursor(1000);
    Drag(view(), RightMark(), RightMark() + QPoint(200, 0));
    ASSERT_EQ(control->markEnd(), 3000);
    control->cutMarked();
    EXPECT_EQ(control->markEnd(), 1000);
    EXPECT_EQ(control->cursor(), 1000);
    ASSERT_EQ(model.Lanes[0]->Fragments.size(), 2u);
    EXPECT_EQ(Fragment(0, 0).Duration, 1000);
    EXPECT_EQ(Fragment(0, 1).LaneTime, 1000);
    EXPECT_EQ(model.duration(), 3000);
}

class ScrollRecorder : public ScrollListener {
public:
    void onScroll(int y) override { positions.push_back(y); }
    std::vector<int> positions;
};

TEST_F(EditorTimelineTest, VerticalScrollingIsReportedToTheLaneList) {
    for (int i = 0; i < 10; ++i) model.Lanes.push_back(std::make_unique<MediaLane>("more", 1, 1));
    ScrollRecorder recorder;
    control->setScrollListener(&recorder);
    control->relayout();
    QScrollBar* bar = control->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(80);
    ASSERT_FALSE(recorder.positions.empty());
    EXPECT_EQ(recorder.positions.back(), 80);
    // A press in the lanes now hits by the scrolled position: row 0 on screen is lane 2.
    SendMouse(view(), QEvent::MouseButtonPress, At(1500, 0) + QPoint(0, 0));
    SendMouse(view(), QEvent::MouseButtonRelease, At(1500, 0));
    EXPECT_EQ(control->selected(), nullptr);
}

TEST_F(EditorTimelineTest, TooltipNamesFileAndTimes) {
    EXPECT_EQ(CMediaEditControlUI::TooltipText(Fragment(0, 1)),
              "文件：/m/a.mp4\n泳道时间：0:00:03.000\n文件时间：0:00:05.000\n时长：0:00:02.000");
}

}  // namespace
