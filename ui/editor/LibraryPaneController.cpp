/*
 * One pane class serves both libraries. The Kind record from each subclass picks the import
 * button, the tile container, the file filter, the delete question and whether entries are
 * pictures. Init builds a two-column grid of ResourceTile widgets, one per entry, each tagged with
 * its entry Id, which tileOf and entryOf use to map between tiles and entries. The tile menu keeps
 * the clicked tile in menuTile_ until OnMenuClick adds that entry to the timeline or removes it
 * and repacks the grid. Video thumbnails are cached by entry Id and made on a detached thread when
 * missing.
 */
#include "ui/editor/LibraryPaneController.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>

#include "app/Folders.h"
#include "core/UiDispatcher.h"
#include "media/ConverterTool.h"
#include "media/FFmpegReader.h"
#include "store/DataStore.h"
#include "store/ResourceLibrary.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/editor/MediaEditorController.h"
#include "ui/editor/ResourceTile.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/MessageBox.h"

namespace {

constexpr char kEntryIdProperty[] = "resourceEntryId";
// The offset of the image area inside a tile, used to centre picture thumbnails.
constexpr int kImageLeft = 9;
constexpr int kImageTop = 9;

QString Caption() { return QString::fromLatin1(kProductCaption); }

bool FileExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

std::string ThumbnailPathOf(const ResourceEntry& entry) {
    // For example, entry Id 7 gives GetCoverDir() + "/MediaResource7.png". Both panes use the same
    // pattern.
    return GetCoverDir() + "/MediaResource" + std::to_string(entry.Id) + ".png";
}

}  // namespace

LibraryPaneController::LibraryPaneController(CBaseWnd* window, MediaEditorController& editor,
                                             ResourceLibrary& library, const Kind& kind)
    : BaseController(window), editor_(editor), library_(library), kind_(kind),
      chooseFile_([window](const FileFilter& filter) { return ChooseFile(window, filter); }) {}

MediaResourceController::MediaResourceController(CBaseWnd* window, MediaEditorController& editor)
    : LibraryPaneController(window, editor, DataStore::instance().mediaResource(),
                            {"importMediaBtn", "mediaTileLayout", &kMediaFileFilter, "是否删除该文件引用？", false}) {}

PictureResourceController::PictureResourceController(CBaseWnd* window, MediaEditorController& editor)
    : LibraryPaneController(window, editor, DataStore::instance().pictureResource(),
                            {"importPictureBtn", "pictureTileLayout", &kPictureFileFilter, "是否删除该图片引用？", true}) {}

void LibraryPaneController::Init() {
    TakeControl(QString::fromLatin1(kind_.importButton));
    container_ = FindControl(QString::fromLatin1(kind_.tileLayout));
    if (!container_) return;
    grid_ = qobject_cast<QGridLayout*>(container_->layout());
    // A widget holds only one layout, so any other layout is deleted before the grid is installed.
    if (!grid_) {
        delete container_->layout();
        grid_ = new QGridLayout(container_);
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(10);
        grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    for (const auto& entry : library_.Entries) addTile(*entry);
}

bool LibraryPaneController::OnClick(TNotifyUI& msg) {
    if (msg.pSender->objectName() == QLatin1String(kind_.importButton)) import();
    return false;
}

void LibraryPaneController::import() {
    std::optional<std::string> path = chooseFile_(*kind_.filter);
    if (!path) return;
    FFmpegReader reader(*path, nullptr);
    std::unique_ptr<VideoInfo> info = reader.probeInfo();
    // A file is rejected when it cannot be probed, when the picture pane gets one without a
    // picture stream, or when it has neither picture nor sound. !info is tested first, so the
    // later tests run only on a described file.
    if (!info || (kind_.pictures && !info->hasVideo()) || (!info->hasVideo() && !info->hasAudio())) {
        ShowMessage(window(), QStringLiteral("不支持该文件"), Caption());
        return;
    }
    info->IsPicture = kind_.pictures ? 1 : 0;
    // No tile is added when Add returns null.
    if (ResourceEntry* entry = library_.Add(*info)) addTile(*entry);
}

int LibraryPaneController::tileCount() const { return grid_ ? grid_->count() : 0; }

QWidget* LibraryPaneController::tileOf(int entryId) const {
    if (!container_) return nullptr;
    // A linear search over the container's tiles.
    for (ResourceTile* tile : container_->findChildren<ResourceTile*>())
        if (tile->property(kEntryIdProperty).toInt() == entryId) return tile;
    return nullptr;
}

ResourceEntry* LibraryPaneController::entryOf(const QWidget* tile) const {
    const int id = tile ? tile->property(kEntryIdProperty).toInt() : 0;
    for (const auto& entry : library_.Entries)
        if (entry->Id == id) return entry.get();
    return nullptr;
}

QString LibraryPaneController::pictureImage(const std::string& path) const {
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    // When the reader cannot tell the size, the picture is drawn without a dest rectangle.
    if (!size.isValid() || size.isEmpty()) return QStringLiteral("file='%1'").arg(QString::fromStdString(path));
    // For example, a 1920x1080 picture fits as 128x72. That gives left 9 + 0 = 9 and top 9 + (80 -
    // 72) / 2 = 13, so dest is 9,13,137,85.
    const QSize fitted = size.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio);
    const int left = kImageLeft + (kThumbnailWidth - fitted.width()) / 2;
    const int top = kImageTop + (kThumbnailHeight - fitted.height()) / 2;
    return QStringLiteral("file='%1' dest='%2,%3,%4,%5'")
        .arg(QString::fromStdString(path))
        .arg(left)
        .arg(top)
        .arg(left + fitted.width())
        .arg(top + fitted.height());
}

