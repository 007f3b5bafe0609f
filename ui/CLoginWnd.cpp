/*
 * Gives the login window a LoginController, created in InitWindow and owned by the window.
 */
#include "ui/CLoginWnd.h"

#include "ui/LoginController.h"

BaseController* CLoginWnd::CreateController() { return new LoginController(this); }
