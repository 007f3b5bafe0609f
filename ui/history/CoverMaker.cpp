#include "ui/history/CoverMaker.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "core/UiDispatcher.h"
#include "media/ConverterTool.h"
#include "ui/toolkit/BkImagePainter.h"

namespace {

const char kWaitingProperty[] = "coverWaitingFor";

struct CoverJob {
    std::string sourcePath;
    std::string coverPath;
    QSize size;
    std::function<void(bool made)> done;  // posted to the UI thread
};

// The background thread and its queue; created on first use, lives until the process ends
// (a thumbnail run may still be going on then).
class CoverQueue {
public:
    static CoverQueue& instance() {
        static CoverQueue* queue = new CoverQueue;
        return *queue;
    }

    // Never blocks; the queue has no limit (one small record per row that was drawn).
    void push(CoverJob job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++pending_;
        wake_.notify_one();
    }

    int pending() {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    CoverQueue() {
        RunDetached([this] { run(); }, "ui/covers");
    }

    void run() {
        for (;;) {
            CoverJob job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::error_code error;
            // Rows of one source share a cover: the first request makes it for all.
            if (!std::filesystem::exists(job.coverPath, error))
                MakeThumbnail(job.sourcePath, job.size.width(), job.size.height(), job.coverPath);
            const bool made = std::filesystem::exists(job.coverPath, error);
            RunOnUiThread([done = std::move(job.done), made] { done(made); });
            std::lock_guard lock(mutex_);
            --pending_;
        }
    }

    std::mutex mutex_;  // protects jobs_ and pending_
    std::condition_variable wake_;
    std::deque<CoverJob> jobs_;
    int pending_ = 0;
};

// Asks for the cover on the control's first paint, then goes away.
class FirstPaintRequest : public QObject {
public:
    FirstPaintRequest(QWidget* control, std::string sourcePath, std::string coverPath, QSize size)
        : QObject(control), sourcePath_(std::move(sourcePath)), coverPath_(std::move(coverPath)),
          size_(size) {
        setObjectName(QLatin1String(kFirstPaintName));
        control->installEventFilter(this);
    }

    static constexpr const char* kFirstPaintName = "coverFirstPaint";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* control = static_cast<QWidget*>(watched);
            control->removeEventFilter(this);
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
    CoverQueue::instance().push({sourcePath, coverPath, size, [target, waitingFor](bool made) {
        if (!target || target->property(kWaitingProperty).toString() != waitingFor) return;
        target->setProperty(kWaitingProperty, QVariant());
        if (made) BkImagePainter::Set(target, CoverImageDescription(waitingFor.toStdString()));
    }});
}

void RequestCoverWhenDrawn(QWidget* control, const std::string& sourcePath,
                           const std::string& coverPath, QSize size) {
    if (!control) return;
    ForgetCover(control);
    new FirstPaintRequest(control, sourcePath, coverPath, size);
    control->update();
}

void ForgetCover(QWidget* control) {
    if (!control) return;
    DropFirstPaintRequest(control);
    control->setProperty(kWaitingProperty, QVariant());
}

int PendingCovers() { return CoverQueue::instance().pending(); }
