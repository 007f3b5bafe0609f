#pragma once
// Paddings and ratios are whole percent, typed into edits (settings pages, logo panes).
#include <QString>

// The decimal value of an edit's text; text that is no number gives 0.
inline int DecimalValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}
