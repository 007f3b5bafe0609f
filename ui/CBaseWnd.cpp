/*
 * InitWindow registers a broadcast receiver for three keys and creates the subclass's controller.
 * The destructor unregisters the receiver before freeing it. Notify uses the tag on the sending
 * control to choose the controller that handles the notification.
 */
#include "ui/CBaseWnd.h"

#include "core/BroadcastCenter.h"
#include "ui/BaseController.h"
#include "ui/BaseWndReceiver.h"
#include "ui/toolkit/ControlTag.h"

namespace {
const QRect kInitialRect(0, 0, 800, 572);  // before the skin sets the real size
}

CBaseWnd::CBaseWnd() = default;

CBaseWnd::~CBaseWnd() {
    // Unregistering first keeps the broadcast center from holding a pointer to the receiver after
    // reset frees it.
    if (receiver_) BroadcastCenter::instance().Unregister(receiver_.get());
    receiver_.reset();
    controller_.reset();
}

void CBaseWnd::InitWindow() {
    receiver_ = std::make_unique<BaseWndReceiver>(this);
    for (BroadcastFilter key : {CloseAllWindows, ShowWindows, HideWindows})
        BroadcastCenter::instance().Register(receiver_.get(), key);
    // CreateController may return null; the window then has no controller, and its menu clicks and
    // timers are dropped.
    controller_.reset(CreateController());
    if (controller_) controller_->Init();
}

int CBaseWnd::ShowModalChild(CBaseWnd* child) {
    child->owner_ = this;
    // When the child's skin cannot be built it is neither centred nor shown.
    if (!child->Create(this, QString(), WindowStyle::PopupTool, kInitialRect)) return -1;
    child->CenterWindow();
    return child->ShowModal();
}

void CBaseWnd::Notify(TNotifyUI& msg) {
    // The tag is an untyped pointer; the cast relies on controls being tagged only through
    // BaseController::Tag.
    auto* controller = static_cast<BaseController*>(GetControlTag(msg.pSender));
    if (controller && !controller->Notify(msg)) return;
    WindowImplBase::Notify(msg);
}

void CBaseWnd::OnMenuClick(const QString& item) {
    if (controller_) controller_->OnMenuClick(item);
}

void CBaseWnd::OnTimer(int timerId) {
    if (controller_) controller_->OnTimer(timerId);
}
