/*
 * Creates the controller with the starting placement and camera name; working() reads the edited
 * placement back from it.
 */
#include "ui/record/CCameraSettingWnd.h"

#include "ui/record/CameraSettingController.h"

BaseController* CCameraSettingWnd::CreateController() {
    return new CameraSettingController(this, initial_, cameraName_);
}

PipPlacement CCameraSettingWnd::working() const {
    return static_cast<CameraSettingController*>(controller())->working();
}

