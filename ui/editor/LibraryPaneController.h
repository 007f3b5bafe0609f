#pragma once
// The media and picture panes of the editor: the entries of a resource library as tiles,
// an import button that adds a file the reader can describe, and a tile menu that puts an
// entry on the timeline or drops it from the library (the file itself stays). Video tiles
// show a thumbnail made in the background. UI thread only.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "ui/BaseController.h"
#include "ui/FileDialogs.h"

class MediaEditorController;
class QGridLayout;
class ResourceLibrary;
struct ResourceEntry;
struct VideoInfo;

class LibraryPaneController : public BaseController {
public:
    static constexpr int kTileWidth = 146;
    static constexpr int kTileHeight = 120;
    static constexpr int kThumbnailWidth = 128;
    static constexpr int kThumbnailHeight = 80;
    static constexpr char kTileUserData[] = "MediaResource";

    // Picks a file; nothing when the user cancels. Tests replace the file dialog.
    using FileChooser = std::function<std::optional<std::string>(const FileFilter&)>;

    void Init() override;
    bool OnClick(TNotifyUI& msg) override;
    bool OnMenu(TNotifyUI& msg) override;
    void OnMenuClick(const QString& item) override;

    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // The tile of a library entry, or null.
    QWidget* tileOf(int entryId) const;
    int tileCount() const;
    // The image description a tile shows for an entry.
    QString tileImage(const ResourceEntry& entry);

protected:
    struct Kind {
        const char* importButton;
        const char* tileLayout;
        const FileFilter* filter;
        const char* deleteQuestion;
        bool pictures;
    };
    LibraryPaneController(CBaseWnd* window, MediaEditorController& editor, ResourceLibrary& library, const Kind& kind);

private:
    void import();
    void addTile(const ResourceEntry& entry);
    // Makes the thumbnail on a detached thread and sets it on the tile if it still exists.
    void requestThumbnail(const ResourceEntry& entry, QWidget* tile);
    ResourceEntry* entryOf(const QWidget* tile) const;
    QString pictureImage(const std::string& path) const;

    MediaEditorController& editor_;
    ResourceLibrary& library_;
    const Kind kind_;
    QWidget* container_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QPointer<QWidget> menuTile_;  // the tile whose menu is open
    FileChooser chooseFile_;
};

class MediaResourceController : public LibraryPaneController {
public:
    MediaResourceController(CBaseWnd* window, MediaEditorController& editor);
};

class PictureResourceController : public LibraryPaneController {
public:
    PictureResourceController(CBaseWnd* window, MediaEditorController& editor);
};
