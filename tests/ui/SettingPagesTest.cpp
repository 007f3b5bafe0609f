// The four settings pages over the real stores: what they show, what they save and read
// back after a restart, and what they refuse.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <filesystem>
#include <fstream>

#include "app/Folders.h"
#include "media/CaptureDevices.h"
#include "store/CaptionSetting.h"
#include "store/DataStore.h"
#include "store/HeadTailSetting.h"
#include "store/ParamSetting.h"
#include "store/PipSetting.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/UiTestApp.h"
#include "ui/CBaseWnd.h"
#include "ui/record/CPipPreviewWnd.h"
#include "ui/settings/SettingPageController.h"
#include "ui/toolkit/BkImagePainter.h"

namespace fs = std::filesystem;

namespace {

// The settings page on a window of its own.
class SettingsWnd : public CBaseWnd {
public:
    // The skin file chooses which layout the base window loads for this page.
    QString GetSkinFile() const override { return QStringLiteral("setting_page.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("SettingsWnd"); }
    // The cast holds because CreateController below is the only place the controller is made, and
    // it makes a SettingPageController.
    SettingPageController& page() const { return *static_cast<SettingPageController*>(controller()); }

protected:
    BaseController* CreateController() override { return new SettingPageController(this); }
};

// A failed Create is recorded with the window's last error but does not stop the test; the window
// is still returned and shown.
std::unique_ptr<SettingsWnd> OpenSettings() {
    auto window = std::make_unique<SettingsWnd>();
    EXPECT_TRUE(window->Create(nullptr, "Quillcast", WindowStyle::Frame, QRect(0, 0, 900, 700)))
        << window->LastError().toStdString();
    window->show();
    return window;
}

// The default type lets Find(*window, "name") return a clickable button; a missing control is
// recorded as a failure, but null is still returned.
template <class T = QAbstractButton>
T* Find(CBaseWnd& window, const char* name) {
    T* control = window.FindControl<T>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Runs click while a modal preview opens; returns the sample frame's image, then closes it.
QString PreviewImage(QAbstractButton* button) {
    QString image;
    // The timer is queued before the click because click() does not return while the modal preview
    // runs; the timer fires inside that modal loop. If no visible preview is found, image stays
    // empty.
    QTimer::singleShot(200, [&image] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<CPipPreviewWnd*>(top);
            if (!preview || !preview->isVisible()) continue;
            image = BkImagePainter::Get(preview->FindControl<QWidget>("v"));
            // Closing the preview ends its modal loop, so click() returns and image, captured by
            // reference, is already filled.
            preview->Close(1);
        }
    });
    button->click();
    return image;
}

std::string SettingFile(const char* name) { return GetSettingDir() + "/" + name; }

// Each test gets a fresh offscreen app and a posting dispatcher, and the dispatcher is released in
// TearDown.
struct SettingPagesTest : ::testing::Test {
    void SetUp() override {
        OffscreenApp();
        dispatcher = std::make_unique<PostingUiDispatcher>();
    }
    void TearDown() override { dispatcher.reset(); }
    std::unique_ptr<PostingUiDispatcher> dispatcher;
};

}  // namespace

TEST_F(SettingPagesTest, ParametersAreSavedAndReadBackAfterARestart) {
    const std::string records = TestDir() + "/records";
    const std::string edits = TestDir() + "/edits";
    fs::create_directories(records);
    fs::create_directories(edits);
    {
        auto window = OpenSettings();
        Find<QLineEdit>(*window, "recordDirEdit")->setText(QString::fromStdString(records));
        Find<QLineEdit>(*window, "editDirEdit")->setText(QString::fromStdString(edits));
        auto* audio = Find<QComboBox>(*window, "audioDeviceCombo");
        // The last row is picked so that a real device name is stored, as the non-empty check
        // below expects.
        audio->setCurrentIndex(audio->count() - 1);
        MessageRecorder messages;
        Find(*window, "saveSettingBtn")->click();
        ASSERT_EQ(messages.texts, std::vector<QString>{"已保存参数设置"});
        EXPECT_EQ(messages.captions[0], "Quillcast");
    }
    // The saved file is read directly rather than through the in-memory store.
    ParamSetting reread(SettingFile("ParamSetting.xml"));
    EXPECT_EQ(reread.RecordDir, records);
    EXPECT_EQ(reread.EditDir, edits);
    // The camera combo was left on its first row, and that row's text is stored as it stands.
    EXPECT_EQ(reread.DefaultVideoDevice, kNoCameraText) << "the combo's text is stored";
    EXPECT_FALSE(reread.DefaultAudioDevice.empty());

    // A second window must show the values the first one saved.
    auto window = OpenSettings();
    EXPECT_EQ(Find<QLineEdit>(*window, "recordDirEdit")->text().toStdString(), records);
    EXPECT_EQ(Find<QComboBox>(*window, "audioDeviceCombo")->currentText().toStdString(),
              reread.DefaultAudioDevice);
}

TEST_F(SettingPagesTest, AFolderThatCannotBeWrittenIsRefusedAndNothingIsSaved) {
    std::ofstream(TestDir() + "/plain-file") << "not a folder";
    // The parent path is a plain file, so this folder can be neither created nor written.
    const std::string unwritable = TestDir() + "/plain-file/records";
    auto window = OpenSettings();
    const std::string before = DataStore::instance().paramSetting().RecordDir;
    Find<QLineEdit>(*window, "recordDirEdit")->setText(QString::fromStdString(unwritable));
    MessageRecorder messages;
    Find(*window, "saveSettingBtn")->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].toStdString(), unwritable + " 没有写权限");
    EXPECT_EQ(DataStore::instance().paramSetting().RecordDir, before);
    // A refused save must write no settings file at all.
    EXPECT_FALSE(fs::exists(SettingFile("ParamSetting.xml")));
}

