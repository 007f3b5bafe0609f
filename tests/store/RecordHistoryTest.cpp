/*
 * Checks the recording history. Add turns a recorded file into an entry with the next id, a cover
 * path in the cache folder and the file's creation time as text, puts it first and saves
 * RecordHistory.xml. Remove and loading keep that file in step, while SetUploaded changes memory
 * only. The last test adds and removes from two threads at once.
 */
#include "store/RecordHistory.h"

#include <regex>
#include <thread>

#include "platform/FileTime.h"
#include "store/TimeText.h"
#include "tests/store/StoreTestUtil.h"

using RecordHistoryTest = FreshStoreTest;

namespace {

// Writes a small placeholder so the path exists and has a creation time for Add to read.
std::string Recording(const std::string& name) {
    std::string path = TestDir() + "/" + name;
    WriteWholeFile(path, "mp4");
    return path;
}

std::string HistoryPath() { return SettingFile("RecordHistory.xml"); }

}  // namespace

TEST_F(RecordHistoryTest, AddListsNewestFirstWithCoverAndTime) {
    RecordHistory history(HistoryPath());
    std::string first = Recording("第一课.mp4"), second = Recording("b.mp4");
    std::optional<RecordItem> added = history.Add(first);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->ID, 1);
    EXPECT_EQ(added->FilePath, first);
    // The cover is named after the id: r1.png under Cover in the cache folder.
    EXPECT_EQ(added->CoverPath, GetCacheDir() + "/Cover/r1.png");
    int64_t created = 0;
    ASSERT_TRUE(GetFileCreationTime(first, &created));
    EXPECT_EQ(added->RecordTime, FormatLocalTime(created));
    EXPECT_TRUE(std::regex_match(added->RecordTime,
                                 std::regex(R"(\d{4}/[1-9]\d?/[1-9]\d? \d\d:\d\d:\d\d)")));
    ASSERT_TRUE(history.Add(second).has_value());
    // The expected file below has no Uploaded element for this change.
    history.SetUploaded(2);

    std::vector<RecordItem> items = history.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ID, 2);
    EXPECT_EQ(items[0].Uploaded, 1);
    EXPECT_EQ(items[1], *added);
    EXPECT_EQ(ReadWholeFile(HistoryPath()),
              std::string(kDeclaration) + "<Root>\n"
                                          "    <LastId>2</LastId>\n"
                                          "    <Items>\n"
                                          "        <Item>\n"
                                          "            <ID>2</ID>\n"
                                          "            <FilePath>" + second + "</FilePath>\n"
                                          "            <CoverPath>" + items[0].CoverPath + "</CoverPath>\n"
                                          "            <RecordTime>" + items[0].RecordTime + "</RecordTime>\n"
                                          "        </Item>\n"
                                          "        <Item>\n"
                                          "            <ID>1</ID>\n"
                                          "            <FilePath>" + first + "</FilePath>\n"
                                          "            <CoverPath>" + added->CoverPath + "</CoverPath>\n"
                                          "            <RecordTime>" + added->RecordTime + "</RecordTime>\n"
                                          "        </Item>\n"
                                          "    </Items>\n"
                                          "</Root>\n");

    RecordHistory loaded(HistoryPath());
    items[0].Uploaded = 0;  // kept in memory only
    EXPECT_EQ(loaded.items(), items);
    EXPECT_EQ(loaded.lastId(), 2);
}

// The id is taken and saved even though a missing file has no creation time. Nothing is listed, a
// fresh load reads LastId 1, and the next Add gets 2.
TEST_F(RecordHistoryTest, UnreadableFileTimeUsesUpTheId) {
    RecordHistory history(HistoryPath());
    EXPECT_FALSE(history.Add(TestDir() + "/missing.mp4").has_value());
    EXPECT_EQ(history.lastId(), 1);
    EXPECT_TRUE(history.items().empty());
    EXPECT_EQ(RecordHistory(HistoryPath()).lastId(), 1);
    EXPECT_EQ(history.Add(TestDir())->ID, 2);  // a folder has a creation time too
}

// One entry has an id, one has none, and one element of another name carries an id. On load only
// the entry without an ID is dropped, element names are not checked, and missing elements read as
// empty.
TEST_F(RecordHistoryTest, EntriesWithoutIdAreDroppedOnLoad) {
    WriteWholeFile(HistoryPath(),
                   "<Root><LastId>8</LastId><Items>"
                   "<Item><ID>8</ID><FilePath>/r/8.mp4</FilePath></Item>"
                   "<Item><FilePath>/r/lost.mp4</FilePath></Item>"
                   "<Anything><ID>3</ID><RecordTime>2024/1/2 03:04:05</RecordTime></Anything>"
                   "</Items></Root>");
    RecordHistory history(HistoryPath());
    std::vector<RecordItem> items = history.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].FilePath, "/r/8.mp4");
    EXPECT_EQ(items[0].CoverPath, "");
    EXPECT_EQ(items[1].ID, 3);
    EXPECT_EQ(items[1].RecordTime, "2024/1/2 03:04:05");
    // Removing 8 rewrites the file and the unknown 99 changes nothing. LastId stays at 8, and the
    // entry dropped on load is not written back.
    history.Remove(8);
    history.Remove(99);
    RecordHistory reloaded(HistoryPath());
    ASSERT_EQ(reloaded.items().size(), 1u);
    EXPECT_EQ(reloaded.items()[0].ID, 3);
    EXPECT_EQ(reloaded.lastId(), 8);
    EXPECT_EQ(ReadWholeFile(HistoryPath()).find("lost"), std::string::npos);
}

// The recorder adds on its own thread while the page removes on the UI thread.
TEST_F(RecordHistoryTest, AddAndRemoveFromTwoThreads) {
    RecordHistory history(HistoryPath());
    std::string file = Recording("r.mp4");
    constexpr int kAdds = 40;
    // Forty Adds of the same file run on one thread. Meanwhile this thread removes the oldest
    // entry, items.back() since the list is newest first, until twenty are gone.
    std::thread recorder([&] {
        for (int i = 0; i < kAdds; ++i) history.Add(file);
    });
    int removed = 0;
    while (removed < kAdds / 2) {
        std::vector<RecordItem> items = history.items();
        // Spins until the recorder has added something to remove.
        if (items.empty()) continue;
        history.Remove(items.back().ID);
        ++removed;
    }
    recorder.join();
    // Every Add got an id, the count matches, the reload equals memory, and no other file is left
    // in the settings folder.
    EXPECT_EQ(history.lastId(), kAdds);
    EXPECT_EQ(history.items().size(), static_cast<size_t>(kAdds - removed));
    RecordHistory reloaded(HistoryPath());
    EXPECT_EQ(reloaded.items(), history.items());
    EXPECT_EQ(FileNames(GetSettingDir()), std::vector<std::string>{"RecordHistory.xml"});
}
