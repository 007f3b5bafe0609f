/*
 * Checks how edit projects are numbered, named, written and read back. EditHistory keeps the
 * project ids and a LastId counter in EditHistory.xml, while each project (EditItem) has its own
 * EditItem<id>.xml in the settings folder. New writes both files, and Save rewrites one project.
 * The fixture starts each test from empty folders and builds a ParamSetting before any history.
 * LoadHistory can be called again to read what an earlier history saved.
 */
#include <filesystem>
#include <regex>

#include "store/EditHistory.h"
#include "store/ParamSetting.h"
#include "tests/store/StoreTestUtil.h"

namespace {

// The base SetUp runs first so that param reads ParamSetting.xml from the fresh settings folder,
// where nothing has been saved yet.
class EditHistoryTest : public FreshStoreTest {
protected:
    void SetUp() override {
        FreshStoreTest::SetUp();
        param = std::make_unique<ParamSetting>(SettingFile("ParamSetting.xml"));
    }
    // Builds a new history from the file as it stands now, handing it a reference to the fixture's
    // param, which lives until the test ends.
    std::unique_ptr<EditHistory> LoadHistory() {
        return std::make_unique<EditHistory>(SettingFile("EditHistory.xml"), *param);
    }
    std::unique_ptr<ParamSetting> param;
};

// One lane with sound switched off, a picture and a video fragment, and a logo.
EditInfo SampleTimeline() {
    // Field order, as the expected XML shows: CaptionItem is path, Pos, LeftRightPadding,
    // TopBottomPadding, WidthRadio. MediaLane is name, EnableVideo 1, EnableAudio 0. VideoInfo is
    // path, video streams, audio streams, Duration, IsPicture.
    EditInfo info;
    info.Caption = CaptionItem{"/logos/台标.png", 1, 3, 4, 12};
    auto lane = std::make_unique<MediaLane>("课堂 & 练习", 1, 0);
    // makeFragment takes lane time, file time and duration. The picture covers lane 0 to 20000.
    // The video starts at lane time 20000, begins 1500 into its file and runs for 30000, so the
    // two fragments meet without a gap.
    lane->insertFragment(*EditFragment::makeFragment(VideoInfo{"/m/board.png", 1, 0, 40, 1}, 0, 0, 20000));
    lane->insertFragment(*EditFragment::makeFragment(VideoInfo{"/m/lesson.mp4", 1, 1, 60000, 0},
                                                     20000, 1500, 30000));
    info.Lanes.push_back(std::move(lane));
    return info;
}

// Four-digit year, month and day without a leading zero, and two-digit hour, minute and second;
// EditTime is checked against this because its value depends on when the test runs.
const std::regex kTimePattern(R"(\d{4}/[1-9]\d?/[1-9]\d? \d\d:\d\d:\d\d)");

}  // namespace

TEST_F(EditHistoryTest, FirstProjectOfAFreshInstallation) {
    auto history = LoadHistory();
    EditItem* item = history->New(EditInfo{});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Id, 1);
    EXPECT_EQ(item->Name, "新建编辑1");
    EXPECT_EQ(item->Volume, 100);
    EXPECT_EQ(item->Resolution, "1280*720");
    EXPECT_EQ(item->OutputDir, GetDocumentDir());
    EXPECT_EQ(item->FilePath, GetSettingDir() + "/EditItem1.xml");
    EXPECT_TRUE(std::regex_match(item->EditTime, kTimePattern)) << item->EditTime;
    // New puts the project at the front of Items; the reload in IdsAreNeverReused shows the same
    // newest-first order.
    EXPECT_EQ(history->Items.front().get(), item);
    // The history file holds only the ids, one <ID> per project, and none of the projects' fields;
    // New saved it without any call to Save.
    EXPECT_EQ(ReadWholeFile(SettingFile("EditHistory.xml")), std::string(kDeclaration) +
                                                                "<Root>\n"
                                                                "    <LastId>1</LastId>\n"
                                                                "    <Items>\n"
                                                                "        <ID>1</ID>\n"
                                                                "    </Items>\n"
                                                                "</Root>\n");
    EXPECT_EQ(ReadWholeFile(item->FilePath),
              std::string(kDeclaration) + "<Root>\n    <OutputDir>" + GetDocumentDir() +
                  "</OutputDir>\n"
                  "    <Name>新建编辑1</Name>\n"
                  "    <Resolution>1280*720</Resolution>\n"
                  "    <Denoise>0</Denoise>\n"
                  "    <Volume>100</Volume>\n"
                  "    <EditTime>" + item->EditTime + "</EditTime>\n"
                  "    <EditComplete>0</EditComplete>\n"
                  "    <UploadComplete>0</UploadComplete>\n"
                  "    <EditInfo/>\n"
                  "</Root>\n");
}

