#pragma once
// Every window of the program: a skin window with an optional controller that receives the
// notifications of the controls it tagged, timer and menu clicks forwarded to it, and a
// receiver through which the whole program can close, hide and show its windows.
#include <memory>

#include "ui/toolkit/WindowImplBase.h"

class BaseController;
class BaseWndReceiver;

class CBaseWnd : public WindowImplBase {
    Q_OBJECT
public:
    CBaseWnd();
    ~CBaseWnd() override;

    // Runs child modally over this window (a pop-up tool window, centred; the skin sets its
    // size). Returns the child's result, or -1 when its skin could not be built.
    int ShowModalChild(CBaseWnd* child);

    BaseController* controller() const { return controller_.get(); }
    CBaseWnd* owner() const { return owner_; }

    // Asked before the broadcast show (true) or hide (false) is applied.
    virtual bool CanShowHide(bool show) { Q_UNUSED(show); return true; }

    QString GetSkinFile() const override { return QStringLiteral("main.xml"); }
    // The tag of a control routes its notifications; untagged controls and controllers
    // that return true get the default handling.
    void Notify(TNotifyUI& msg) override;

protected:
    virtual BaseController* CreateController() { return nullptr; }
    void InitWindow() override;
    void OnMenuClick(const QString& item) override;
    void OnTimer(int timerId) override;

private:
    std::unique_ptr<BaseWndReceiver> receiver_;
    std::unique_ptr<BaseController> controller_;
    CBaseWnd* owner_ = nullptr;
};
