#pragma once
// Message boxes with the program's caption. Tests install a hook that answers instead of
// the user (and sees every message), since a real box would wait for a click.
#include <QString>
#include <functional>

class QWidget;

enum class MessageButtons {
    Ok,        // information: returns kMessageOk
    Error,     // something failed: the error icon and OK; returns kMessageOk
    OkCancel,  // returns kMessageOk or kMessageCancel
    YesNo,     // returns kMessageYes or kMessageNo
};

inline constexpr int kMessageOk = 1;
inline constexpr int kMessageCancel = 2;
inline constexpr int kMessageYes = 6;
inline constexpr int kMessageNo = 7;

// Shows the text modally over parent (or centred on the screen) and returns the button.
int ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                MessageButtons buttons = MessageButtons::Ok);

using MessageHook = std::function<int(const QString& text, const QString& caption,
                                      MessageButtons buttons)>;
// Replaces every box by the hook (empty: real boxes again). UI thread.
void SetMessageHook(MessageHook hook);
