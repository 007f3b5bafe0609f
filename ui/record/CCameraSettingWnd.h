#pragma once
// The picture-in-picture dialog ("camera_setting.xml"): the chosen camera live, and where
// its picture goes over the recording. Edits a working copy; ends with 1 (OK) or 2 (cancel).
#include <string>

#include "record/PipPlacement.h"
#include "ui/CBaseWnd.h"

class CCameraSettingWnd : public CBaseWnd {
    Q_OBJECT
public:
    CCameraSettingWnd(const PipPlacement& placement, std::string cameraName)
        : initial_(placement), cameraName_(std::move(cameraName)) {}

    QString GetSkinFile() const override { return QStringLiteral("camera_setting.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CCameraSettingWnd"); }

    // The placement as edited so far.
    PipPlacement working() const;

protected:
    BaseController* CreateController() override;

private:
    PipPlacement initial_;
    std::string cameraName_;
};
