/*
 * A base class for skinned windows built on QDialog. Create sets frameless flags, loads the skin
 * named by GetSkinFile into a zero-margin layout and moves the skin root's size limits onto the
 * window. It then wires a NotifyPump feeding Notify and a WindowChrome sized from the root's
 * "caption" and "sizebox" properties, and finally calls InitWindow. A mutex-guarded set records
 * each window from Create, and again on every show, until done or destruction, which is what
 * Exists tests. ShowModal runs its own event loop, which ends only through done or destruction.
 * The window's timers map the program's ids to Qt ids and are delivered to OnTimer.
 */
#include "ui/toolkit/WindowImplBase.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariant>
#include <mutex>
#include <set>

#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/NotifyPump.h"
#include "ui/toolkit/SkinLoader.h"
#include "ui/toolkit/WindowChrome.h"

namespace {

// The mutex keeps updates and Exists lookups made from different threads from racing.
std::mutex g_liveMutex;                // protects g_liveWindows
std::set<const void*> g_liveWindows;  // windows created and not closed

void SetLive(const void* window, bool live) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (live) g_liveWindows.insert(window);
    else g_liveWindows.erase(window);
}

// A missing or non-numeric property gives 0, which WindowChrome reads as no caption band or no
// resizing border.
int IntProperty(const QWidget* widget, const char* name) {
    bool ok = false;
    const int value = widget->property(name).toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

WindowImplBase::WindowImplBase() : QDialog(nullptr) {}

WindowImplBase::~WindowImplBase() {
    // A running modal loop is ended with the current result, so ShowModal's exec returns instead
    // of waiting on a window that is gone.
    SetLive(this, false);
    if (modalLoop_) modalLoop_->exit(modalResult_);
}

bool WindowImplBase::Exists(const void* handle) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    // Only addresses are compared and nothing is dereferenced, so any pointer, including one to a
    // destroyed window, can be tested.
    return g_liveWindows.count(handle) != 0;
}

bool WindowImplBase::Create(QWidget* parent, const QString& title, WindowStyle style,
                            const QRect& rect) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    // Frame windows become top-level windows and the other styles become tool windows. Embedded
    // then overrides both with plain child-widget flags.
    flags |= style == WindowStyle::Frame ? Qt::Window : Qt::Tool;
    setParent(parent, style == WindowStyle::Embedded ? Qt::WindowFlags(Qt::Widget) : flags);
    setObjectName(GetWindowClassName());
    setGeometry(rect);

    // On failure, lastError_ holds the reason, and the window has no pump or chrome and never
    // becomes live.
    QWidget* root = LoadSkin(GetSkinFile(), this, &lastError_);
    if (!root) return false;
    root_ = root;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    // An empty title falls back to the skin root's window title.
    setWindowTitle(title.isEmpty() ? root->windowTitle() : title);
    ApplySkinGeometry(root);

    // Buttons do not take Enter unless the skin makes them the default.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (!button->isDefault()) button->setAutoDefault(false);

    // The pump and the chrome exist only after a successful load, and AttachControls does nothing
    // until then.
    pump_ = new NotifyPump([this](TNotifyUI& msg) { Notify(msg); }, this);
    chrome_ = new WindowChrome(this, IntProperty(root, "caption"), IntProperty(root, "sizebox"));
    // Attaching the window itself makes the chrome watch the dialog as well as every skin control.
    AttachControls(this);
    // The window is live before InitWindow runs, so Exists already holds during initialisation.
    SetLive(this, true);
    UpdateCaptionButtons();
    InitWindow();
    return true;
}

// The size limits move from the skin root to the window, and the root is freed to follow the
// window through the layout. For example, a root of 400x300 with a minimum of 500x200 gives the
// window a minimum of 500x200 and a size of 500x300. The root's default limits are not copied.
void WindowImplBase::ApplySkinGeometry(QWidget* root) {
    const QSize size = root->size();
    if (root->minimumSize() != QSize(0, 0)) setMinimumSize(root->minimumSize());
    if (root->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        setMaximumSize(root->maximumSize());
    root->setMinimumSize(0, 0);
    root->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size.expandedTo(minimumSize()));
}

void WindowImplBase::AttachControls(QWidget* root) {
    // This can be called again for controls added later; the pump skips the ones it already
    // connected.
    if (pump_) pump_->Attach(root);
    if (chrome_) chrome_->Track(root);
}

