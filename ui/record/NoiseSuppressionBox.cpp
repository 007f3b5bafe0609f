/*
 * Ties a page's noise-suppression box to the stored setting. The box starts from it, and each
 * toggle saves it at once and then tells the page. Pages without a box fall back to the setting.
 */
#include "ui/record/NoiseSuppressionBox.h"

#include <QCheckBox>

#include "store/DataStore.h"
#include "store/ParamSetting.h"

void SetUpNoiseSuppressionBox(QCheckBox* box, std::function<void(bool on)> changed) {
    if (!box) return;
    box->setChecked(DataStore::instance().paramSetting().MicNoiseSuppression);
    QObject::connect(box, &QCheckBox::toggled, [changed = std::move(changed)](bool checked) {
        ParamSetting& param = DataStore::instance().paramSetting();
        param.MicNoiseSuppression = checked;
        param.Save();
        if (changed) changed(checked);
    });
}

bool NoiseSuppressionWanted(const QCheckBox* box) {
    return box ? box->isChecked() : DataStore::instance().paramSetting().MicNoiseSuppression;
}
