// The history page in the test desktop (openbox) as a teacher uses it: real double clicks
// and context menus (xdotool) from a script thread, the desktop's player and file manager
// reached through xdg-open (a stand-in on PATH writes down what it was asked to open), a
// generation started in the editor followed on its project's row, and an upload asked for
// while logged out that leads through the login window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/BroadcastCenter.h"
#include "editor/EditTaskList.h"
#include "net/LoginInfo.h"
#include "net/PlatformApi.h"
#include "store/EditItem.h"
#include "tests/net/server/PlatformServer.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/HistoryTestSupport.h"
#include "tests/ui/RecordDriver.h"
#include "tests/ui/UiTestApp.h"
#include "ui/editor/CMediaEditorWnd.h"
#include "ui/main/CLoginWnd.h"
#include "ui/toolkit/MenuWnd.h"

namespace fs = std::filesystem;

namespace {

struct HistoryDesktopTest : ::testing::Test {
    void SetUp() override {
        QC_REQUIRE_DISPLAY();
        DisplayApp();
        const std::string bin = TestDir() + "/bin";
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << OpenedLog() << "\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
    }
    void TearDown() override {
        if (CMediaEditorWnd* open = CMediaEditorWnd::Current()) open->Close(0);
        Pump(100);
    }

    static std::string OpenedLog() { return TestDir() + "/opened.txt"; }
    // What the desktop was asked to open so far.
    static std::string Opened() {
        std::ifstream in(OpenedLog());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<CMainWnd> Open() {
        auto window = OpenHistoryPage();
        window->CenterWindow();
        EXPECT_TRUE(WaitFor([&] { return window->isVisible(); }));
        Pump(300);
        return window;
    }

    // Runs the script on a thread of its own while this thread runs the event loop.
    void RunScript(const std::function<void()>& script) {
        EXPECT_TRUE(RunScriptBesideLoop(script, 120000)) << "the script ran out of time";
    }

    // Script thread: the menu that a right click on the row opened, with its shown items.
    static MenuWnd* RightClickMenu(QWidget* row, QStringList* items) {
        ClickAt(OnUi([&] { return CentreOf(Label(row, "timeLabel")); }), 3);
        MenuWnd* menu = nullptr;
        Eventually([&] {
            menu = OnUi([] { return qobject_cast<MenuWnd*>(QApplication::activePopupWidget()); });
            return menu != nullptr;
        });
        if (menu) *items = OnUi([&] { return menu->VisibleItems(); });
        return menu;
    }
    static void ChooseItem(MenuWnd* menu, const char* name) {
        ClickAt(OnUi([&] {
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String(name))
                    return menu->mapToGlobal(menu->actionGeometry(action).center());
            return QPoint();
        }));
    }
    static void DoubleClick(QWidget* control) {
        const QPoint at = OnUi([&] { return CentreOf(control); });
        RunShell("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                 " sleep 0.1 click --repeat 2 --delay 80 1");
    }
};

}  // namespace

TEST_F(HistoryDesktopTest, DoubleClicksAndContextMenusDoWhatTheRowsButtonsDo) {
    const std::string clip = MakeClip("lesson.mp4");
    AddRecording(clip);
    AddProject(clip, 1000);
    auto window = Open();
    QWidget* recording = Rows(*window, "recordListView").at(0);
    MessageRecorder no(kMessageNo);  // the question of "清除记录", answered on the UI thread

    RunScript([&] {
        DoubleClick(Label(recording, "fileNameLabel"));
        EXPECT_TRUE(Eventually([&] { return Opened().find("lesson.mp4") != std::string::npos; }))
            << "a double click plays the recording";

        QStringList items;
        MenuWnd* menu = RightClickMenu(recording, &items);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(items, (QStringList{"playBtn", "editBtn", "openDirBtn", "uploadBtn", "deleteItemBtn"}));
        ChooseItem(menu, "openDirBtn");
        EXPECT_TRUE(Eventually([&] { return Opened().find(TestDir() + "\n") != std::string::npos; }, 15000))
            << "the folder is opened: " << Opened();

        ClickAt(OnUi([&] { return CentreOf(window->FindControl<QWidget>("editFileOption")); }));
        ASSERT_TRUE(Eventually([&] { return OnUi([&] { return Rows(*window, "editListView").size() == 1; }); }));
        QWidget* project = OnUi([&] { return Rows(*window, "editListView")[0]; });
        menu = RightClickMenu(project, &items);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(items, (QStringList{"editBtn", "openDirBtn", "generateBtn", "deleteItemBtn"}))
            << "a draft has nothing to play or upload yet";
        ChooseItem(menu, "deleteItemBtn");
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return no.texts.size() == 1; }); }));
        EXPECT_EQ(OnUi([&] { return no.texts; }), std::vector<QString>{"是否删除本条记录？"});
        DoubleClick(Label(project, "timeLabel"));
        EXPECT_TRUE(Eventually([&] { return OnUi([] { return CMediaEditorWnd::Current() != nullptr; }); }))
            << "a double click edits the project";
    });
}

