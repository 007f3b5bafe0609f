/*
 * Implements CaptionSlots over an array of logo items copied from the stored settings, with two
 * indexes: select_ (-1 for none) and edited_. click, clear and the setters change only this copy
 * until saveTo writes it back and saves the file.
 */
#include "ui/editor/CaptionSlots.h"

#include <QFileInfo>
#include <algorithm>

#include "ui/DecimalText.h"
#include "ui/toolkit/MessageBox.h"

void CaptionSlots::reload(const CaptionSetting& stored) {
    items_ = stored.Items;
    select_ = stored.Select;
    // An out-of-range selection becomes -1, and the edited slot then falls back to 0. For example,
    // Select 7 gives select_ -1 and edited_ 0.
    if (select_ < -1 || select_ >= CaptionSetting::kSlotCount) select_ = -1;
    edited_ = select_ >= 0 ? select_ : 0;
}

bool CaptionSlots::saveTo(CaptionSetting& stored) const {
    stored.Items = items_;
    stored.Select = select_;
    return stored.Save();
}

bool CaptionSlots::fileExists(int slot) const {
    return QFileInfo(QString::fromStdString(items_[slot].Path)).isFile();
}

CaptionSlots::Click CaptionSlots::click(int slot, QWidget* parent, const PictureChooser& choosePicture) {
    edited_ = slot;
    if (!isFilled(slot)) {
        std::optional<std::string> path = choosePicture();
        // On cancel the slot stays empty but is still the edited one.
        if (!path) return Click::Cancelled;
        items_[slot].Path = *path;
        // Filling a slot does not select it; a second click on the filled slot does.
        return Click::Filled;
    }
    // Unselecting is checked before the file, so a selected slot whose file is gone can still be
    // unselected.
    if (slot == select_) {
        select_ = -1;
        return Click::Unselected;
    }
    if (!fileExists(slot)) {
        ShowMessage(parent, QString::fromUtf8(kCaptionMissingText), QString::fromLatin1(kProductCaption));
        return Click::Missing;
    }
    select_ = slot;
    return Click::Selected;
}

void CaptionSlots::clear(int slot) {
    items_[slot] = CaptionItem{};
    if (select_ == slot) select_ = -1;
}

void CaptionSlots::setPosition(int corner) { items_[edited_].Position = corner; }

void CaptionSlots::setLeftRightPadding(const QString& text) { items_[edited_].LeftRightPadding = DecimalValue(text); }

void CaptionSlots::setTopBottomPadding(const QString& text) { items_[edited_].TopBottomPadding = DecimalValue(text); }

int CaptionSlots::setWidthRatio(int percent) {
    // For example, 60 gives 50 and 5 gives 10; the clamped value is returned for the controls to
    // show.
    items_[edited_].WidthRadio = std::clamp(percent, kMinWidthRatio, kMaxWidthRatio);
    return items_[edited_].WidthRadio;
}

QString CaptionSlots::slotImage(int slot) const {
    // An empty slot shows the add sign, a slot whose file is gone shows the missing-file picture,
    // and only a slot with an existing file shows its own picture.
    if (!isFilled(slot)) return QStringLiteral("file='main/setting/add_caption.png'");
    if (!fileExists(slot)) return QStringLiteral("file='main/nofile.png'");
    return QStringLiteral("file='%1'").arg(QString::fromStdString(items_[slot].Path));
}

QString CaptionSlots::markImage(int slot) const {
    return slot == select_ ? QStringLiteral("file='edit\\check_yes.png' source='0,0,14,14' dest='46,0,60,14'")
                           : QStringLiteral("file='edit\\check_no.png' source='0,0,14,14' dest='46,0,60,14'");
}
