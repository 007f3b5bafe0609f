/*
 * Gives the camera recording window a CameraRecordController bound to it.
 */
#include "ui/record/CCameraRecordWnd.h"

#include "ui/record/CameraRecordController.h"

BaseController* CCameraRecordWnd::CreateController() { return new CameraRecordController(this); }
