// The toolkit's pieces on their own: image descriptions, skins and the control factory,
// menus, the progress bar, file filters and the device drop-down.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"
#include "ui/CMyProgressUI.h"
#include "ui/DeviceCombo.h"
#include "ui/FileDialogs.h"
#include "ui/toolkit/ImageDescription.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/SkinLoader.h"

namespace {
// Fixture for the tests that build widgets: it makes sure the offscreen QApplication exists before
// each test, while the plain TEST cases below do not set it up.
struct ToolkitTest : ::testing::Test {
    void SetUp() override { OffscreenApp(); }
};
}  // namespace

TEST(ImageDescription, ParsesTheSkinsNotation) {
    struct Case {
        const char* text;
        const char* file;
        QRect source, dest;
        QMargins corner;
    };
    // Rectangles are written as left,top,right,bottom, so dest='46,0,60,14' becomes
    // QRect(46,0,14,14) and dest='1,1,2,2' becomes QRect(1,1,1,1); a rectangle with three numbers,
    // right before left, or a non-number stays a null QRect. Text with no quoted attribute is the
    // file name itself, an unterminated quote runs to the end of the text, attributes without a
    // file give an empty file, and corner is kept as margins.
    const Case cases[] = {
        {"main/nofile2.png", "main/nofile2.png", {}, {}, {}},
        {"file='edit\\check_yes.png' source='0,0,14,14' dest='46,0,60,14'", "edit\\check_yes.png",
         QRect(0, 0, 14, 14), QRect(46, 0, 14, 14), {}},
        {"file='a.png' corner='4,5,6,7' fade='200'", "a.png", {}, {}, QMargins(4, 5, 6, 7)},
        {"file='a.png' dest='9,9,137'", "a.png", {}, {}, {}},         // three numbers
        {"file='a.png' dest='20,0,10,5'", "a.png", {}, {}, {}},       // right before left
        {"file='a.png' source='x,0,1,1'", "a.png", {}, {}, {}},
        {"file='unterminated", "unterminated", {}, {}, {}},
        {"dest='1,1,2,2'", "", {}, QRect(1, 1, 1, 1), {}},
        {"", "", {}, {}, {}},
    };
    // Each expectation streams the input text, so a failing row names the description that broke
    // it.
    for (const Case& c : cases) {
        const ImageDescription image = ParseImageDescription(QString::fromUtf8(c.text));
        EXPECT_EQ(image.file, QString::fromUtf8(c.file)) << c.text;
        EXPECT_EQ(image.source, c.source) << c.text;
        EXPECT_EQ(image.dest, c.dest) << c.text;
        EXPECT_EQ(image.corner, c.corner) << c.text;
    }
}

TEST_F(ToolkitTest, SkinPicturesResolveWithEitherSeparatorAndReplacedFilesAreReadAgain) {
    // Backslashes resolve like slashes into the :/skin resource tree, and a .png name is expected
    // to be found as the .svg of the same stem; a name with no resource resolves to an empty
    // string.
    EXPECT_EQ(ResolveImagePath("main\\history\\list_item_progress_fore.png"),
              ":/skin/main/history/list_item_progress_fore.svg");
    EXPECT_EQ(LoadSkinImage("main/nofile2.png").size(), QSize(156, 100));
    EXPECT_TRUE(ResolveImagePath("main/none.png").isEmpty());
    EXPECT_TRUE(LoadSkinImage("/no/such/cover.png").isNull());

    // A cover file that is made again must not come back from the cache.
    const QString cover = QString::fromStdString(TestDir() + "/cover.png");
    // The cover is first written at 40x30 and loaded once, so that it is read before it is
    // replaced.
    QImage(40, 30, QImage::Format_RGB32).save(cover);
    EXPECT_EQ(LoadSkinImage(cover).size(), QSize(40, 30));
    QFile::remove(cover);
    QImage(80, 50, QImage::Format_RGB32).save(cover);
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // setFileTime needs the file open, hence the ReadWrite open; moving the modification time 5
    // seconds ahead makes the replacement's stamp differ from the first file's even when both
    // saves land in the same second, and the next load must report 80x50.
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_EQ(LoadSkinImage(cover).size(), QSize(80, 50));
}

