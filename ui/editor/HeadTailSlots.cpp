/*
 * Keeps a working copy of the head and tail clip paths and the two default slot indices, where -1
 * means none. reload fills the copy and only saveTo writes it back. click moves a slot from empty
 * to filled to default, asking the user through message boxes, and clear empties it. slotImage
 * requests a missing thumbnail at most once until the slot is refilled. The thumbnail is made on a
 * detached thread, and the slot is then announced on the UI thread. insertDefaults probes each
 * default clip and broadcasts its VideoInfo.
 */
#include "ui/editor/HeadTailSlots.h"

#include <QFileInfo>
#include <cstdint>
#include <memory>
#include <unistd.h>

#include "app/Folders.h"
#include "core/BroadcastCenter.h"
#include "core/UiDispatcher.h"
#include "media/ConverterTool.h"
#include "media/FFmpegReader.h"
#include "store/VideoInfo.h"
#include "ui/editor/CaptionSlots.h"
#include "ui/toolkit/MessageBox.h"

namespace {

QString Caption() { return QString::fromLatin1(kProductCaption); }

bool IsHead(ClipKind kind) { return kind == ClipKind::Head; }

// The description of a clip, or null when the reader cannot open it.
std::unique_ptr<VideoInfo> ReadClip(const std::string& path) {
    FFmpegReader reader(path, nullptr);
    return reader.probeInfo();
}

}  // namespace

const HeadTailSlots::Texts HeadTailSlots::kPaneTexts = {"片头文件丢失，无法设置为默认片头",
                                                        "片尾文件丢失，无法设置为默认片尾"};

void HeadTailSlots::reload(const HeadTailSetting& stored) {
    heads_ = stored.Heads;
    tails_ = stored.Tails;
    defaultHead_ = stored.DefaultHead;
    defaultTail_ = stored.DefaultTail;
}

bool HeadTailSlots::saveTo(HeadTailSetting& stored) const {
    stored.Heads = heads_;
    stored.Tails = tails_;
    stored.DefaultHead = defaultHead_;
    stored.DefaultTail = defaultTail_;
    return stored.Save();
}

const std::string& HeadTailSlots::path(ClipKind kind, int slot) const {
    // at() throws std::out_of_range for a slot outside 0 to kSlotCount-1 instead of reading past
    // the array.
    return IsHead(kind) ? heads_.at(slot) : tails_.at(slot);
}

std::string& HeadTailSlots::pathRef(ClipKind kind, int slot) { return IsHead(kind) ? heads_.at(slot) : tails_.at(slot); }

bool HeadTailSlots::clipExists(ClipKind kind, int slot) const {
    return QFileInfo(QString::fromStdString(path(kind, slot))).isFile();
}

std::string HeadTailSlots::thumbnailPath(ClipKind kind, int slot) {
    // For example, tail slot 2 gives GetCoverDir() + "/RTail2.png". Slots are numbered from 0
    // here, unlike the pane's button names.
    return GetCoverDir() + (IsHead(kind) ? "/RHead" : "/RTail") + std::to_string(slot) + ".png";
}

HeadTailSlots::Click HeadTailSlots::click(ClipKind kind, int slot, QWidget* parent, const VideoChooser& chooseVideo,
                                          const Texts& texts) {
    // The empty test comes first, then the default test, then the file test. Because of this
    // order, a default slot whose clip has vanished can still be cleared.
    if (path(kind, slot).empty()) {
        std::optional<std::string> chosen = chooseVideo();
        if (!chosen) return Click::Cancelled;
        pathRef(kind, slot) = *chosen;
        // A thumbnail left from an earlier clip of this slot would show the wrong picture.
        unlink(thumbnailPath(kind, slot).c_str());
        // Resetting the flag lets slotImage request a thumbnail for the new clip. Heads use index
        // slot and tails use kSlotCount + slot, so tail slot 1 sits at kSlotCount + 1.
        thumbnailRequested_[(IsHead(kind) ? 0 : HeadTailSetting::kSlotCount) + slot] = false;
        return Click::Filled;
    }
    if (defaultSlot(kind) == slot) {
        const char* question = IsHead(kind) ? "取消默认片头？" : "取消默认片尾？";
        if (ShowMessage(parent, QString::fromUtf8(question), Caption(), MessageButtons::YesNo) != kMessageYes)
            return Click::Cancelled;
        // Only the default is dropped; the slot keeps its path.
        defaultRef(kind) = -1;
        return Click::DefaultCleared;
    }
    // A filled, non-default slot whose file is gone cannot become the default.
    if (!clipExists(kind, slot)) {
        ShowMessage(parent, QString::fromUtf8(IsHead(kind) ? texts.headMissing : texts.tailMissing), Caption());
        return Click::Missing;
    }
    const char* question = IsHead(kind) ? "设置为默认片头？" : "设置为默认片尾？";
    if (ShowMessage(parent, QString::fromUtf8(question), Caption(), MessageButtons::YesNo) != kMessageYes)
        return Click::Cancelled;
    defaultRef(kind) = slot;
    return Click::MadeDefault;
}

