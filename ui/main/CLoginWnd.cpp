#include "ui/main/CLoginWnd.h"

#include "ui/main/LoginController.h"

BaseController* CLoginWnd::CreateController() { return new LoginController(this); }