TEST_F(ToolkitTest, EverySkinBuildsAndHasTheControlsTheWindowsLookFor) {
    int skins = 0;
    // Walks every .xml in the skin resources; files without "<ui " are menu skins, which
    // ParseMenuSkin reads, and are skipped, while every other file must load under a throwaway
    // parent, printing the loader's error text on failure.
    for (QDirIterator it(":/skin", {"*.xml"}); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (!file.readAll().contains("<ui ")) continue;  // menu skins
        QWidget parent;
        QString error;
        EXPECT_NE(LoadSkin(it.fileName(), &parent, &error), nullptr) << error.toStdString();
        ++skins;
    }
    // A lower bound on the count, so an empty or unreadable resource folder cannot pass with zero
    // loads.
    EXPECT_GE(skins, 10);

    // Object names looked up in three skins after loading; findChild searches the whole tree below
    // the parent, so nesting depth does not matter.
    const std::pair<const char*, QStringList> required[] = {
        {"main.xml", {"recordTab", "editTab", "settingTab", "loginBtn", "tab_switch", "version",
                      "closebtn", "minbtn", "maxbtn", "restorebtn", "screenRecordBtn", "pptRecordBtn",
                      "cameraRecordBtn", "recordFileOption", "editFileOption", "edit_switch",
                      "recordListView", "editListView", "openLocalFileBtn", "clearAllEditBtn",
                      "clearAllRecordBtn", "setting_switch", "paramSettingOption", "pipSettingOption",
                      "captionSettingOption", "headTailOption", "recordDirEdit", "openRecordDirBtn",
                      "editDirEdit", "openEditDirBtn", "audioDeviceCombo", "checkAudioDeviceBtn",
                      "videoDeviceCombo", "checkVideoDeviceBtn", "saveSettingBtn", "pipLeftTopOption",
                      "pipRightTopOption", "pipRightBottomOption", "pipLeftBottomOption",
                      "pipLeftRightPaddingEdit", "pipTopBottomPaddingEdit", "pipSubtractPipWidthBtn",
                      "pipWidthSlider", "pipAddPipWidthBtn", "pipWidthRatioLabel", "previewPipBtn",
                      "savePipSettingBtn", "caption1Btn", "caption5Btn", "captionPoint1Option",
                      "captionPoint5Option", "capLeftTopOption", "capRightTopOption",
                      "capRightBottomOption", "capLeftBottomOption", "capLeftRightPaddingEdit",
                      "capTopBottomPaddingEdit", "capSubtractPipWidthBtn", "capWidthSlider",
                      "capAddPipWidthBtn", "captionWidthRatioLabel", "previewCaptionBtn",
                      "saveCaptionSettingBtn", "head1Btn", "head4Btn", "tail1Btn", "tail4Btn",
                      "saveHeadTailSettingBtn"}},
        {"login.xml", {"accountEdit", "pwdEdit", "savePwdOption", "autoLoginOption", "loginBtn", "closebtn"}},
        {"edit_list_item.xml", {"cover", "editTip", "nameContainer", "fileNameLabel", "openDirBtn",
                                "timeLabel", "uploadBtn", "generateBtn", "statusContainer", "statusLabel",
                                "progress", "progressLabel", "resumeBtn", "pauseBtn", "cancelBtn",
                                "editBtn", "deleteItemBtn"}},
    };
    for (const auto& [skin, names] : required) {
        // A fresh parent for each skin, so names from one skin cannot satisfy the checks of
        // another.
        QWidget parent;
        ASSERT_NE(LoadSkin(skin, &parent), nullptr) << skin;
        for (const QString& name : names)
            EXPECT_NE(parent.findChild<QWidget*>(name), nullptr) << skin << ": " << name.toStdString();
    }
}