// A folder typed that does not exist yet is made and kept.
TEST_F(SettingPagesTest, AFolderThatDoesNotExistYetIsMade) {
    // Two missing levels and a space in the path: the save must create the whole chain.
    const std::string fresh = TestDir() + "/new term/records";
    auto window = OpenSettings();
    Find<QLineEdit>(*window, "recordDirEdit")->setText(QString::fromStdString(fresh));
    MessageRecorder messages;
    Find(*window, "saveSettingBtn")->click();
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(DataStore::instance().paramSetting().RecordDir, fresh);
    // Every message is checked, so no box of any kind may be the write-permission refusal.
    for (const QString& text : messages.texts) EXPECT_FALSE(text.contains("没有写权限")) << text.toStdString();
}

TEST_F(SettingPagesTest, AStoredCameraThatIsGoneSelectsTheFirstRow) {
    // The stored name matches no registered capture device.
    DataStore::instance().paramSetting().DefaultVideoDevice = "Lecture Hall Camera";
    auto window = OpenSettings();
    auto* cameras = Find<QComboBox>(*window, "videoDeviceCombo");
    EXPECT_EQ(cameras->currentIndex(), 0);
    EXPECT_EQ(cameras->currentText(), kNoCameraText);
    MessageRecorder messages;
    // With the first row selected, the check button reports that no video device is chosen.
    Find(*window, "checkVideoDeviceBtn")->click();
    EXPECT_EQ(messages.texts, std::vector<QString>{"未选择视频输入设备"});
}

TEST_F(SettingPagesTest, PictureInPictureKeepsItsLimitsAndSavesLettersAsZero) {
    PipSetting& stored = DataStore::instance().pipSetting();
    // Position 2 must show as the right-bottom option, and 49 as the width label's starting value.
    stored.Position = 2;
    stored.WidthRatio = 49;
    auto window = OpenSettings();
    Find(*window, "pipSettingOption")->click();
    EXPECT_TRUE(Find(*window, "pipRightBottomOption")->isChecked());
    auto* slider = Find<QSlider>(*window, "pipWidthSlider");
    auto* label = Find<QLabel>(*window, "pipWidthRatioLabel");
    EXPECT_EQ(label->text(), "宽度比例（49%）：");
    // From 49, three add clicks end at the slider's maximum, and the label follows the slider.
    for (int i = 0; i < 3; ++i) Find(*window, "pipAddPipWidthBtn")->click();
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(label->text(), QStringLiteral("宽度比例（%1%）：").arg(slider->maximum()));

    EXPECT_EQ(PreviewImage(Find(*window, "previewPipBtn")),
              "file='main/setting/pip_head.png' source='0,0,164,174' dest='410,20,836,470'")
        << "the head picture placed for right-bottom, 2% and 2%, 50% wide";

    Find(*window, "pipLeftTopOption")->click();
    // Letters in a padding field are saved as 0, as the read-back below shows.
    Find<QLineEdit>(*window, "pipLeftRightPaddingEdit")->setText("abc");
    Find<QLineEdit>(*window, "pipTopBottomPaddingEdit")->setText("7");
    MessageRecorder messages;
    Find(*window, "savePipSettingBtn")->click();
    EXPECT_EQ(messages.texts, std::vector<QString>{"已保存画中画设置"});
    PipSetting reread(SettingFile("PipSetting.xml"));
    // The left-top option is stored as position 0.
    EXPECT_EQ(reread.Position, 0);
    EXPECT_EQ(reread.LeftRightPadding, 0);
    EXPECT_EQ(reread.TopBottomPadding, 7);
    EXPECT_EQ(reread.WidthRatio, slider->maximum());
}

