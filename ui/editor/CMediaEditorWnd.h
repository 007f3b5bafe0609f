#pragma once
// The editor window ("media_editor.xml"): resource panes, preview, lane list, timeline and
// toolbar, run by MediaEditorController. One editor exists at a time; OpenMediaEditor opens
// it (or raises the one already open). Closing it deletes it and shows the program's other
// windows again.
#include <QPoint>
#include <string>

#include "ui/CBaseWnd.h"

class EditItem;
class MediaEditorController;

class CMediaEditorWnd : public CBaseWnd {
    Q_OBJECT
public:
    CMediaEditorWnd(EditItem* project, bool openedOnMediaFile);
    ~CMediaEditorWnd() override;

    // The editor window while one exists, else null. UI thread.
    static CMediaEditorWnd* Current();

    QString GetSkinFile() const override { return QStringLiteral("media_editor.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("MediaEditorWnd"); }
    MediaEditorController* editor() const;
    EditItem* project() const { return project_; }

protected:
    BaseController* CreateController() override;
    void InitWindow() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool ClosesOnEscape() const override { return false; }

private:
    EditItem* project_;
    const bool openedOnMediaFile_;
    QWidget* splitter_ = nullptr;  // "sizensBtn"
    QWidget* editView_ = nullptr;  // the timeline panel the splitter resizes
    bool splitterDragging_ = false;
    int splitterLastY_ = 0;
};

// Opens the editor on a project of the edit history (edited in place). An editor already
// open is raised instead. Null when the window could not be built.
CMediaEditorWnd* OpenMediaEditor(EditItem* project);
// Opens the editor on a media file: a new project holding the whole file in one lane is added
// to the edit history. A file the reader cannot open is refused with a message over owner,
// and no project or window is made (null).
CMediaEditorWnd* OpenMediaEditor(const std::string& mediaPath, QWidget* owner = nullptr);
