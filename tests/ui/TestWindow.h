#pragma once
// A window over the test skin ("test_controls.xml") whose controller records what reaches
// it and answers with a chosen result.
#include <QString>
#include <functional>
#include <vector>

#include "ui/BaseController.h"
#include "ui/CBaseWnd.h"

class RecordingController : public BaseController {
public:
    RecordingController(CBaseWnd* window, bool result) : BaseController(window), result(result) {}

    // Tags the named control with this controller.
    void Claim(const QString& name) { TakeControl(name); }

    bool OnClick(TNotifyUI& msg) override { return Record("OnClick", msg); }
    bool OnSelectChanged(TNotifyUI& msg) override { return Record("OnSelectChanged", msg); }
    bool OnValueChanged(TNotifyUI& msg) override { return Record("OnValueChanged", msg); }
    bool OnTextChanged(TNotifyUI& msg) override { return Record("OnTextChanged", msg); }
    bool OnItemSelect(TNotifyUI& msg) override { return Record("OnItemSelect", msg); }
    bool OnMenu(TNotifyUI& msg) override { return Record("OnMenu", msg); }
    void OnTimer(int timerId) override { timers.push_back(timerId); }
    void OnMenuClick(const QString& item) override { menuItems.push_back(item); }

    bool result;                      // what every handler returns
    std::vector<QString> calls;       // "handler:type:sender"
    std::vector<int> timers;
    std::vector<QString> menuItems;

private:
    bool Record(const char* handler, TNotifyUI& msg) {
        calls.push_back(QString::fromLatin1(handler) + ':' + msg.sType + ':' +
                        (msg.pSender ? msg.pSender->objectName() : QString()));
        return result;
    }
};

class TestWnd : public CBaseWnd {
public:
    // withController: whether CreateController makes a RecordingController.
    explicit TestWnd(bool withController = true, bool controllerResult = false)
        : withController_(withController), controllerResult_(controllerResult) {}

    QString GetSkinFile() const override { return QStringLiteral("test_controls.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("TestWnd"); }
    bool CanShowHide(bool show) override { return show ? allowShow : allowHide; }

    RecordingController* recorder() const { return static_cast<RecordingController*>(controller()); }
    // Creates the window as a top-level window; false when the skin failed.
    bool Make() { return Create(nullptr, QStringLiteral("Test"), WindowStyle::Frame, QRect(0, 0, 800, 572)); }

    bool allowShow = true;
    bool allowHide = true;

protected:
    BaseController* CreateController() override {
        return withController_ ? new RecordingController(this, controllerResult_) : nullptr;
    }

private:
    bool withController_;
    bool controllerResult_;
};
