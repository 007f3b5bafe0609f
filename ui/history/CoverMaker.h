#pragma once
// Makes missing cover pictures with the converter tool on one background thread
// ("ui/covers"), one at a time in request order, and shows each in its control on the UI
// thread once it is made, provided the control still exists and still waits for that
// picture (a rebound or removed row is left alone). Requests are cheap, so a row asks only
// when its cover is first drawn: a long history makes covers for what the user sees.
#include <QSize>
#include <string>

class QWidget;

// The image description that shows a cover file as the control's background.
QString CoverImageDescription(const std::string& coverPath);

// UI thread. Marks control as waiting for coverPath; the thumbnail of sourcePath, size
// pixels, is made unless the file exists by then, and set as the control's background.
void RequestCover(QWidget* control, const std::string& sourcePath, const std::string& coverPath,
                  QSize size);
// UI thread. The same, asked only when the control is first drawn (a row scrolled out of
// sight, or on a tab not shown, asks for nothing).
void RequestCoverWhenDrawn(QWidget* control, const std::string& sourcePath,
                           const std::string& coverPath, QSize size);
// UI thread. The control no longer waits for a cover (its row shows something else).
void ForgetCover(QWidget* control);
// Covers requested and not yet made or given up (for tests and measurements). Any thread.
int PendingCovers();
