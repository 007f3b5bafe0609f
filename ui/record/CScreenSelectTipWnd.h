#pragma once
// The panel under the area being chosen ("screen_select_tip.xml"): the area's x, y,
// width and height as editable numbers, cancel and OK.
#include "ui/CBaseWnd.h"

class CScreenSelectWnd;
class QLineEdit;

class CScreenSelectTipWnd : public CBaseWnd {
    Q_OBJECT
public:
    explicit CScreenSelectTipWnd(CScreenSelectWnd* owner);

    QString GetSkinFile() const override { return QStringLiteral("screen_select_tip.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CScreenSelectTipWnd"); }
    bool CanShowHide(bool show) override { Q_UNUSED(show); return false; }

    // Shows the area's numbers and moves under it; typing is not disturbed.
    void Update(int x, int y, int width, int height);
    void Notify(TNotifyUI& msg) override;

protected:
    void InitWindow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CScreenSelectWnd* owner_;
    QLineEdit* edits_[4] = {};  // x, y, width, height
    int shown_[4] = {-1, -1, -1, -1};
    bool updating_ = false;  // the numbers are being written, not typed
};
