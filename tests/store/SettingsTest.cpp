/*
 * Checks the settings files: the defaults a fresh installation sees through DataStore, and the
 * exact XML that each setting's Save writes. It also checks how older, odd or out-of-range files
 * read back, and that a save which cannot finish leaves the previous file as it was. Each setting
 * is built from a path and reads that file when constructed.
 */
#include <filesystem>

#include "app/Folders.h"
#include "store/CaptionSetting.h"
#include "store/DataStore.h"
#include "store/EditHistory.h"
#include "store/HeadTailSetting.h"
#include "store/ParamSetting.h"
#include "store/PipSetting.h"
#include "store/RecordHistory.h"
#include "store/ResourceLibrary.h"
#include "tests/store/StoreTestUtil.h"

using SettingsTest = FreshStoreTest;

TEST_F(SettingsTest, FreshInstallationDefaults) {
    // instance() returns one shared store whose accessors hand out references. The same accessor
    // gives the same address each time, while the media and picture libraries are distinct
    // objects.
    DataStore& store = DataStore::instance();
    const ParamSetting& param = store.paramSetting();
    EXPECT_EQ(param.RecordDir, GetDocumentDir());
    EXPECT_EQ(param.EditDir, GetDocumentDir());
    EXPECT_EQ(param.DefaultAudioDevice, "");
    EXPECT_EQ(param.DefaultVideoDevice, "");
    const PipSetting& pip = store.pipSetting();
    EXPECT_EQ(pip.Position, 0);
    EXPECT_EQ(pip.LeftRightPadding, 2);
    EXPECT_EQ(pip.TopBottomPadding, 2);
    EXPECT_EQ(pip.WidthRatio, 10);
    // A value of -1 in Select, DefaultHead and DefaultTail means no slot is chosen. An unused
    // caption slot equals CaptionItem{}, which the caption test below writes as an empty path,
    // position 0, paddings of 2 and a ratio of 10.
    EXPECT_EQ(store.captionSetting().Select, -1);
    for (const CaptionItem& item : store.captionSetting().Items) EXPECT_EQ(item, CaptionItem{});
    EXPECT_EQ(store.headTailSetting().DefaultHead, -1);
    EXPECT_EQ(store.headTailSetting().DefaultTail, -1);
    EXPECT_EQ(store.recordHistory().lastId(), 0);
    EXPECT_TRUE(store.editHistory().Items.empty());
    EXPECT_EQ(store.editHistory().LastId, 0);
    EXPECT_TRUE(store.mediaResource().Entries.empty());
    EXPECT_NE(&store.mediaResource(), &store.pictureResource());
    EXPECT_EQ(&store.mediaResource(), &store.mediaResource());
    EXPECT_EQ(store.pictureResource().filePath(), SettingFile("PictureResource.xml"));
    // Loading writes nothing.
    EXPECT_TRUE(std::filesystem::is_empty(GetSettingDir()));
}

// Empty strings are written as self-closing elements and booleans as 1 or 0. PlatformEndpoint is
// empty here, and the file has no element for it.
TEST_F(SettingsTest, ParamSettingFileAndEmptyFolders) {
    std::string path = SettingFile("ParamSetting.xml");
    {
        ParamSetting param(path);
        param.RecordDir = "/rec";
        param.DefaultAudioDevice = "麦克风 (USB)";
        param.DefaultVideoDevice = "";
        param.EditDir = "/out/";
        param.RecordSystemSound = true;
        param.MicNoiseSuppression = false;
        param.NormalizeLoudness = false;
        ASSERT_TRUE(param.Save());
    }
    EXPECT_EQ(ReadWholeFile(path), std::string(kDeclaration) +
                                       "<ParamSetting>\n"
                                       "    <RecordDir>/rec</RecordDir>\n"
                                       "    <DefaultAudioDevice>麦克风 (USB)</DefaultAudioDevice>\n"
                                       "    <DefaultVideoDevice/>\n"
                                       "    <EditDir>/out/</EditDir>\n"
                                       "    <RecordSystemSound>1</RecordSystemSound>\n"
                                       "    <MicNoiseSuppression>0</MicNoiseSuppression>\n"
                                       "    <NormalizeLoudness>0</NormalizeLoudness>\n"
                                       "    <RecordPartScreen>0</RecordPartScreen>\n"
                                       "    <RecordAreaX>0</RecordAreaX>\n"
                                       "    <RecordAreaY>0</RecordAreaY>\n"
                                       "    <RecordAreaWidth>0</RecordAreaWidth>\n"
                                       "    <RecordAreaHeight>0</RecordAreaHeight>\n"
                                       "</ParamSetting>\n");
    // Reading back gives the device name with its spaces and brackets, the trailing slash of
    // EditDir and each boolean as saved.
    ParamSetting loaded(path);
    EXPECT_EQ(loaded.DefaultAudioDevice, "麦克风 (USB)");
    EXPECT_EQ(loaded.EditDir, "/out/");
    EXPECT_TRUE(loaded.RecordSystemSound);
    EXPECT_FALSE(loaded.MicNoiseSuppression);
    EXPECT_FALSE(loaded.NormalizeLoudness);
    // A file written before the elements existed: no computer's sound, noise suppression
    // and loudness normalisation on.
    WriteWholeFile(path, "<ParamSetting><RecordDir>/rec</RecordDir></ParamSetting>");
    // Each ParamSetting(path) reads the file anew, so all three checks read the same short file.
    EXPECT_FALSE(ParamSetting(path).RecordSystemSound);
    EXPECT_TRUE(ParamSetting(path).MicNoiseSuppression);
    EXPECT_TRUE(ParamSetting(path).NormalizeLoudness);

    // A file that loads keeps its empty folders; one without a root gets the defaults.
    WriteWholeFile(path, "<X><RecordDir></RecordDir></X>");
    ParamSetting emptyFolders(path);
    EXPECT_EQ(emptyFolders.RecordDir, "");
    EXPECT_EQ(emptyFolders.EditDir, "");
    WriteWholeFile(path, "<?xml version=\"1.0\"?>");
    EXPECT_EQ(ParamSetting(path).RecordDir, GetDocumentDir());
}

