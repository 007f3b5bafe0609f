/*
 * Fills device combo boxes from a DeviceComboList built either by enumerating devices or from a
 * given list, and saves the microphone a recording starts with as the default audio device.
 */
#include "ui/DeviceCombo.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSize>

#include "media/CaptureDevices.h"
#include "store/DataStore.h"
#include "store/ParamSetting.h"

namespace {

const int kRowHeight = 30;

// A null combo is ignored.
void Fill(QComboBox* combo, const DeviceComboList& list) {
    if (!combo) return;
    {
        // Rebuilding is no choice of the user; only the final selection is reported.
        QSignalBlocker block(combo);
        combo->clear();
        for (const std::string& row : list.rows) {
            combo->addItem(QString::fromStdString(row));
            // The size hint sets only the row height; a width of 0 leaves the width to the view.
            combo->setItemData(combo->count() - 1, QSize(0, kRowHeight), Qt::SizeHintRole);
        }
        // Adding the first item selects row 0 by itself, so the index is reset to -1 while signals
        // are blocked. The unblocked call below is then a real change and emits one index change
        // whenever selectedRow is a row, even when that row is 0.
        combo->setCurrentIndex(-1);
    }
    combo->setCurrentIndex(list.selectedRow);
}

}  // namespace

void FillDeviceCombo(QComboBox* combo, const std::string& currentSelection, DeviceKind kind,
                     const std::vector<std::string>& exclusions) {
    Fill(combo, BuildDeviceComboList(currentSelection, kind, exclusions));
}

void FillDeviceCombo(QComboBox* combo, const std::vector<std::string>& devices,
                     const std::string& currentSelection, DeviceKind kind,
                     const std::vector<std::string>& exclusions) {
    Fill(combo, MakeDeviceComboList(devices, currentSelection, kind, exclusions));
}

void RememberMicrophoneChoice(const QComboBox* combo) {
    // With no selection nothing is saved.
    if (!combo || combo->currentIndex() < 0) return;
    ParamSetting& settings = DataStore::instance().paramSetting();
    const std::string chosen = combo->currentText().toStdString();
    // Saving only on a change avoids rewriting the settings when the same microphone is used
    // again.
    if (settings.DefaultAudioDevice == chosen) return;
    settings.DefaultAudioDevice = chosen;
    settings.Save();
}