QString LibraryPaneController::tileImage(const ResourceEntry& entry) {
    const std::string& path = entry.Video.VideoPath;
    // The tests run in order: a missing file shows the no-file picture, a picture shows itself,
    // sound alone shows the audio icon, and anything else shows its cached thumbnail.
    if (!FileExists(path)) return QStringLiteral("file='main/nofile2.png' dest='9,13,137,84'");
    if (kind_.pictures) return pictureImage(path);
    if (!entry.Video.hasVideo()) return QStringLiteral("file='edit\\audio_file.png' dest='9,9,137,89'");
    return QStringLiteral("file='%1' source='0,0,128,80' dest='9,9,137,89'")
        .arg(QString::fromStdString(ThumbnailPathOf(entry)));
}

void LibraryPaneController::addTile(const ResourceEntry& entry) {
    if (!grid_) return;
    auto* tile = new ResourceTile(container_);
    tile->setObjectName(QStringLiteral("resourceTile%1").arg(entry.Id));
    tile->setFixedSize(kTileWidth, kTileHeight);
    tile->setProperty(kEntryIdProperty, entry.Id);
    tile->setProperty("userdata", QString::fromLatin1(kTileUserData));
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    const QString name = QFileInfo(QString::fromStdString(entry.Video.VideoPath)).fileName();
    tile->setText(tile->fontMetrics().elidedText(name, Qt::ElideMiddle, kTileWidth - 12));
    tile->setToolTip(QString::fromStdString(entry.Video.VideoPath));
    const int index = grid_->count();
    // Tiles fill two columns row by row, so index 4 goes to row 2, column 0.
    grid_->addWidget(tile, index / 2, index % 2);
    window()->AttachControls(tile);
    Tag(tile);
    // A video tile without a cached thumbnail starts with no image and gets it from the thread.
    // Pictures are drawn from the file itself, and sound-only entries use a fixed icon.
    const bool needsThumbnail = !kind_.pictures && entry.Video.hasVideo() && FileExists(entry.Video.VideoPath) &&
                                !FileExists(ThumbnailPathOf(entry));
    tile->setImage(needsThumbnail ? QString() : tileImage(entry));
    if (needsThumbnail) requestThumbnail(entry, tile);
}

void LibraryPaneController::requestThumbnail(const ResourceEntry& entry, QWidget* tile) {
    const std::string video = entry.Video.VideoPath;
    const std::string image = ThumbnailPathOf(entry);
    // The description is built before the thread starts, so the thread touches no member of this
    // controller.
    const QString description = tileImage(entry);
    // The QPointer turns null when the tile is deleted, for example by the delete menu item, so
    // the late image is then dropped.
    QPointer<ResourceTile> guard(static_cast<ResourceTile*>(tile));
    RunDetached(
        [video, image, description, guard] {
            MakeThumbnail(video, kThumbnailWidth, kThumbnailHeight, image);
            // The application object outlives every tile; the guard tells whether this one is left.
            QMetaObject::invokeMethod(
                qApp, [guard, description] { if (guard) guard->setImage(description); },
                Qt::QueuedConnection);
        },
        "ui/thumbnail");
}

bool LibraryPaneController::OnMenu(TNotifyUI& msg) {
    // A menu request from a tile that matches no entry of this library is left alone.
    if (!entryOf(msg.pSender)) return false;
    menuTile_ = msg.pSender;
    if (MenuWnd* menu = window()->CreateMenu(QStringLiteral("resource_menu.xml")))
        menu->ShowAt(QPoint(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam)));
    return false;
}

void LibraryPaneController::OnMenuClick(const QString& item) {
    ResourceEntry* entry = entryOf(menuTile_);
    if (!entry) return;  // the menu belongs to the other pane
    // menuTile_ is cleared at once. The local QPointer still turns null if the tile is deleted
    // while a message box is open.
    QPointer<QWidget> tile = menuTile_;
    menuTile_ = nullptr;
    if (item == QLatin1String("add")) {
        if (!FileExists(entry->Video.VideoPath)) {
            ShowMessage(window(), QStringLiteral("文件丢失，无法添加至时间轴"), Caption());
            return;
        }
        editor_.addToTimeline(entry->Video);
    } else if (item == QLatin1String("delete")) {
        if (ShowMessage(window(), QString::fromUtf8(kind_.deleteQuestion), Caption(), MessageButtons::YesNo) !=
            kMessageYes)
            return;
        library_.Remove(entry->Id);
        if (tile) {
            grid_->removeWidget(tile);
            delete tile;
        }
        // Close the gap: lay the remaining tiles out again in order.
        QList<QWidget*> tiles;
        // takeAt(0) empties the grid in its stored order. The widgets stay alive and are added
        // back at row i / 2, column i % 2.
        while (QLayoutItem* item = grid_->takeAt(0)) {
            tiles.append(item->widget());
            delete item;
        }
        for (int i = 0; i < tiles.size(); ++i) grid_->addWidget(tiles[i], i / 2, i % 2);
    }
}
