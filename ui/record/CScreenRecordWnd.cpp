#include "ui/record/CScreenRecordWnd.h"

#include "ui/record/ScreenRecordController.h"

BaseController* CScreenRecordWnd::CreateController() { return new ScreenRecordController(this); }

