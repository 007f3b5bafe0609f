/*
 * Tests UndoHistory, which stores copies of whole timelines. reset records an empty timeline and
 * the opened one, and commit appends after the current position. undo and redo overwrite the live
 * EditInfo they are given, and at most kCapacity snapshots are held.
 */
#include "editor/UndoHistory.h"

#include <gtest/gtest.h>

#include "tests/editor/TimelineFixture.h"

namespace {

// A timeline whose single fragment's length marks which edit it is.
EditInfo Version(int n) {
    EditInfo info;
    info.Lanes.push_back(LaneOf({{0, 0, n}}));
    return info;
}

int VersionOf(const EditInfo& info) {
    // An empty timeline, as recorded by reset, counts as version 0.
    return info.Lanes.empty() ? 0 : info.Lanes[0]->Fragments[0]->Duration;
}

}  // namespace

TEST(UndoHistory, OpeningAllowsUndoToAnEmptyTimeline) {
    UndoHistory history;
    EditInfo live = Version(1);
    history.reset(live);
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.current(), 1u);
    EXPECT_FALSE(history.canRedo());
    ASSERT_TRUE(history.undo(live));
    EXPECT_TRUE(live.Lanes.empty());
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo(live));
    ASSERT_TRUE(history.redo(live));
    EXPECT_EQ(VersionOf(live), 1);
    EXPECT_FALSE(history.redo(live));
}

TEST(UndoHistory, HoldsAtMostTwentySnapshots) {
    UndoHistory history;
    history.reset(Version(1));
    // Reset plus 29 commits makes 31 snapshots; only the last 20 survive, versions 11 to 30, so 19
    // undos reach 11.
    for (int n = 2; n <= 30; ++n) history.commit(Version(n));
    EXPECT_EQ(history.size(), UndoHistory::kCapacity);
    EXPECT_EQ(history.current(), UndoHistory::kCapacity - 1);
    EXPECT_EQ(VersionOf(history.snapshot(0)), 11);  // the oldest were dropped, newest kept
    EXPECT_EQ(VersionOf(history.snapshot(19)), 30);

    EditInfo live = Version(30);
    int undone = 0;
    while (history.undo(live)) ++undone;
    EXPECT_EQ(undone, 19);
    EXPECT_EQ(VersionOf(live), 11);
}

TEST(UndoHistory, CommitAfterUndoDiscardsRedo) {
    UndoHistory history;
    EditInfo live = Version(1);
    history.reset(live);
    for (int n = 2; n <= 4; ++n) history.commit(Version(n));
    live = Version(4);
    history.undo(live);
    history.undo(live);
    EXPECT_EQ(VersionOf(live), 2);
    EXPECT_TRUE(history.canRedo());
    // Committing after two undos drops versions 3 and 4 before appending.
    history.commit(Version(7));
    EXPECT_EQ(history.size(), 4u);  // [empty, 1, 2, 7]
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(VersionOf(history.snapshot(3)), 7);

    // A snapshot is a copy: editing the live timeline does not change it.
    live = Version(7);
    live.Lanes[0]->Fragments[0]->Duration = 99;
    EXPECT_EQ(VersionOf(history.snapshot(3)), 7);
}

// At capacity but in the middle of the history, the redo part goes, not the oldest.
TEST(UndoHistory, FullHistoryAfterUndoKeepsTheOldest) {
    UndoHistory history;
    history.reset(Version(1));
    // The empty start and versions 1 to 19 fill all 20 slots. After one undo, the commit drops
    // redo snapshot 19 rather than the oldest, so the empty start survives.
    for (int n = 2; n <= 19; ++n) history.commit(Version(n));
    ASSERT_EQ(history.size(), 20u);
    EditInfo live = Version(19);
    history.undo(live);
    history.commit(Version(50));
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(VersionOf(history.snapshot(0)), 0);
    EXPECT_EQ(VersionOf(history.snapshot(19)), 50);
}
