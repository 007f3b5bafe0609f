/*
 * Table-driven tests for the editing timeline: a MediaLane holds EditFragments, each placed by a
 * Span of lane time, file time and duration in milliseconds, and EditInfo stacks lanes with lane 0
 * on top. LaneOf builds a lane from Spans and SpansOf reads one back in stored order, so each case
 * states the whole resulting lane. Edits that cut or insert must keep lane time and file time
 * moving together. New pieces take the lane's enable flags, limited by the file's streams, and
 * fragment data is copied rather than shared.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/editor/TimelineFixture.h"

// insertFragment places pieces of the new fragment only in time that no existing fragment covers,
// and each piece keeps the offset between lane time and file time. In "tail past the last
// fragment" the span [500, 1500) overlaps [0, 1000). So one piece starts at lane 1000, with file
// time 700 + 500 = 1200, and lasts 500. Zero or negative lengths insert nothing, and the end time
// near INT_MAX must be computed without overflow.
TEST(MediaLane, InsertFragmentFillsOnlyFreeTime) {
    struct Case {
        const char* name;
        std::vector<Span> lane;
        Span inserted;
        std::vector<Span> expected;
    } cases[] = {
        {"fully covered span adds nothing", {{0, 0, 10000}}, {2000, 7000, 1000}, {{0, 0, 10000}}},
        {"only the gap before the first fragment",
         {{2000, 0, 1000}, {3000, 0, 9000}},
         {0, 500, 10000},
         {{0, 500, 2000}, {2000, 0, 1000}, {3000, 0, 9000}}},
        {"every gap, file times keep the offset",
         {{2000, 0, 1000}, {5000, 0, 1000}},
         {0, 0, 10000},
         {{0, 0, 2000}, {2000, 0, 1000}, {3000, 3000, 2000}, {5000, 0, 1000}, {6000, 6000, 4000}}},
        {"empty lane takes the whole span", {}, {100, 50, 200}, {{100, 50, 200}}},
        {"tail past the last fragment", {{0, 0, 1000}}, {500, 700, 1000},
         {{0, 0, 1000}, {1000, 1200, 500}}},
        {"zero length adds nothing", {{0, 0, 1000}}, {2000, 0, 0}, {{0, 0, 1000}}},
        {"negative length adds nothing", {}, {2000, 0, -5}, {}},
        {"zero length before a fragment adds nothing", {{500, 0, 100}}, {0, 0, 0}, {{500, 0, 100}}},
        {"negative length before a fragment adds nothing", {{500, 0, 100}}, {0, 0, -50},
         {{500, 0, 100}}},
        {"extreme times do not overflow", {}, {INT_MAX - 10, 0, 5}, {{INT_MAX - 10, 0, 5}}},
    };
    for (const Case& c : cases) {
        auto lane = LaneOf(c.lane);
        auto f = EditFragment::makeFragment(MediaFile("/m/new.mp4"), c.inserted.laneTime,
                                            c.inserted.fileTime, c.inserted.duration);
        lane->insertFragment(*f);
        EXPECT_EQ(SpansOf(*lane), c.expected) << c.name;
        // The lane stores its own pieces, so the fragment passed in keeps its full duration even
        // when only part of it fits.
        EXPECT_EQ(f->Duration, c.inserted.duration) << c.name << ": f stays the caller's";
    }
}

// A lane made with arguments 1 and 0 shows pictures but not sound. A piece gets video only if the
// lane allows it and its file has a video stream, as the sound-only file shows.
TEST(MediaLane, InsertedPiecesTakeLaneFlagsLimitedByStreams) {
    MediaLane lane("l", 1, 0);
    lane.insertFragment(*EditFragment::makeFragment(MediaFile(), 0, 0, 1000));
    lane.insertFragment(*EditFragment::makeFragment(SoundFile(), 1000, 0, 1000));
    ASSERT_EQ(lane.Fragments.size(), 2u);
    EXPECT_EQ(lane.Fragments[0]->EnableVideo, 1);
    EXPECT_EQ(lane.Fragments[0]->EnableAudio, 0);  // lane's sound off
    EXPECT_EQ(lane.Fragments[1]->EnableVideo, 0);  // no video stream
    // Each fragment holds its own VideoInfo, not one shared with the other pieces.
    EXPECT_NE(&lane.Fragments[0]->Video, &lane.Fragments[1]->Video);
}

// removeRange cuts [a, b) out of the lane and moves everything after b left by b − a. In "range
// across two fragments" the first fragment is cut to 1500. The second loses 500 ms at its start,
// so it starts at lane 1500 with file time 500 + 500 = 1000 and 1500 left. An empty range inside a
// fragment still splits it at a, and a reversed range does nothing.
TEST(MediaLane, RemoveRangeClosesTheGap) {
    struct Case {
        const char* name;
        std::vector<Span> lane;
        int a, b;
        std::vector<Span> expected;
    } cases[] = {
        {"cut inside the first fragment",
         {{0, 0, 5000}, {6000, 0, 2000}},
         1000, 3000,
         {{0, 0, 1000}, {1000, 3000, 2000}, {4000, 0, 2000}}},
        {"empty range splits at a", {{0, 0, 5000}}, 2000, 2000, {{0, 0, 2000}, {2000, 2000, 3000}}},
        {"empty range on a boundary changes nothing",
         {{0, 0, 1000}, {1000, 0, 1000}},
         1000, 1000,
         {{0, 0, 1000}, {1000, 0, 1000}}},
        {"whole fragment inside the range goes",
         {{0, 0, 1000}, {1000, 0, 1000}, {5000, 0, 1000}},
         1000, 4000,
         {{0, 0, 1000}, {2000, 0, 1000}}},
        {"range over a gap only shifts",
         {{0, 0, 1000}, {3000, 0, 1000}},
         1000, 2000,
         {{0, 0, 1000}, {2000, 0, 1000}}},
        {"range across two fragments",
         {{0, 100, 2000}, {2000, 500, 2000}},
         1500, 2500,
         {{0, 100, 1500}, {1500, 1000, 1500}}},
        {"reversed range changes nothing", {{0, 0, 5000}}, 3000, 1000, {{0, 0, 5000}}},
    };
    for (const Case& c : cases) {
        auto lane = LaneOf(c.lane);
        lane->removeRange(c.a, c.b);
        EXPECT_EQ(SpansOf(*lane), c.expected) << c.name;
    }
}

// splitAt cuts only the first fragment with t strictly inside it, and the right piece goes
// directly after it, so the last case ends out of lane-time order. A video's left part is kept at
// least 100 ms long, so at t = 1050 it stays [1000, 1100) and overlaps the right part from 1050. A
// picture's left part keeps its true 50 ms.
TEST(MediaLane, SplitAtCutsTheFirstFragmentAroundT) {
    struct Case {
        const char* name;
        VideoInfo video;
        std::vector<Span> lane;
        int t;
        std::vector<Span> expected;
    } cases[] = {
        {"middle of a video", MediaFile(), {{1000, 0, 5000}}, 3000,
         {{1000, 0, 2000}, {3000, 2000, 3000}}},
        {"50 ms after the start leaves an overlapping 100 ms left part", MediaFile(),
         {{1000, 0, 5000}}, 1050, {{1000, 0, 100}, {1050, 50, 4950}}},
        {"a picture's left part may be short", PictureFile(), {{0, 0, 20000}}, 50,
         {{0, 0, 50}, {50, 50, 19950}}},
        {"on a start changes nothing", MediaFile(), {{1000, 0, 5000}}, 1000, {{1000, 0, 5000}}},
        {"on an end changes nothing", MediaFile(), {{1000, 0, 5000}}, 6000, {{1000, 0, 5000}}},
        {"in a gap changes nothing", MediaFile(), {{0, 0, 1000}, {3000, 0, 1000}}, 2000,
         {{0, 0, 1000}, {3000, 0, 1000}}},
        {"only the first fragment containing t", MediaFile(),
         {{0, 0, 3000}, {2000, 0, 3000}}, 2500,
         {{0, 0, 2500}, {2500, 2500, 500}, {2000, 0, 3000}}},
    };
    for (const Case& c : cases) {
        auto lane = LaneOf(c.lane, c.video);
        lane->splitAt(c.t);
        EXPECT_EQ(SpansOf(*lane), c.expected) << c.name;
    }
}

// A lane whose sound is off stays silent after a cut or a split: the new pieces take the
// lane's flags, as they would after saving and loading the project.
TEST(MediaLane, CutAndSplitKeepALaneSwitchedOff) {
    auto lane = LaneOf({{0, 0, 5000}, {6000, 0, 2000}});
    lane->setEnableAudio(0);
    lane->removeRange(1000, 3000);
    lane->splitAt(500);
    // removeRange turns the first fragment into two and splitAt(500) splits the first of those,
    // giving four pieces that must all carry the lane's switched-off sound.
    ASSERT_EQ(lane->Fragments.size(), 4u);
    for (const auto& f : lane->Fragments) {
        EXPECT_EQ(f->EnableAudio, 0);
        EXPECT_EQ(f->EnableVideo, 1);
    }
    lane->setEnableAudio(1);
    lane->setEnableVideo(0);
    for (const auto& f : lane->Fragments) {
        EXPECT_EQ(f->EnableAudio, 1);
        EXPECT_EQ(f->EnableVideo, 0);
    }
    // Switching video on cannot enable it on a fragment whose file has no video stream.
    auto silent = LaneOf({{0, 0, 1000}}, SoundFile());
    silent->setEnableVideo(1);
    EXPECT_EQ(silent->Fragments[0]->EnableVideo, 0);
}

// resizeEnd sets the duration with the start fixed; resizeStart sets it with the end fixed, moving
// lane time and file time together. Pictures need only 1 ms at the end but 100 ms at the start,
// and may reach negative times. Media keep 100 ms at either edge and stay inside the file. Media
// {5000, 1000, 2000} asked for 10000 at its start can grow only 1000 back to file time 0, giving
// {4000, 0, 3000}. At the end, file length 5000 minus file time 1000 caps the duration at 4000.
TEST(EditFragment, ResizeRules) {
    enum Edge { kEnd, kStart };
    struct Case {
        const char* name;
        VideoInfo video;
        Span before;
        Edge edge;
        int d;
        Span expected;
    } cases[] = {
        {"picture end has no lower limit", PictureFile(), {0, 0, 1000}, kEnd, 30, {0, 0, 30}},
        {"picture start keeps 100", PictureFile(), {0, 0, 1000}, kStart, 30, {900, 900, 100}},
        {"picture end past nothing", PictureFile(), {0, 0, 1000}, kEnd, 500000, {0, 0, 500000}},
        {"picture start before its file time", PictureFile(), {5000, 0, 1000}, kStart, 10000,
         {-4000, -9000, 10000}},
        {"picture end never below 1 ms", PictureFile(), {0, 0, 1000}, kEnd, -5, {0, 0, 1}},
        {"media end keeps 100", MediaFile(), {0, 0, 1000}, kEnd, 50, {0, 0, 100}},
        {"media end stops at the file's end", MediaFile("/m/a", 5000), {0, 1000, 1000}, kEnd,
         6000, {0, 1000, 4000}},
        {"media end inside the file", MediaFile("/m/a", 5000), {0, 1000, 1000}, kEnd, 2000,
         {0, 1000, 2000}},
        {"media start keeps 100", MediaFile(), {1000, 1000, 1000}, kStart, 50, {1900, 1900, 100}},
        {"media start stops at the file's start", MediaFile(), {5000, 1000, 2000}, kStart, 10000,
         {4000, 0, 3000}},
    };
    for (const Case& c : cases) {
        auto f = EditFragment::makeFragment(c.video, c.before.laneTime, c.before.fileTime,
                                            c.before.duration);
        c.edge == kEnd ? f->resizeEnd(c.d) : f->resizeStart(c.d);
        EXPECT_EQ((Span{f->LaneTime, f->FileTime, f->Duration}), c.expected) << c.name;
    }
}

// makeFragment turns on each flag for which the file has a stream. clone gives an equal fragment
// whose VideoInfo can change without touching the source.
TEST(EditFragment, MakeFragmentAndCloneFlags) {
    auto media = EditFragment::makeFragment(MediaFile(), 1, 2, 3);
    auto sound = EditFragment::makeFragment(SoundFile(), 1, 2, 3);
    EXPECT_EQ(media->EnableVideo, 1);
    EXPECT_EQ(media->EnableAudio, 1);
    EXPECT_EQ(sound->EnableVideo, 0);
    EXPECT_EQ(sound->EnableAudio, 1);
    media->EnableAudio = 0;
    auto copy = media->clone();
    EXPECT_EQ(*copy, *media);
    copy->Video.VideoPath = "/other";
    EXPECT_EQ(media->Video.VideoPath, "/m/a.mp4");
}

namespace {

// Builds a two-lane timeline with lane 0 on top. The two default files differ only in path, so
// PathsOf shows which lane each flattened piece came from.
EditInfo TwoLanes(std::vector<Span> top, std::vector<Span> bottom,
                  const VideoInfo& topVideo = MediaFile("/m/top.mp4"),
                  const VideoInfo& bottomVideo = MediaFile("/m/bottom.mp4")) {
    EditInfo info;
    info.Lanes.push_back(LaneOf(top, topVideo));
    info.Lanes.push_back(LaneOf(bottom, bottomVideo));
    return info;
}

}  // namespace

// flattenLanes merges all lanes into one unnamed lane. At each instant the lowest-indexed lane
// with the wanted stream enabled wins, and lanes below fill only the time left free, keeping their
// file offset. In the first case the bottom [500, 3000) loses [500, 1000) to the top, leaving
// {1000, 500, 2000}. Time before from is dropped, and a fragment crossing it is trimmed to start
// there.
TEST(EditInfo, FlattenLanesTakesTheLowestLaneAtEveryInstant) {
    struct Case {
        const char* name;
        EditInfo info;
        int wantVideo, wantAudio, from;
        std::vector<Span> expected;
        std::vector<std::string> paths;
    };
    std::vector<Case> cases;
    cases.push_back({"top lane wins, bottom fills after it",
                     TwoLanes({{0, 0, 1000}}, {{500, 0, 2500}}), 1, 0, 0,
                     {{0, 0, 1000}, {1000, 500, 2000}},
                     {"/m/top.mp4", "/m/bottom.mp4"}});
    cases.push_back({"from trims the fragment under it",
                     TwoLanes({{0, 0, 2000}}, {}), 1, 0, 1500, {{1500, 1500, 500}}, {"/m/top.mp4"}});
    cases.push_back({"fragments that end before from are left out",
                     TwoLanes({{0, 0, 1000}}, {{1000, 0, 1000}}), 0, 1, 1000, {{1000, 0, 1000}},
                     {"/m/bottom.mp4"}});
    cases.push_back({"a picture is not heard",
                     TwoLanes({{0, 0, 1000}}, {{0, 0, 3000}}, PictureFile(), SoundFile()), 0, 1, 0,
                     {{0, 0, 3000}}, {"/m/s.m4a"}});
    {
        // Video is switched off on the top lane only. That lane is ignored when flattening for
        // pictures but still wins when flattening for sound.
        EditInfo muted = TwoLanes({{0, 0, 1000}}, {{0, 0, 3000}});
        muted.Lanes[0]->setEnableVideo(0);
        cases.push_back({"a lane without picture lets the lane below show", muted, 1, 0, 0,
                         {{0, 0, 3000}}, {"/m/bottom.mp4"}});
        cases.push_back({"the same lane is still heard", muted, 0, 1, 0,
                         {{0, 0, 1000}, {1000, 1000, 2000}}, {"/m/top.mp4", "/m/bottom.mp4"}});
    }
    for (const Case& c : cases) {
        auto flat = c.info.flattenLanes(c.wantVideo, c.wantAudio, c.from);
        EXPECT_EQ(SpansOf(*flat), c.expected) << c.name;
        EXPECT_EQ(PathsOf(*flat), c.paths) << c.name;
        EXPECT_EQ(flat->LaneName, "") << c.name;
        for (const auto& f : flat->Fragments) {
            // Output flags are set from the wanted stream and the file's own stream together,
            // whatever the source fragment had.
            EXPECT_EQ(f->EnableVideo, c.wantVideo && f->Video.hasVideo()) << c.name;
            EXPECT_EQ(f->EnableAudio, c.wantAudio && f->Video.hasAudio()) << c.name;
        }
    }
}

TEST(EditInfo, LookupAndWholeTimelineOperations) {
    EditInfo info = TwoLanes({{1000, 0, 1000}}, {{0, 0, 500}, {1500, 0, 3000}});
    EXPECT_TRUE(info.hasFragments());
    // duration is the latest fragment end over all lanes: lane 1's 1500 + 3000.
    EXPECT_EQ(info.duration(), 4500);
    // Both ends included; the lower lane index wins.
    EXPECT_EQ(info.fragmentAt(1000), info.Lanes[0]->Fragments[0].get());
    EXPECT_EQ(info.fragmentAt(2000), info.Lanes[0]->Fragments[0].get());
    EXPECT_EQ(info.fragmentAt(500), info.Lanes[1]->Fragments[0].get());
    EXPECT_EQ(info.fragmentAt(2001), info.Lanes[1]->Fragments[1].get());
    // 600 lies between lane 1's end at 500 and lane 0's start at 1000; 4501 is past the last end.
    EXPECT_EQ(info.fragmentAt(600), nullptr);
    EXPECT_EQ(info.fragmentAt(4501), nullptr);

    // shiftAll adds the offset to every fragment's lane time; file times and durations stay.
    info.shiftAll(3000);
    EXPECT_EQ(SpansOf(*info.Lanes[1]), (std::vector<Span>{{3000, 0, 500}, {4500, 0, 3000}}));
    EXPECT_EQ(info.duration(), 7500);

    EditInfo empty;
    empty.Lanes.push_back(std::make_unique<MediaLane>());
    EXPECT_FALSE(empty.hasFragments());
    EXPECT_EQ(empty.duration(), 0);
    EXPECT_EQ(empty.fragmentAt(0), nullptr);

    EditInfo far = TwoLanes({{INT_MAX - 1, 0, INT_MAX}}, {});
    // This fragment's end exceeds int, so duration must sum and return it in 64 bits.
    EXPECT_EQ(far.duration(), int64_t{INT_MAX} - 1 + INT_MAX);
}

// The fragment handed in is usually one of the timeline's own, deleted on the way.
TEST(EditInfo, RemoveFragmentMatchesInEveryLane) {
    VideoInfo same = MediaFile("/m/same.mp4");
    EditInfo info = TwoLanes({{0, 0, 1000}, {0, 0, 1000}, {2000, 0, 1000}}, {{0, 0, 1000}}, same,
                             same);
    info.Lanes.push_back(LaneOf({{0, 0, 1000}}, MediaFile("/m/other.mp4")));
    // The argument refers to lane 0's own first fragment. In each lane only the first fragment
    // equal to it goes: lane 0's duplicate stays, and lane 1's equal fragment with the same file
    // goes. Lane 2's fragment, with another path, is kept.
    info.removeFragment(*info.Lanes[0]->Fragments[0]);
    EXPECT_EQ(SpansOf(*info.Lanes[0]), (std::vector<Span>{{0, 0, 1000}, {2000, 0, 1000}}));
    EXPECT_TRUE(info.Lanes[1]->Fragments.empty());
    EXPECT_EQ(info.Lanes[2]->Fragments.size(), 1u);
}

// clone copies lanes, fragments and caption. assign replaces the target's contents with copies,
// and clears lanes and caption when the source has none.
TEST(EditInfo, CopiesAreDeep) {
    EditInfo info = TwoLanes({{0, 0, 1000}}, {{0, 0, 2000}});
    info.Caption = CaptionItem{"/logo.png", 2, 3, 4, 5};
    auto copy = info.clone();
    copy->Lanes[0]->Fragments[0]->Video.VideoPath = "/changed";
    copy->Lanes[1]->LaneName = "changed";
    copy->Caption->Path = "/changed.png";
    EXPECT_EQ(info.Lanes[0]->Fragments[0]->Video.VideoPath, "/m/top.mp4");
    EXPECT_EQ(info.Lanes[1]->LaneName, "lane");
    EXPECT_EQ(info.Caption->Path, "/logo.png");

    EditInfo target = TwoLanes({}, {}, MediaFile(), MediaFile());
    target.assign(*copy);
    EXPECT_EQ(target.Lanes.size(), 2u);
    EXPECT_EQ(target.Caption->Path, "/changed.png");
    EXPECT_NE(target.Lanes[0].get(), copy->Lanes[0].get());
    // Assigning a timeline to itself must leave its lanes and fragments intact.
    target.assign(target);
    EXPECT_EQ(SpansOf(*target.Lanes[1]), (std::vector<Span>{{0, 0, 2000}}));

    EditInfo noLogo;
    target.assign(noLogo);
    EXPECT_TRUE(target.Lanes.empty());
    EXPECT_FALSE(target.Caption.has_value());
}

// rippleDelete removes [a, b) from one lane, or from every lane when lane is −1, and moves those
// lanes' later fragments left by b − a. On all lanes, 3000 to 6000 cuts lane 1's [1000, 7000) to
// [1000, 3000). It keeps the tail from file time 2000 + 5000 = 7000, 1000 ms long, moved to 3000.
// Lanes not selected stay untouched.
TEST(EditInfo, RippleDeleteLeavesNoGap) {
    // Lane 0: [0, 4000) and [5000, 8000); lane 1: [1000, 7000).
    const std::vector<Span> lane0 = {{0, 0, 4000}, {5000, 10000, 3000}};
    const std::vector<Span> lane1 = {{1000, 2000, 6000}};
    struct Case {
        const char* name;
        int a, b, lane;
        std::vector<Span> expected0, expected1;
    } cases[] = {
        {"a whole fragment on its lane only", 5000, 8000, 0, {{0, 0, 4000}}, lane1},
        {"the first seconds of a lane", 0, 2500, 0, {{0, 2500, 1500}, {2500, 10000, 3000}}, lane1},
        {"a range across two fragments, that lane", 3000, 6000, 0, {{0, 0, 3000}, {3000, 11000, 2000}}, lane1},
        {"the same range on all lanes", 3000, 6000, -1, {{0, 0, 3000}, {3000, 11000, 2000}},
         {{1000, 2000, 2000}, {3000, 7000, 1000}}},
        {"at the start of every lane", 0, 1000, -1, {{0, 1000, 3000}, {4000, 10000, 3000}}, {{0, 2000, 6000}}},
        {"at the end: nothing follows", 7000, 8000, -1, {{0, 0, 4000}, {5000, 10000, 2000}}, {{1000, 2000, 6000}}},
        {"past the end: nothing changes", 9000, 12000, -1, lane0, lane1},
        {"an empty range: nothing changes", 2000, 2000, -1, lane0, lane1},
        {"a gap only closes the gap", 4000, 5000, 0, {{0, 0, 4000}, {4000, 10000, 3000}}, lane1},
    };
    for (const Case& c : cases) {
        EditInfo info;
        info.Lanes.push_back(LaneOf(lane0));
        info.Lanes.push_back(LaneOf(lane1));
        info.rippleDelete(c.a, c.b, c.lane);
        EXPECT_EQ(SpansOf(*info.Lanes[0]), c.expected0) << c.name;
        EXPECT_EQ(SpansOf(*info.Lanes[1]), c.expected1) << c.name;
    }
}

// rippleResizeStart sets a fragment's duration by moving its file start while its lane start
// stays. It then shifts all later fragments by the change and returns that shift. Extending {0,
// 2000, 1000} to 2500 moves the file start to 500 and the follower by +1500. Asking for 9000 stops
// at file time 0, so the result is 3000 and +2000. An index past the end returns 0 and changes
// nothing.
TEST(MediaLane, RippleResizeStartMovesTheFollowers) {
    struct Case {
        const char* name;
        std::vector<Span> lane;
        size_t index;
        int duration;
        std::vector<Span> expected;
        int moved;
    } cases[] = {
        {"trimming pulls the rest left", {{0, 0, 4000}, {4000, 0, 1000}, {6000, 0, 500}}, 0, 3000,
         {{0, 1000, 3000}, {3000, 0, 1000}, {5000, 0, 500}}, -1000},
        {"extending pushes the rest right", {{0, 2000, 1000}, {1000, 0, 1000}}, 0, 2500,
         {{0, 500, 2500}, {2500, 0, 1000}}, 1500},
        {"not before the file's start", {{0, 2000, 1000}, {1000, 0, 1000}}, 0, 9000,
         {{0, 0, 3000}, {3000, 0, 1000}}, 2000},
        {"at least 100 ms stay", {{500, 0, 1000}, {1500, 0, 1000}}, 0, 10, {{500, 900, 100}, {600, 0, 1000}}, -900},
        {"a later fragment: earlier ones stay", {{0, 0, 1000}, {1000, 0, 1000}, {2000, 0, 1000}}, 1, 400,
         {{0, 0, 1000}, {1000, 600, 400}, {1400, 0, 1000}}, -600},
        {"no such fragment", {{0, 0, 1000}}, 3, 400, {{0, 0, 1000}}, 0},
    };
    for (const Case& c : cases) {
        auto lane = LaneOf(c.lane);
        EXPECT_EQ(lane->rippleResizeStart(c.index, c.duration), c.moved) << c.name;
        EXPECT_EQ(SpansOf(*lane), c.expected) << c.name;
    }
}