TEST_F(EditHistoryTest, ProjectFileLayoutAndRoundTrip) {
    auto history = LoadHistory();
    EditInfo timeline = SampleTimeline();
    EditItem* item = history->New(timeline);
    item->OutputDir = "/out";
    item->Denoise = 2;
    item->EditComplete = 1;
    ASSERT_TRUE(item->Save());
    // The lesson fragment has an audio stream yet is written with EnableAudio 0, because its lane
    // has sound off. The ampersand in the lane name is escaped as &amp; here and comes back
    // unescaped when read.
    std::string expected =
        std::string(kDeclaration) +
        "<Root>\n"
        "    <OutputDir>/out</OutputDir>\n"
        "    <Name>新建编辑1</Name>\n"
        "    <Resolution>1280*720</Resolution>\n"
        "    <Denoise>2</Denoise>\n"
        "    <Volume>100</Volume>\n"
        "    <EditTime>" + item->EditTime + "</EditTime>\n"
        "    <EditComplete>1</EditComplete>\n"
        "    <UploadComplete>0</UploadComplete>\n"
        "    <EditInfo>\n"
        "        <Caption>\n"
        "            <CaptionPath>/logos/台标.png</CaptionPath>\n"
        "            <Pos>1</Pos>\n"
        "            <LeftRightPadding>3</LeftRightPadding>\n"
        "            <TopBottomPadding>4</TopBottomPadding>\n"
        "            <WidthRadio>12</WidthRadio>\n"
        "        </Caption>\n"
        "        <MediaLane>\n"
        "            <LaneName>课堂 &amp; 练习</LaneName>\n"
        "            <EnableVideo>1</EnableVideo>\n"
        "            <EnableAudio>0</EnableAudio>\n"
        "            <EditFragment>\n"
        "                <LaneTime>0</LaneTime>\n"
        "                <FileTime>0</FileTime>\n"
        "                <Duration>20000</Duration>\n"
        "                <EnableVideo>1</EnableVideo>\n"
        "                <EnableAudio>0</EnableAudio>\n"
        "                <VideoInfo>\n"
        "                    <VideoPath>/m/board.png</VideoPath>\n"
        "                    <VideoStreamNum>1</VideoStreamNum>\n"
        "                    <AudioStreamNum>0</AudioStreamNum>\n"
        "                    <Duration>40</Duration>\n"
        "                    <IsPicture>1</IsPicture>\n"
        "                </VideoInfo>\n"
        "            </EditFragment>\n"
        "            <EditFragment>\n"
        "                <LaneTime>20000</LaneTime>\n"
        "                <FileTime>1500</FileTime>\n"
        "                <Duration>30000</Duration>\n"
        "                <EnableVideo>1</EnableVideo>\n"
        "                <EnableAudio>0</EnableAudio>\n"
        "                <VideoInfo>\n"
        "                    <VideoPath>/m/lesson.mp4</VideoPath>\n"
        "                    <VideoStreamNum>1</VideoStreamNum>\n"
        "                    <AudioStreamNum>1</AudioStreamNum>\n"
        "                    <Duration>60000</Duration>\n"
        "                    <IsPicture>0</IsPicture>\n"
        "                </VideoInfo>\n"
        "            </EditFragment>\n"
        "        </MediaLane>\n"
        "    </EditInfo>\n"
        "</Root>\n";
    EXPECT_EQ(ReadWholeFile(item->FilePath), expected);

    // An EditItem built from an id alone reads the project file for that id, with no history
    // involved.
    EditItem loaded(item->Id);
    EXPECT_EQ(loaded.Name, "新建编辑1");
    EXPECT_EQ(loaded.OutputDir, "/out");
    EXPECT_EQ(loaded.Denoise, 2);
    EXPECT_EQ(loaded.EditComplete, 1);
    EXPECT_EQ(loaded.EditTime, item->EditTime);
    ASSERT_TRUE(loaded.Info.Caption.has_value());
    EXPECT_EQ(*loaded.Info.Caption, *timeline.Caption);
    ASSERT_EQ(loaded.Info.Lanes.size(), 1u);
    EXPECT_EQ(loaded.Info.Lanes[0]->LaneName, "课堂 & 练习");
    ASSERT_EQ(loaded.Info.Lanes[0]->Fragments.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(*loaded.Info.Lanes[0]->Fragments[i], *item->Info.Lanes[0]->Fragments[i]);
    // Saving what was read must give the same text, so a read and write cycle neither loses nor
    // adds anything.
    ASSERT_TRUE(loaded.Save());
    std::string again = ReadWholeFile(item->FilePath);
    // EditTime is masked on both sides so the comparison does not depend on its value. Since .
    // does not match a newline, .* stays within the one line that holds the element.
    EXPECT_EQ(std::regex_replace(again, std::regex("<EditTime>.*</EditTime>"), "T"),
              std::regex_replace(expected, std::regex("<EditTime>.*</EditTime>"), "T"));
}

// Three projects get the default names numbered 1 to 3. Renaming the second frees number 2, so the
// fourth project takes that name while its id counts on to 4. Names fill the lowest free number;
// ids only go up.
TEST_F(EditHistoryTest, NewProjectTakesTheFirstFreeName) {
    auto history = LoadHistory();
    for (int i = 0; i < 3; ++i) history->New(EditInfo{});
    ASSERT_EQ(history->Items[1]->Name, "新建编辑2");
    history->Items[1]->Name = "期中复习";
    EditItem* fourth = history->New(EditInfo{});
    EXPECT_EQ(fourth->Name, "新建编辑2");
    EXPECT_EQ(fourth->Id, 4);
}

// Removing project 5 deletes its file but leaves LastId at 5, so the next project gets 6.
TEST_F(EditHistoryTest, IdsAreNeverReused) {
    auto history = LoadHistory();
    for (int i = 0; i < 5; ++i) history->New(EditInfo{});
    ASSERT_TRUE(std::filesystem::exists(EditItem::FilePathForId(5)));
    history->Remove(5);
    EXPECT_FALSE(std::filesystem::exists(EditItem::FilePathForId(5)));
    EXPECT_EQ(history->LastId, 5);
    EXPECT_EQ(history->New(EditInfo{})->Id, 6);

    auto reloaded = LoadHistory();
    EXPECT_EQ(reloaded->LastId, 6);
    std::vector<int> ids;
    for (const auto& item : reloaded->Items) ids.push_back(item->Id);
    EXPECT_EQ(ids, (std::vector<int>{6, 4, 3, 2, 1}));
    EXPECT_EQ(reloaded->Items[1]->Name, "新建编辑4");
    history->Remove(42);  // unknown: only the history is saved again
    // The first history is still alive, and its Remove rewrote the file; the reload finds all five
    // projects, so the unknown id took nothing from the list.
    EXPECT_EQ(LoadHistory()->Items.size(), 5u);
}

// Fragment flags come from the lane and the file's streams, never from the file's own flags.
TEST_F(EditHistoryTest, ReadingRecomputesFragmentFlags) {
    // Every fragment built here claims both video and audio; only the lane flags and the stream
    // counts passed in differ.
    auto fragment = [](int laneTime, int videoStreams, int audioStreams) {
        return "<EditFragment><LaneTime>" + std::to_string(laneTime) +
               "</LaneTime><FileTime>0</FileTime><Duration>1000</Duration>"
               "<EnableVideo>1</EnableVideo><EnableAudio>1</EnableAudio><VideoInfo>"
               "<VideoPath>/m/x</VideoPath><VideoStreamNum>" + std::to_string(videoStreams) +
               "</VideoStreamNum><AudioStreamNum>" + std::to_string(audioStreams) +
               "</AudioStreamNum></VideoInfo></EditFragment>";
    };
    // A project file written by hand for id 3, with no history entry and an empty Volume element.
    // The first lane has sound on and the second has it off.
    WriteWholeFile(EditItem::FilePathForId(3),
                   "<Root><Name>p</Name><Volume></Volume><EditInfo>"
                   "<MediaLane><EnableVideo>1</EnableVideo><EnableAudio>1</EnableAudio>" +
                       fragment(0, 0, 1) + fragment(1000, 1, 0) +
                       "</MediaLane>"
                       "<MediaLane><EnableVideo>1</EnableVideo><EnableAudio>0</EnableAudio>" +
                       fragment(0, 1, 1) + fragment(2000, 2, 2) + "</MediaLane>"
                       "</EditInfo></Root>");
    EditItem item(3);
    EXPECT_EQ(item.Name, "p");
    EXPECT_EQ(item.Volume, 0);  // present but empty: 0, not the default
    EXPECT_FALSE(item.Info.Caption.has_value());
    ASSERT_EQ(item.Info.Lanes.size(), 2u);
    const auto& first = item.Info.Lanes[0]->Fragments;
    const auto& second = item.Info.Lanes[1]->Fragments;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // In the first lane, the file with no video stream reads EnableVideo 0 and the one with no
    // audio stream reads EnableAudio 0, although both fragments say 1 in the file.
    EXPECT_EQ(first[0]->EnableVideo, 0);
    EXPECT_EQ(first[0]->EnableAudio, 1);
    EXPECT_EQ(first[1]->EnableVideo, 1);
    EXPECT_EQ(first[1]->EnableAudio, 0);
    // The second lane has sound off, so even files with one or two audio streams read EnableAudio
    // 0.
    for (const auto& f : second) {
        EXPECT_EQ(f->EnableVideo, 1);
        EXPECT_EQ(f->EnableAudio, 0);
    }
}

// The history lists id 8, then an element that is not an ID and holds a non-number, then id 7.
// LastId 9 is higher than any listed id.
TEST_F(EditHistoryTest, DamagedEntriesStayListedWithDefaults) {
    WriteWholeFile(SettingFile("EditHistory.xml"),
                   "<Root><LastId>9</LastId><Items><ID>8</ID><Other>abc</Other><ID>7</ID></Items></Root>");
    WriteWholeFile(EditItem::FilePathForId(7), "<Root><Name>broken");
    WriteWholeFile(EditItem::FilePathForId(8),
                   "<Root><Name>ok</Name><EditInfo><Caption><Pos>9</Pos></Caption></EditInfo></Root>");
    auto history = LoadHistory();
    ASSERT_EQ(history->Items.size(), 3u);
    // Every child of Items becomes an entry in file order, so the list is 8, the odd element, then
    // 7; project 8's Pos of 9 reads as 0.
    EXPECT_EQ(history->Items[0]->Name, "ok");
    ASSERT_TRUE(history->Items[0]->Info.Caption.has_value());
    EXPECT_EQ(history->Items[0]->Info.Caption->Position, 0);
    EXPECT_EQ(history->Items[1]->Id, 0);  // an id that is not a number
    EXPECT_EQ(history->Items[2]->Id, 7);
    // Project 7's file is cut off and does not parse, so its defaults stay: empty name, volume 100
    // and no lanes.
    EXPECT_EQ(history->Items[2]->Name, "");
    EXPECT_EQ(history->Items[2]->Volume, 100);
    EXPECT_TRUE(history->Items[2]->Info.Lanes.empty());
    // New numbers from LastId, 9 plus 1, not from the highest listed id.
    EXPECT_EQ(history->New(EditInfo{})->Id, 10);
}

// GetOutputPath joins OutputDir and Name plus .mp4, adding a slash only when the folder does not
// already end in one. So "/" and "a" give "/a.mp4", not "//a.mp4".
TEST_F(EditHistoryTest, OutputPathAndClone) {
    struct Case {
        const char* outputDir;
        const char* expected;
    } cases[] = {
        {"/home/t/out/", "/home/t/out/a.mp4"},
        {"/home/t/out", "/home/t/out/a.mp4"},
        {"/", "/a.mp4"},
    };
    EditItem item(12, nullptr);
    item.Name = "a";
    for (const Case& c : cases) {
        item.OutputDir = c.outputDir;
        EXPECT_EQ(item.GetOutputPath(), c.expected);
    }

    EditInfo timeline = SampleTimeline();
    EditItem project(5, &timeline);
    project.Name = "n";
    project.OutputDir = "/o";
    project.Resolution = "1920*1080";
    project.Denoise = 1;
    project.Volume = 80;
    project.EditComplete = 1;
    project.UploadComplete = 1;
    project.EditTime = "2024/1/2 03:04:05";
    // Clone copies the id, the file path and every field set above except UploadComplete, which
    // starts again at 0. The copy gets its own lanes: the lane pointers differ while the fragments
    // compare equal.
    auto copy = project.Clone();
    EXPECT_EQ(copy->Id, 5);
    EXPECT_EQ(copy->FilePath, project.FilePath);
    EXPECT_EQ(copy->Name, "n");
    EXPECT_EQ(copy->OutputDir, "/o");
    EXPECT_EQ(copy->Resolution, "1920*1080");
    EXPECT_EQ(copy->Denoise, 1);
    EXPECT_EQ(copy->Volume, 80);
    EXPECT_EQ(copy->EditComplete, 1);
    EXPECT_EQ(copy->EditTime, "2024/1/2 03:04:05");
    EXPECT_EQ(copy->UploadComplete, 0);
    ASSERT_EQ(copy->Info.Lanes.size(), 1u);
    EXPECT_NE(copy->Info.Lanes[0].get(), project.Info.Lanes[0].get());
    EXPECT_EQ(*copy->Info.Lanes[0]->Fragments[1], *project.Info.Lanes[0]->Fragments[1]);
    // A new project reads no file, even when one exists for its id.
    EXPECT_FALSE(std::filesystem::exists(project.FilePath));
}