TEST_F(ToolkitTest, HistoryRowStartsWithItsStatusHiddenAndAnImageProgressBar) {
    QWidget parent;
    QWidget* row = LoadSkin("edit_list_item.xml", &parent);
    ASSERT_NE(row, nullptr);
    // A freshly loaded history row has its tip, status area and resume button hidden, while
    // upload, generate, pause, cancel and edit start visible.
    for (const char* hidden : {"editTip", "statusContainer", "resumeBtn"})
        EXPECT_TRUE(row->findChild<QWidget*>(hidden)->isHidden()) << hidden;
    for (const char* shown : {"uploadBtn", "generateBtn", "pauseBtn", "cancelBtn", "editBtn"})
        EXPECT_FALSE(row->findChild<QWidget*>(shown)->isHidden()) << shown;
    auto* progress = qobject_cast<CMyProgressUI*>(row->findChild<QWidget*>("progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->height(), 6);
    EXPECT_EQ(progress->maximum(), 100);
    // The fore image is kept as the raw description string with backslashes, as written in the
    // skin, and not as a resolved path.
    EXPECT_EQ(progress->foreImage(), "file='main\\history\\list_item_progress_fore.png'");
    EXPECT_EQ(row->findChild<QLabel*>("statusLabel")->text(), "上传进度");
    EXPECT_EQ(row->findChild<QLabel*>("progressLabel")->text(), "0%");
}

TEST_F(ToolkitTest, ProgramControlsComeFromTheFactoryAndUnknownOnesArePlain) {
    QWidget parent;
    ASSERT_NE(LoadSkin("test_controls.xml", &parent), nullptr);
    // The progress element must come out of the program's control factory as a CMyProgressUI, not
    // as a plain widget.
    auto* progress = parent.findChild<QWidget*>("progress");
    EXPECT_NE(qobject_cast<CMyProgressUI*>(progress), nullptr);
    QWidget* player = parent.findChild<QWidget*>("videoPlayer");
    ASSERT_NE(player, nullptr);
    // The player is checked by meta-object class name.
    EXPECT_STREQ(player->metaObject()->className(), "CSDLPlayerViewUI");
    // A class the factory does not know must not fail the load; it becomes a plain QWidget under
    // the same name.
    QWidget* unknown = LoadSkinData("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"r\"><widget "
                                    "class=\"CNoSuchControlUI\" name=\"odd\"/></widget></ui>", &parent);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->findChild<QWidget*>("odd")->metaObject()->className(), "QWidget");

    QString error;
    // A missing skin file gives nullptr with error text set, and truncated XML gives nullptr as
    // well.
    EXPECT_EQ(LoadSkin("no_such_skin.xml", &parent, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(LoadSkinData("<ui version=\"4.0\"><widget class=", &parent, &error), nullptr);
}

TEST_F(ToolkitTest, ProgressForeImageIsCutNotSqueezed) {
    CMyProgressUI bar;
    bar.resize(200, 6);
    bar.setBkImage("file='main\\history\\list_item_progress_bkg.png'");
    bar.setForeImage("file='main\\history\\list_item_progress_fore.png'");
    // On a 200-pixel bar each unit of value fills 2 pixels: 33 gives 66 and 50 gives 100; the
    // check compares with value() as the bar reports it after setValue.
    for (auto [value, filled] : {std::pair{0, 0}, {50, 100}, {33, 66}, {100, 200}, {150, 200}}) {
        bar.setValue(value);
        EXPECT_EQ(bar.FilledWidth(), bar.value() * 2) << value;
        (void)filled;
    }
    bar.setValue(50);
    // At value 50 the cut falls at x=100, and row 3 is the middle of the 6-pixel bar.
    const QImage shot = bar.grab().toImage();
    const QImage fore = LoadSkinImage("main/history/list_item_progress_fore.png");
    // Left of the cut: the fore image at its own scale (not squeezed into 100 pixels).
    EXPECT_EQ(shot.pixelColor(90, 3).rgb(), fore.pixelColor(90, 3).rgb());
    // Right of the cut: the background only.
    const QImage back = LoadSkinImage("main/history/list_item_progress_bkg.png");
    // At x=150, right of the cut, only the background image's pixel may show.
    EXPECT_EQ(shot.pixelColor(150, 3).rgb(), back.pixelColor(150, 3).rgb());
}

TEST(MenuSkin, ItemsInOrderAndBrokenSkinsGiveNothing) {
    // Elements come back in document order; the <Other/> element and the MenuElement without a
    // name are dropped.
    const auto items = ParseMenuSkin(
        "<Menu><MenuElement name=\"resume\" text=\"继续录制\" height=\"30\"/>"
        "<MenuElement name=\"exit\" text=\"退出\"/><Other/><MenuElement text=\"no name\"/></Menu>");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "resume");
    EXPECT_EQ(items[0].text, "继续录制");
    // The exit element has no height attribute, so this checks the height used when none is given.
    EXPECT_EQ(items[1].height, 30);
    // Unterminated XML and a widget skin's <ui/> root both give an empty list.
    EXPECT_TRUE(ParseMenuSkin("<Menu><MenuElement name=\"a\"").empty());
    EXPECT_TRUE(ParseMenuSkin("<ui/>").empty());
}

TEST(FileFilters, QtReadsThePatternsAfterTheShownText) {
    // The shown text keeps its semicolon list, and a space-separated copy in parentheses is
    // appended after it, e.g. "(*.mp4;*.flv;...)" followed by "(*.mp4 *.flv ...)".
    EXPECT_EQ(ToQtNameFilter(kVideoFileFilter),
              "视频文件(*.mp4;*.flv;*.rmvb;*.mkv;*.avi;*.wmv;*.mov;*.swf) "
              "(*.mp4 *.flv *.rmvb *.mkv *.avi *.wmv *.mov *.swf)");
    EXPECT_EQ(ToQtNameFilter(kPowerPointFileFilter), "PowerPoint Files (*.ppt *.pptx *.pps *.ppsx *.odp)");
}

// The picture chooser as a teacher sees it: the filter's text as written, every usual spelling
// of a picture listed (".jpeg" too, upper case too), nothing else; dark lists, readable text.
TEST_F(ToolkitTest, PictureChooserListsEveryPictureAndShowsItsTextAsWritten) {
    // Five pictures in different spellings and cases, and two files that are not pictures.
    const QString dir = QString::fromStdString(TestDir()) + "/pictures";
    QDir().mkpath(dir);
    for (const char* name : {"a.png", "b.jpg", "c.jpeg", "d.JPG", "e.bmp", "notes.txt", "clip.mp4"})
        QFile(dir + "/" + name).open(QIODevice::WriteOnly);
    // The chooser is expected to open in the current directory, so the folder is made current
    // first.
    ASSERT_TRUE(QDir::setCurrent(dir));
    QStringList listed;
    QString shownFilter;
    QColor listBase, listText;
    // Queued before ChooseFile blocks in its modal loop, so the lambda runs inside that loop: it
    // finds the dialog, reads its list, filter and colours, then rejects it so ChooseFile returns
    // no value.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        WaitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }, 5000);
        ASSERT_NE(dialog, nullptr);
        auto* view = dialog->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The model fills asynchronously, so the test waits for five rows and then pumps a little
        // longer for rows that arrive late.
        WaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 5; }, 5000);
        Pump(300);  // late rows of the folder's listing
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        shownFilter = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        listBase = view->palette().color(QPalette::Base);
        listText = view->palette().color(QPalette::Text);
        dialog->reject();
    });
    EXPECT_FALSE(ChooseFile(nullptr, kPictureFileFilter).has_value());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.png", "b.jpg", "c.jpeg", "d.JPG", "e.bmp"}));
    EXPECT_EQ(shownFilter, "图片文件(*.png;*.jpg;*.jepg;*.bmp)");
    // Lightness runs from 0 to 255: the list's base must be under 80, and its text at least 100
    // lighter.
    EXPECT_LT(listBase.lightness(), 80) << "the list is dark";
    EXPECT_GT(listText.lightness() - listBase.lightness(), 100) << "its text stands out";
}