void WindowImplBase::CenterWindow() {
    QRect area;
    // The window is centred over the owner's top-level window when that is visible, otherwise over
    // its screen's available area. With no area found, the window stays where it is.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
        area = owner->window()->frameGeometry();
    } else {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    QRect frame = geometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

int WindowImplBase::ShowModal() {
    // A nested call returns -1 at once and shows nothing.
    if (modalLoop_) return -1;  // already running: a second loop could never end in order
    // Not QDialog::exec: that loop ends whenever the window is hidden.
    if (parentWidget()) setWindowModality(Qt::WindowModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    modalResult_ = 0;
    ShowWindow(true);
    loop.exec(QEventLoop::DialogExec);
    // modalResult_ was set by done, or by the destructor's exit.
    modalLoop_ = nullptr;
    return modalResult_;
}

void WindowImplBase::ShowWindow(bool show) {
    if (!show) {
        hide();
        return;
    }
    // Raising and activating bring an already visible window to the front as well.
    this->show();
    raise();
    activateWindow();
}

// Closing goes through done, so the result reaches a running ShowModal.
void WindowImplBase::Close(int result) { done(result); }

void WindowImplBase::SetTopmost(bool topmost) {
    const bool visible = isVisible();
    // Qt hides a visible window when its flags change, so the window is shown again only if it was
    // visible before.
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible) show();
}

void WindowImplBase::done(int result) {
    // The window stops being live before it hides; showEvent marks it live again if it is
    // reopened.
    SetLive(this, false);
    modalResult_ = result;
    QDialog::done(result);
    // QDialog::done ends only QDialog's own exec loop, so the loop from ShowModal is exited here.
    if (modalLoop_) modalLoop_->exit(result);
}

void WindowImplBase::showEvent(QShowEvent* event) {
    // pump_ is set only by a successful Create, so a window whose skin failed never becomes live.
    if (pump_) SetLive(this, true);
    QDialog::showEvent(event);
}

void WindowImplBase::SetTimer(int id, int intervalMs) {
    // Setting an id that already runs restarts its timer. A failed startTimer returns 0 and leaves
    // the id unset.
    KillTimer(id);
    const int qtId = startTimer(intervalMs);
    if (qtId != 0) timers_.insert(id, qtId);
}

void WindowImplBase::KillTimer(int id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    killTimer(*found);
    timers_.erase(found);
}

void WindowImplBase::timerEvent(QTimerEvent* event) {
    // The Qt id is found by scanning the values; timers that are not in the map go on to QDialog.
    for (auto it = timers_.cbegin(); it != timers_.cend(); ++it) {
        if (it.value() == event->timerId()) {
            OnTimer(it.key());
            return;
        }
    }
    QDialog::timerEvent(event);
}

MenuWnd* WindowImplBase::CreateMenu(const QString& skinFile) {
    // The menu is a child of this window, and item clicks arrive at OnMenuClick with the item's
    // name.
    return MenuWnd::Create(skinFile, [this](const QString& item) { OnMenuClick(item); }, this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // By default only clicks on the four caption buttons, matched by object name, do anything.
    if (msg.sType != QLatin1String(kNotifyClick) || !msg.pSender) return;
    const QString name = msg.pSender->objectName();
    if (name == QLatin1String("closebtn")) Close(0);
    else if (name == QLatin1String("minbtn")) showMinimized();
    else if (name == QLatin1String("maxbtn")) showMaximized();
    else if (name == QLatin1String("restorebtn")) showNormal();
}

void WindowImplBase::keyPressEvent(QKeyEvent* event) {
    // An ignored Escape propagates to the parent instead of reaching QDialog, which would reject
    // and so close the window through done with result 0.
    if (event->key() == Qt::Key_Escape && !ClosesOnEscape()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WindowImplBase::changeEvent(QEvent* event) {
    // Maximising from any source, including a double click on the caption, keeps the max and
    // restore buttons in step.
    if (event->type() == QEvent::WindowStateChange) UpdateCaptionButtons();
    QDialog::changeEvent(event);
}

void WindowImplBase::UpdateCaptionButtons() {
    // A skin may leave out either button; only the buttons that exist are updated.
    QWidget* maxButton = FindControl("maxbtn");
    QWidget* restoreButton = FindControl("restorebtn");
    if (maxButton) maxButton->setVisible(!isMaximized());
    if (restoreButton) restoreButton->setVisible(isMaximized());
}