// The part-screen flag, a negative X, the area size and the endpoint all survive a save and a
// reload.
TEST_F(SettingsTest, ParamSettingKeepsTheAreaAndThePlatformAddress) {
    std::string path = SettingFile("ParamSetting.xml");
    {
        ParamSetting param(path);
        param.RecordPartScreen = true;
        param.RecordAreaX = -20;  // an area on a screen left of the primary one
        param.RecordAreaY = 30;
        param.RecordAreaWidth = 640;
        param.RecordAreaHeight = 360;
        param.PlatformEndpoint = "https://school.example/Api/index.php";
        ASSERT_TRUE(param.Save());
    }
    ParamSetting loaded(path);
    EXPECT_TRUE(loaded.RecordPartScreen);
    EXPECT_EQ(loaded.RecordAreaX, -20);
    EXPECT_EQ(loaded.RecordAreaY, 30);
    EXPECT_EQ(loaded.RecordAreaWidth, 640);
    EXPECT_EQ(loaded.RecordAreaHeight, 360);
    EXPECT_EQ(loaded.PlatformEndpoint, "https://school.example/Api/index.php");

    // Older files: the whole screen and the built-in address.
    WriteWholeFile(path, "<ParamSetting><RecordDir>/rec</RecordDir></ParamSetting>");
    ParamSetting older(path);
    EXPECT_FALSE(older.RecordPartScreen);
    EXPECT_EQ(older.RecordAreaWidth, 0);
    EXPECT_EQ(older.PlatformEndpoint, "");
}

// The PipSetting file uses the root name ParamSetting, and saving what was read gives the same
// bytes.
TEST_F(SettingsTest, PipSettingRootAndValues) {
    std::string path = SettingFile("PipSetting.xml");
    PipSetting pip(path);
    pip.Position = 2;
    pip.LeftRightPadding = 5;
    pip.TopBottomPadding = 0;
    pip.WidthRatio = 25;
    ASSERT_TRUE(pip.Save());
    std::string expected = std::string(kDeclaration) +
                           "<ParamSetting>\n"
                           "    <Position>2</Position>\n"
                           "    <LeftRightPadding>5</LeftRightPadding>\n"
                           "    <TopBottomPadding>0</TopBottomPadding>\n"
                           "    <WidthRatio>25</WidthRatio>\n"
                           "</ParamSetting>\n";
    EXPECT_EQ(ReadWholeFile(path), expected);
    PipSetting loaded(path);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(ReadWholeFile(path), expected);

    // Any root name; a corner outside 0-3 reads as 0; empty elements read as 0.
    WriteWholeFile(path, "<Other><Position>7</Position><LeftRightPadding/>"
                         "<TopBottomPadding></TopBottomPadding></Other>");
    // Position 7 and the empty paddings read as 0, while the missing WidthRatio keeps its default
    // of 10.
    PipSetting odd(path);
    EXPECT_EQ(odd.Position, 0);
    EXPECT_EQ(odd.LeftRightPadding, 0);
    EXPECT_EQ(odd.TopBottomPadding, 0);
    EXPECT_EQ(odd.WidthRatio, 10);
}

