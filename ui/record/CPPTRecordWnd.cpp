/*
 * Gives the slide-show recording window a PPTRecordController bound to it.
 */
#include "ui/record/CPPTRecordWnd.h"

#include "ui/record/PPTRecordController.h"

BaseController* CPPTRecordWnd::CreateController() { return new PPTRecordController(this); }