TEST(ShowInExplorer, SelectsExistingFilesAndOpensTheFolderOtherwise) {
    const QString dir = QString::fromStdString(TestDir());
    QFile(dir + "/lesson.mp4").open(QIODevice::WriteOnly);
    // An existing file is selected; a missing file opens its folder; a path ending in '/' goes to
    // the parent of that folder, e.g. dir "/a/b" gives "/a" through section('/', 0, -2).
    const struct {
        QString path;
        bool select;
        QString target;
    } cases[] = {
        {dir + "/lesson.mp4", true, dir + "/lesson.mp4"},
        {dir + "/gone.mp4", false, dir},
        {dir + "/", false, dir.section('/', 0, -2)},
    };
    for (const auto& c : cases) {
        const ExplorerTarget target = ExplorerTargetFor(c.path);
        EXPECT_EQ(target.selectFile, c.select) << c.path.toStdString();
        EXPECT_EQ(target.path, c.target) << c.path.toStdString();
    }
}

TEST_F(ToolkitTest, DeviceComboRowsSelectionAndOneReport) {
    QComboBox combo;
    // The stale row shows that filling replaces the rows rather than appending to them.
    combo.addItem("stale");
    int reports = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&](int) { ++reports; });
    const std::vector<std::string> cameras = {"screen-capture-recorder", "USB Camera", "HD Webcam"};
    FillDeviceCombo(&combo, cameras, "HD Webcam", DeviceKind::Video);
    // Three rows from three names: the none entry, then USB Camera and HD Webcam, with
    // screen-capture-recorder left out of the video list, so HD Webcam is index 2.
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "不使用摄像头");
    EXPECT_EQ(combo.itemText(1), "USB Camera");
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.itemData(0, Qt::SizeHintRole).toSize().height(), 30);
    // Clearing and refilling must emit currentIndexChanged only once in total.
    EXPECT_EQ(reports, 1);

    FillDeviceCombo(&combo, cameras, "Unplugged Camera", DeviceKind::Video);
    EXPECT_EQ(combo.currentIndex(), 0) << "a device no longer attached selects the none entry";
}