void HeadTailSlots::clear(ClipKind kind, int slot) {
    pathRef(kind, slot).clear();
    unlink(thumbnailPath(kind, slot).c_str());
    if (defaultSlot(kind) == slot) defaultRef(kind) = -1;
}

QString HeadTailSlots::slotImage(ClipKind kind, int slot, const QString& emptyImage) {
    // The tests run in order: empty slot, then missing clip, then missing thumbnail.
    if (path(kind, slot).empty()) return emptyImage;
    if (!clipExists(kind, slot)) return QStringLiteral("main/nofile2.png");
    const std::string thumbnail = thumbnailPath(kind, slot);
    if (!QFileInfo(QString::fromStdString(thumbnail)).isFile()) {
        requestThumbnail(kind, slot);
        // Until the file exists the empty image is shown. The broadcast that follows makes the
        // pane call this again, and then it finds the thumbnail.
        return emptyImage;
    }
    return QStringLiteral("file='%1'").arg(QString::fromStdString(thumbnail));
}

QString HeadTailSlots::markImage(ClipKind kind, int slot) const {
    // A 14-pixel square of the check picture is drawn at x 76 to 90 along the button's top edge.
    return defaultSlot(kind) == slot ? QStringLiteral("file='edit\\check_yes.png' source='0,0,14,14' dest='76,0,90,14'")
                                     : QStringLiteral("file='edit\\check_no.png' source='0,0,14,14' dest='76,0,90,14'");
}

void HeadTailSlots::requestThumbnail(ClipKind kind, int slot) {
    bool& requested = thumbnailRequested_[(IsHead(kind) ? 0 : HeadTailSetting::kSlotCount) + slot];
    // Every redraw calls slotImage again, so without this flag each redraw during generation would
    // start another thread for the same slot.
    if (requested) return;
    requested = true;
    const std::string video = path(kind, slot);
    const std::string image = thumbnailPath(kind, slot);
    const BroadcastFilter key = IsHead(kind) ? HeadSlotChanged : TailSlotChanged;
    // Owns only copies: the pane may be gone when the thumbnail is ready.
    RunDetached(
        [video, image, key, slot] {
            MakeThumbnail(video, kThumbnailWidth, kThumbnailHeight, image);
            // BroadcastCenter is used only from the UI thread, so the send is posted there rather
            // than made on the worker thread.
            RunOnUiThread([key, slot] {
                BroadcastCenter::instance().Send(key, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
            });
        },
        "ui/thumbnail");
}

bool HeadTailSlots::insertDefaults(QWidget* parent) const {
    // Both defaults are -1, so there is nothing to insert.
    if (defaultHead_ < 0 && defaultTail_ < 0) {
        ShowMessage(parent, QString::fromUtf8("未选择片头或片尾"), Caption());
        return false;
    }
    struct Default {
        int slot;
        ClipKind kind;
        BroadcastFilter key;
        const char* unreadable;
    };
    for (const Default& d : {Default{defaultHead_, ClipKind::Head, InsertHead, "不支持该片头格式"},
                             Default{defaultTail_, ClipKind::Tail, InsertTail, "不支持该片尾格式"}}) {
        if (d.slot < 0) continue;
        // Each default is probed again at insert time, so a clip that can no longer be read is
        // reported here rather than broadcast.
        std::unique_ptr<VideoInfo> info = ReadClip(path(d.kind, d.slot));
        if (!info) {
            ShowMessage(parent, QString::fromUtf8(d.unreadable), Caption());
            continue;
        }
        // The pointer stays valid only until this iteration ends, when info is destroyed.
        BroadcastCenter::instance().Send(d.key, info.get());
    }
    // The result is true even when both probes fail. It is false only when no default is set.
    return true;
}