TEST_F(SettingPagesTest, LogoSlotsAreFilledDeletedWithAWarningAndSaved) {
    // The logo is written to TestDir, which is where the logo path below points.
    RunFfmpeg("-f lavfi -i color=c=red:s=200x100 -frames:v 1 -y logo.png");
    // Slot 4, index 3, points at a picture file that does not exist.
    DataStore::instance().captionSetting().Items[3] = CaptionItem{TestDir() + "/gone.png", 0, 5, 5, 20};
    const std::string logo = TestDir() + "/logo.png";
    auto window = OpenSettings();
    Find(*window, "captionSettingOption")->click();
    CaptionSettingController& page = window->page().captionPage();
    // The chooser is replaced so that clicking an empty slot takes the logo without a file dialog.
    page.setPictureChooser([logo] { return std::optional<std::string>(logo); });

    Find(*window, "caption2Btn")->click();
    // Buttons are numbered from 1 and slot items from 0, so caption2Btn fills item 1.
    EXPECT_EQ(page.captionSlots().item(1).Path, logo);
    EXPECT_EQ(BkImagePainter::Get(Find(*window, "caption2Btn")),
              QString::fromStdString("file='" + logo + "'"));
    EXPECT_TRUE(Find(*window, "caption2BtnDelete")->isVisibleTo(window.get()));
    EXPECT_FALSE(Find(*window, "caption1BtnDelete")->isVisibleTo(window.get()));
    Find<QLineEdit>(*window, "capLeftRightPaddingEdit")->setText("x1");
    Find<QLineEdit>(*window, "capTopBottomPaddingEdit")->setText("9");
    // Sixty down clicks run the width to its lower end, 10%.
    for (int i = 0; i < 60; ++i) Find(*window, "capSubtractPipWidthBtn")->click();
    EXPECT_EQ(Find<QLabel>(*window, "captionWidthRatioLabel")->text(), "宽度比例（10%）：");

    // This recorder answers Yes to every box raised from here on.
    MessageRecorder messages(kMessageYes);
    Find<QLineEdit>(*window, "capLeftRightPaddingEdit")->setText("5");
    Find<QLineEdit>(*window, "capTopBottomPaddingEdit")->setText("5");
    // Paddings are set to 5 and 5 and the width is raised before the preview, then set back before
    // saving.
    for (int i = 0; i < 10; ++i) Find(*window, "capAddPipWidthBtn")->click();
    EXPECT_EQ(PreviewImage(Find(*window, "previewCaptionBtn")),
              QString::fromStdString("file='" + logo + "' dest='42,24,212,108'"));
    Find<QLineEdit>(*window, "capLeftRightPaddingEdit")->setText("x1");
    Find<QLineEdit>(*window, "capTopBottomPaddingEdit")->setText("9");
    // Ten down clicks undo the ten up clicks, so 10% is what gets saved.
    for (int i = 0; i < 10; ++i) Find(*window, "capSubtractPipWidthBtn")->click();
    // The save's message is the first one recorded, so the delete warning below is the second.
    Find(*window, "saveCaptionSettingBtn")->click();
    CaptionSetting reread(SettingFile("CaptionSetting.xml"));
    EXPECT_EQ(reread.Items[1].Path, logo);
    EXPECT_EQ(reread.Items[1].LeftRightPadding, 0);
    EXPECT_EQ(reread.Items[1].TopBottomPadding, 9);
    EXPECT_EQ(reread.Items[1].WidthRadio, 10);

    // Answered Yes, so slot 2 is emptied, as the checks at the end confirm.
    Find(*window, "caption2BtnDelete")->click();
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[1], "是否删除该台标");
    EXPECT_EQ(messages.captions[1], "警告");
    // A slot whose picture is gone can be neither previewed nor kept without asking.
    Find(*window, "caption4Btn")->click();
    // Previewing a slot whose picture file is missing raises a message instead of a preview.
    Find(*window, "previewCaptionBtn")->click();
    EXPECT_EQ(messages.texts.back(), "图片文件被删除，无法预览");
    Find(*window, "caption4BtnDelete")->click();
    EXPECT_EQ(messages.texts.back(), "该台标文件丢失,是否删除？");
    EXPECT_TRUE(page.captionSlots().item(1).Path.empty());
    // An emptied slot goes back to the add picture.
    EXPECT_EQ(BkImagePainter::Get(Find(*window, "caption2Btn")), "file='main/setting/add_caption.png'");
}