// All five slots are written in order, whether used or not. Slot 4's out-of-range position comes
// out as 0, so its text equals an unused slot's.
TEST_F(SettingsTest, CaptionSettingWritesAllFiveSlots) {
    std::string path = SettingFile("CaptionSetting.xml");
    CaptionSetting caption(path);
    caption.Select = 2;
    caption.Items[2] = CaptionItem{"/logo/校徽.png", 1, 3, 4, 15};
    caption.Items[4].Position = 9;  // held out of range: written as 0
    ASSERT_TRUE(caption.Save());
    std::string unused =
        "    <CaptionItem>\n"
        "        <Path/>\n"
        "        <Position>0</Position>\n"
        "        <LeftRightPadding>2</LeftRightPadding>\n"
        "        <TopBottomPadding>2</TopBottomPadding>\n"
        "        <WidthRadio>10</WidthRadio>\n"
        "    </CaptionItem>\n";
    EXPECT_EQ(ReadWholeFile(path), std::string(kDeclaration) + "<CaptionSetting>\n" +
                                       "    <Select>2</Select>\n" + unused + unused +
                                       "    <CaptionItem>\n"
                                       "        <Path>/logo/校徽.png</Path>\n"
                                       "        <Position>1</Position>\n"
                                       "        <LeftRightPadding>3</LeftRightPadding>\n"
                                       "        <TopBottomPadding>4</TopBottomPadding>\n"
                                       "        <WidthRadio>15</WidthRadio>\n"
                                       "    </CaptionItem>\n" +
                                       unused + unused + "</CaptionSetting>\n");
    CaptionSetting loaded(path);
    EXPECT_EQ(loaded.Select, 2);
    EXPECT_EQ(loaded.Items[2], (CaptionItem{"/logo/校徽.png", 1, 3, 4, 15}));
    EXPECT_EQ(loaded.Items[0], CaptionItem{});
}

// The file has seven items and Select 5. Only the first five items are read, and 5 is past the
// last slot index, 4.
TEST_F(SettingsTest, CaptionSettingReadsFiveItemsAndAValidSelection) {
    std::string path = SettingFile("CaptionSetting.xml");
    std::string text = "<CaptionSetting><Select>5</Select>";
    for (int i = 0; i < 7; ++i)
        text += "<CaptionItem><Path>/" + std::to_string(i) + "</Path><Position>7</Position>"
                "<WidthRadio></WidthRadio></CaptionItem>";
    WriteWholeFile(path, text + "</CaptionSetting>");
    CaptionSetting loaded(path);
    EXPECT_EQ(loaded.Select, -1);  // names no slot
    EXPECT_EQ(loaded.Items[4].Path, "/4");
    // Position 7 reads as 0 and the empty WidthRadio as 0, while the missing LeftRightPadding
    // keeps its default of 2.
    EXPECT_EQ(loaded.Items[4].Position, 0);
    EXPECT_EQ(loaded.Items[4].WidthRadio, 0);
    EXPECT_EQ(loaded.Items[4].LeftRightPadding, 2);
}

// Heads and Tails each have four slots indexed from 0 but are written as Head1 to Head4 and Tail1
// to Tail4. So Heads[1] becomes Head2 and Tails[3] becomes Tail4.
TEST_F(SettingsTest, HeadTailSettingFile) {
    std::string path = SettingFile("HeadTailSetting.xml");
    HeadTailSetting setting(path);
    setting.DefaultHead = 1;
    setting.Heads[1] = "/clips/head.mp4";
    setting.Tails[3] = "/clips/tail.mp4";
    ASSERT_TRUE(setting.Save());
    std::string expected = std::string(kDeclaration) +
                           "<Setting>\n"
                           "    <DefaultHead>1</DefaultHead>\n"
                           "    <DefaultTail>-1</DefaultTail>\n"
                           "    <Head1/>\n"
                           "    <Head2>/clips/head.mp4</Head2>\n"
                           "    <Head3/>\n"
                           "    <Head4/>\n"
                           "    <Tail1/>\n"
                           "    <Tail2/>\n"
                           "    <Tail3/>\n"
                           "    <Tail4>/clips/tail.mp4</Tail4>\n"
                           "</Setting>\n";
    EXPECT_EQ(ReadWholeFile(path), expected);
    HeadTailSetting loaded(path);
    EXPECT_EQ(loaded.Heads, setting.Heads);
    EXPECT_EQ(loaded.Tails, setting.Tails);
    EXPECT_EQ(loaded.DefaultHead, 1);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(ReadWholeFile(path), expected);

    // A default of 4 names no slot and reads as -1, while 3, the last slot, is kept.
    WriteWholeFile(path, "<Setting><DefaultHead>4</DefaultHead><DefaultTail>3</DefaultTail></Setting>");
    HeadTailSetting odd(path);
    EXPECT_EQ(odd.DefaultHead, -1);
    EXPECT_EQ(odd.DefaultTail, 3);
}

// A save that cannot complete (a full disk) leaves the old file and nothing else.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
    std::string path = SettingFile("CaptionSetting.xml");
    CaptionSetting caption(path);
    caption.Select = 1;
    // This first save succeeds and sets the text that the failing save must leave untouched.
    ASSERT_TRUE(caption.Save());
    std::string before = ReadWholeFile(path);
    caption.Select = 3;
    bool saved;
    {
        // The save runs inside this block while full exists, and the checks run after it is gone.
        FileSizeLimit full(64);
        saved = caption.Save();
    }
    EXPECT_FALSE(saved);
    // The old text stays, the reload finds the old Select of 1, and the folder holds only
    // CaptionSetting.xml, so the failed save left no partial file beside it.
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(CaptionSetting(path).Select, 1);
    EXPECT_EQ(FileNames(GetSettingDir()), std::vector<std::string>{"CaptionSetting.xml"});
}
