#pragma once
// A window that is nothing but its skin: given the skin file, the window class name and
// whether it stays above other windows. The program uses it for the red frame around a
// recorded screen area ("select_area.xml"). A skin whose root has the property
// "frameonly" (a width in pixels) shows only a border of that width: the inside is cut out
// of the window, so it neither hides nor catches clicks meant for what lies under it.
#include "ui/CBaseWnd.h"

class CUniversalWnd : public CBaseWnd {
    Q_OBJECT
public:
    CUniversalWnd(QString skinFile, QString className, bool topmost);

    QString GetSkinFile() const override { return skinFile_; }
    QString GetWindowClassName() const override { return className_; }

protected:
    void InitWindow() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateFrameMask();

    QString skinFile_;
    QString className_;
    bool topmost_;
    int frameWidth_ = 0;
};