TEST_F(SettingPagesTest, ReplacingAHeadClipShowsTheNewClipsThumbnail) {
    // One-second red and blue clips make the two thumbnails easy to tell apart by colour.
    RunFfmpeg("-f lavfi -i color=c=red:s=320x240:d=1 -y red.mp4");
    RunFfmpeg("-f lavfi -i color=c=blue:s=320x240:d=1 -y blue.mp4");
    auto window = OpenSettings();
    Find(*window, "headTailOption")->click();
    HeadTailSettingController& page = window->page().headTailPage();
    std::string next = TestDir() + "/red.mp4";
    // The chooser reads next by reference when it is called, so changing next later changes what
    // the following click picks.
    page.setVideoChooser([&next] { return std::optional<std::string>(next); });
    QAbstractButton* slot = Find(*window, "head1Btn");
    // The thumbnail path depends only on the kind and slot, so both clips produce the same file
    // and only the pixel colour tells them apart.
    const std::string thumbnail = HeadTailSlots::thumbnailPath(ClipKind::Head, 0);
    const QString shown = QString::fromStdString("file='" + thumbnail + "'");

    slot->click();
    // The thumbnail is made asynchronously, so this waits up to 20 seconds for the slot to show
    // it.
    ASSERT_TRUE(WaitFor([&] { return BkImagePainter::Get(slot) == shown; }, 20000));
    EXPECT_GT(QImage(QString::fromStdString(thumbnail)).pixelColor(76, 50).red(), 200);

    MessageRecorder yes(kMessageYes);
    Find(*window, "head1BtnDelete")->click();
    EXPECT_EQ(yes.texts, std::vector<QString>{"是否删除该片头"});
    // Deleting the clip also removes its thumbnail file.
    EXPECT_FALSE(fs::exists(thumbnail));
    next = TestDir() + "/blue.mp4";
    slot->click();
    // The painted string is the same for both clips, so the wait also requires the new file to
    // exist.
    ASSERT_TRUE(WaitFor([&] { return BkImagePainter::Get(slot) == shown && fs::exists(thumbnail); }, 20000));
    const QColor colour = QImage(QString::fromStdString(thumbnail)).pixelColor(76, 50);
    EXPECT_LT(colour.red(), 40);
    EXPECT_GT(colour.blue(), 200) << "the new clip's picture, not the old one";

    // A filled slot becomes the default on Yes and shows the default mark; saving keeps it.
    slot->click();
    EXPECT_EQ(BkImagePainter::Get(Find<QWidget>(*window, "head1BtnMark")),
              "file='main\\setting\\default.png' source='0,0,34,16' dest='0,0,34,16'");
    Find(*window, "saveHeadTailSettingBtn")->click();
    EXPECT_EQ(yes.texts.back(), "保存片头片尾设置成功");
    HeadTailSetting reread(SettingFile("HeadTailSetting.xml"));
    // The saved head is the blue clip, the last one chosen.
    EXPECT_EQ(reread.Heads[0], next);
    EXPECT_EQ(reread.DefaultHead, 0);
}
