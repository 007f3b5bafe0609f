#pragma once
// The logic of a window or of a part of one. A controller claims the controls it handles by
// tagging them with itself; the window routes those controls' notifications to Notify,
// which dispatches by type. Controllers are composed by holding other controllers as
// members, each tagging its own controls. UI thread only.
#include <QString>
#include <QWidget>

#include "ui/toolkit/TNotifyUI.h"

class CBaseWnd;

class BaseController {
public:
    explicit BaseController(CBaseWnd* window) : window_(window) {}
    virtual ~BaseController() = default;
    BaseController(const BaseController&) = delete;
    BaseController& operator=(const BaseController&) = delete;

    virtual void Init() {}
    // Dispatches by type string; returns the handler's result. True lets the window's
    // default handling follow; false consumes the notification.
    virtual bool Notify(TNotifyUI& msg);
    virtual void OnMenuClick(const QString& item) { Q_UNUSED(item); }
    virtual void OnTimer(int timerId) { Q_UNUSED(timerId); }
    virtual bool OnClick(TNotifyUI& msg) { Q_UNUSED(msg); return false; }
    virtual bool OnSelectChanged(TNotifyUI& msg) { Q_UNUSED(msg); return false; }
    // Both "valuechanged" and "movevaluechanged".
    virtual bool OnValueChanged(TNotifyUI& msg) { Q_UNUSED(msg); return false; }
    virtual bool OnTextChanged(TNotifyUI& msg) { Q_UNUSED(msg); return false; }
    virtual bool OnItemSelect(TNotifyUI& msg) { Q_UNUSED(msg); return false; }
    virtual bool OnMenu(TNotifyUI& msg) { Q_UNUSED(msg); return false; }

    CBaseWnd* window() const { return window_; }

protected:
    // The window's control of that name, tagged with this controller; null when the skin
    // has none.
    template <class T = QWidget>
    T* TakeControl(const QString& name) {
        T* control = FindControl<T>(name);
        if (control) Tag(control);
        return control;
    }
    template <class T = QWidget>
    T* FindControl(const QString& name) const;
    void Tag(QWidget* control);

private:
    CBaseWnd* window_;
};

#include "ui/CBaseWnd.h"

template <class T>
T* BaseController::FindControl(const QString& name) const {
    return window_ ? window_->template FindControl<T>(name) : nullptr;
}
