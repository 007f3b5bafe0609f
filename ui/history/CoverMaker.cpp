/*
 * Makes cover thumbnails on one shared background queue and sets each as a control's background.
 * RequestCover stores the cover path in a control property and queues the work. The result is
 * posted back to the UI thread and applied only if the control still exists and still holds that
 * path. RequestCoverWhenDrawn instead attaches a named child event filter that calls RequestCover
 * on the first paint. ForgetCover removes that child and clears the property.
 */
#include "ui/history/CoverMaker.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/UiDispatcher.h"
#include "media/ConverterTool.h"
#include "ui/history/BackgroundQueue.h"
#include "ui/toolkit/BkImagePainter.h"

namespace {

const char kWaitingProperty[] = "coverWaitingFor";

BackgroundQueue& Covers() {
    static BackgroundQueue* queue = new BackgroundQueue("ui/covers");
    return *queue;
}

// The queue's thread. done is posted to the UI thread.
void MakeCover(const std::string& sourcePath, const std::string& coverPath, QSize size,
               std::function<void(bool made)> done) {
    // The error-code overload keeps exists from throwing; a failed check reads as absent, which
    // leads to a make attempt.
    std::error_code error;
    // Rows of one source share a cover: the first request makes it for all.
    if (!std::filesystem::exists(coverPath, error))
        MakeThumbnail(sourcePath, size.width(), size.height(), coverPath);
    // Checked again rather than relying on MakeThumbnail: success means the file is there now.
    const bool made = std::filesystem::exists(coverPath, error);
    RunOnUiThread([done = std::move(done), made] { done(made); });
}

// Asks for the cover on the control's first paint, then goes away.
class FirstPaintRequest : public QObject {
public:
    FirstPaintRequest(QWidget* control, std::string sourcePath, std::string coverPath, QSize size)
        : QObject(control), sourcePath_(std::move(sourcePath)), coverPath_(std::move(coverPath)),
          size_(size) {
        // The object name lets DropFirstPaintRequest find this object among the control's direct
        // children.
        setObjectName(QLatin1String(kFirstPaintName));
        control->installEventFilter(this);
    }

    static constexpr const char* kFirstPaintName = "coverFirstPaint";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* control = static_cast<QWidget*>(watched);
            control->removeEventFilter(this);
            // The filter is removed before requesting, so only the first paint asks. deleteLater
            // is used because the object is still inside its own eventFilter call.
            RequestCover(control, sourcePath_, coverPath_, size_);
            deleteLater();
        }
        return false;
    }

private:
    std::string sourcePath_;
    std::string coverPath_;
    QSize size_;
};

void DropFirstPaintRequest(QWidget* control) {
    auto* request = control->findChild<QObject*>(QLatin1String(FirstPaintRequest::kFirstPaintName),
                                                 Qt::FindDirectChildrenOnly);
    if (!request) return;
    control->removeEventFilter(request);
    // Clearing the name stops a later search from finding this request while it waits for
    // deletion.
    request->setObjectName(QString());
    request->deleteLater();
}

}  // namespace

QString CoverImageDescription(const std::string& coverPath) {
    return QStringLiteral("file='") + QString::fromStdString(coverPath) + QStringLiteral("'");
}

void RequestCover(QWidget* control, const std::string& sourcePath, const std::string& coverPath,
                  QSize size) {
    if (!control) return;
    const QString waitingFor = QString::fromStdString(coverPath);
    control->setProperty(kWaitingProperty, waitingFor);
    QPointer<QWidget> target(control);
    auto show = [target, waitingFor](bool made) {
        // A row rebound to another cover, or forgotten, no longer holds this path, so a late
        // result is dropped; the QPointer covers a deleted control.
        if (!target || target->property(kWaitingProperty).toString() != waitingFor) return;
        target->setProperty(kWaitingProperty, QVariant());
        if (made) BkImagePainter::Set(target, CoverImageDescription(waitingFor.toStdString()));
    };
    Covers().push([sourcePath, coverPath, size, show = std::move(show)]() mutable {
        MakeCover(sourcePath, coverPath, size, std::move(show));
    });
}

void RequestCoverWhenDrawn(QWidget* control, const std::string& sourcePath,
                           const std::string& coverPath, QSize size) {
    if (!control) return;
    // Dropping any earlier request first keeps the control from carrying two first-paint filters.
    ForgetCover(control);
    new FirstPaintRequest(control, sourcePath, coverPath, size);
    control->update();
}

void ForgetCover(QWidget* control) {
    if (!control) return;
    DropFirstPaintRequest(control);
    control->setProperty(kWaitingProperty, QVariant());
}

int PendingCovers() { return Covers().pending(); }
