#pragma once
// The four head (intro) and four tail (outro) clip slots as a pane edits them: a working
// copy of the head/tail settings with the default head and tail, what a click on a slot
// does, and the slots' thumbnails, made in the background. The editor's head/tail pane and
// the head/tail settings page both build on it. UI thread only, except where noted.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "store/HeadTailSetting.h"

class QWidget;
struct VideoInfo;

enum class ClipKind { Head, Tail };

class HeadTailSlots {
public:
    static constexpr int kThumbnailWidth = 153;
    static constexpr int kThumbnailHeight = 99;

    // Picks a video file; nothing when the user cancels.
    using VideoChooser = std::function<std::optional<std::string>()>;

    // The one message that differs between the pane and the settings page: the clip of a
    // slot that should become the default is gone.
    struct Texts {
        const char* headMissing;
        const char* tailMissing;
    };
    static const Texts kPaneTexts;

    explicit HeadTailSlots(const HeadTailSetting& stored) { reload(stored); }
    void reload(const HeadTailSetting& stored);
    // Writes the copy into stored and saves the file.
    bool saveTo(HeadTailSetting& stored) const;

    // What a click on a slot did.
    enum class Click {
        Filled,           // an empty slot got a clip
        Cancelled,        // nothing changed
        MadeDefault,      // the slot became the default
        DefaultCleared,   // the default slot is no longer the default
        Missing,          // its clip is gone: the user was told
    };
    // Empty slot: choose a video. Filled slot that is not the default: ask to make it the
    // default (a missing clip is reported instead). The default slot: ask to clear it.
    Click click(ClipKind kind, int slot, QWidget* parent, const VideoChooser& chooseVideo, const Texts& texts);
    // Empties the slot, deletes its thumbnail and clears the default when it was this slot.
    void clear(ClipKind kind, int slot);

    const std::string& path(ClipKind kind, int slot) const;
    int defaultSlot(ClipKind kind) const { return kind == ClipKind::Head ? defaultHead_ : defaultTail_; }
    bool clipExists(ClipKind kind, int slot) const;

    // The slot's image description: emptyImage when empty, the missing-file picture when
    // its clip is gone, else its thumbnail (requested in the background when missing:
    // HeadSlotChanged / TailSlotChanged arrive with the slot index once it is made).
    QString slotImage(ClipKind kind, int slot, const QString& emptyImage);
    // The default mark of the editor's pane.
    QString markImage(ClipKind kind, int slot) const;

    // GetCoverDir() + "/RHead<slot>.png" or "/RTail<slot>.png".
    static std::string thumbnailPath(ClipKind kind, int slot);

    // Reads the default head's and tail's descriptions and broadcasts InsertHead and
    // InsertTail with them, telling the user (over parent) about what cannot be used.
    // False when neither default is set.
    bool insertDefaults(QWidget* parent) const;

private:
    std::string& pathRef(ClipKind kind, int slot);
    int& defaultRef(ClipKind kind) { return kind == ClipKind::Head ? defaultHead_ : defaultTail_; }
    // Makes the thumbnail on a detached thread, then broadcasts the slot on the UI thread.
    void requestThumbnail(ClipKind kind, int slot);

    std::array<std::string, HeadTailSetting::kSlotCount> heads_;
    std::array<std::string, HeadTailSetting::kSlotCount> tails_;
    int defaultHead_ = -1;
    int defaultTail_ = -1;
    std::array<bool, 2 * HeadTailSetting::kSlotCount> thumbnailRequested_{};
};