// A generation started in the editor's generate dialog (a task of the list and the edit
// history's broadcast, as the dialog does) while the main window shows the record page: the
// page comes back on the project's row, marked, with its progress; the finished row plays,
// opens its folder and edits again.
TEST_F(HistoryDesktopTest, AGenerationStartedInTheEditorIsFollowedOnItsRow) {
    const std::string clip = MakeClip("lesson.mp4", 12);
    EditItem* project = AddProject(clip, 12000);
    auto window = Open();
    window->FindControl<QAbstractButton>("recordTab")->click();

    EditTask* task = EditTaskList::instance().createTask(*project, nullptr);
    task->execute(1);
    BroadcastCenter::instance().Send(EditHistoryChanged);
    ASSERT_TRUE(WaitFor([&] { return !Rows(*window, "editListView").empty(); }));
    QWidget* row = Rows(*window, "editListView")[0];
    EXPECT_TRUE(window->FindControl<QAbstractButton>("editTab")->isChecked());
    EXPECT_TRUE(window->FindControl<QAbstractButton>("editFileOption")->isChecked());
    EXPECT_TRUE(row->property("fresh").toBool());
    EXPECT_TRUE(Status(row) == "编码进度" || Shown(row, "uploadBtn")) << Status(row).toStdString();

    ASSERT_TRUE(WaitFor([&] { return Shown(row, "uploadBtn"); }, 90000));
    for (const char* offered : {"playBtn", "editBtn", "openDirBtn"}) EXPECT_TRUE(Shown(row, offered)) << offered;
    EXPECT_TRUE(Label(row, "factsLabel")->text().startsWith("时长 0:12 · ")) << Label(row, "factsLabel")->text().toStdString();
    const std::string output = project->GetOutputPath();
    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(Button(row, "playBtn")); }));
        const std::string url = QUrl::fromLocalFile(QString::fromStdString(output)).toEncoded().toStdString();
        EXPECT_TRUE(Eventually([&] { return Opened().find(url) != std::string::npos; })) << Opened();
        DoubleClick(Label(row, "timeLabel"));
        EXPECT_TRUE(Eventually([&] { return OnUi([] { return CMediaEditorWnd::Current() != nullptr; }); }))
            << "a generated project is edited again";
    });
}

TEST_F(HistoryDesktopTest, UploadWhileLoggedOutLeadsThroughTheLoginWindowAndGoesOn) {
    PlatformServer server(TestDir() + "/platform");
    server.addAccount("teacher@school.edu", "chalk-42", 7, "王老师");
    SetDefaultPlatformEndpoint(server.endpoint());
    const std::string clip = MakeClip("lesson.mp4");
    AddRecording(clip);
    auto window = Open();
    QWidget* row = Rows(*window, "recordListView").at(0);

    RunScript([&] {
        ClickAt(OnUi([&] { return CentreOf(Button(row, "uploadBtn")); }));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(Eventually([&] {
            box = OnUi([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
            return box != nullptr;
        }));
        EXPECT_EQ(OnUi([&] { return box->text(); }), "请先登录");
        PressKey("Return");
        CLoginWnd* login = nullptr;
        ASSERT_TRUE(Eventually([&] { return (login = OnUi([] { return VisibleWindow<CLoginWnd>(); })) != nullptr; }));
        ClickAt(OnUi([&] { return CentreOf(login->FindControl<QLineEdit>("accountEdit")); }));
        RunShell("xdotool type --delay 20 teacher@school.edu");
        ClickAt(OnUi([&] { return CentreOf(login->FindControl<QLineEdit>("pwdEdit")); }));
        RunShell("xdotool type --delay 20 chalk-42");
        ClickAt(OnUi([&] { return CentreOf(login->FindControl<QAbstractButton>("loginBtn")); }));
        EXPECT_TRUE(Eventually([&] { return OnUi([] { return !VisibleWindow<CLoginWnd>(); }); }));
        // Logged in, the upload asked for goes on without another click.
        EXPECT_TRUE(Eventually([&] { return OnUi([&] { return Status(row) == "上传完成"; }); }, 30000))
            << OnUi([&] { return Status(row).toStdString(); });
    });
    EXPECT_FALSE(GetLoginInfo().token().empty());
}
