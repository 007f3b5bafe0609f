#pragma once
// The five logo slots as a pane edits them: a working copy of the logo settings, the slot
// being edited, and what a click on a slot does. The editor's logo pane and the logo
// settings page both build on it; saving writes the copy back into the stored settings.
// UI thread only.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "store/CaptionSetting.h"

class QWidget;

class CaptionSlots {
public:
    static constexpr int kMinWidthRatio = 10;
    static constexpr int kMaxWidthRatio = 50;

    // Picks a picture file; nothing when the user cancels.
    using PictureChooser = std::function<std::optional<std::string>()>;

    explicit CaptionSlots(const CaptionSetting& stored) { reload(stored); }
    void reload(const CaptionSetting& stored);
    // Writes the copy into stored and saves the file.
    bool saveTo(CaptionSetting& stored) const;

    // What a click on a slot did.
    enum class Click {
        Filled,      // an empty slot got a picture
        Cancelled,   // an empty slot stayed empty
        Selected,    // a filled slot became the selected one
        Unselected,  // the selected slot was clicked: no slot is selected now
        Missing,     // its file is gone: the user was told, the selection stays
    };
    // Empty slot: choose a picture. Selected slot: unselect. Other filled slot: select it
    // if its file exists, else tell the user (over parent). The slot becomes the edited one
    // in every case.
    Click click(int slot, QWidget* parent, const PictureChooser& choosePicture);
    // Empties the slot (and drops the selection when it was selected).
    void clear(int slot);

    // The edited slot's placement; the paddings take the decimal value of a text (0 for
    // text that is no number), the width ratio is held within 10-50 and returned.
    void setPosition(int corner);
    void setLeftRightPadding(const QString& text);
    void setTopBottomPadding(const QString& text);
    int setWidthRatio(int percent);

    // Image descriptions of a slot: its picture (an add sign when empty, the missing-file
    // picture when its file is gone) and its check mark.
    QString slotImage(int slot) const;
    QString markImage(int slot) const;
    bool isFilled(int slot) const { return !items_[slot].Path.empty(); }
    bool fileExists(int slot) const;

    const CaptionItem& item(int slot) const { return items_[slot]; }
    const CaptionItem& edited() const { return items_[edited_]; }
    int editedSlot() const { return edited_; }
    int selected() const { return select_; }

private:
    std::array<CaptionItem, CaptionSetting::kSlotCount> items_;
    int select_ = -1;
    int edited_ = 0;
};

// The missing-file message of a slot that cannot become the selected logo.
inline constexpr char kCaptionMissingText[] = "该台标文件丢失，无法设置为默认台标？";
// The caption of every message box of the panes.
inline constexpr char kProductCaption[] = "Quillcast";
