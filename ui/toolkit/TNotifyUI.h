#pragma once
// The notification record every window receives from its controls: what happened, which
// control it happened to, and two parameters whose meaning depends on the type.
#include <QString>
#include <QtGlobal>

class QWidget;

// Type strings the controls send.
inline constexpr char kNotifyClick[] = "click";                  // button pressed and released
inline constexpr char kNotifySelectChanged[] = "selectchanged";  // option/check box toggled
inline constexpr char kNotifyValueChanged[] = "valuechanged";    // slider value set
inline constexpr char kNotifyMoveValueChanged[] = "movevaluechanged";  // slider dragged
inline constexpr char kNotifyTextChanged[] = "textchanged";      // edit text changed
inline constexpr char kNotifyItemSelect[] = "itemselect";        // combo row chosen
inline constexpr char kNotifyMenu[] = "menu";                    // context menu requested

struct TNotifyUI {
    QString sType;
    QWidget* pSender = nullptr;
    // click/selectchanged: checked state; valuechanged: value; itemselect: new row and
    // old row; menu: global x and y of the request.
    qintptr wParam = 0;
    qintptr lParam = 0;
};
