/*
 * Keeps one skin-loaded row widget per timeline lane inside listView_, and tags each row and four
 * of its named controls with the lane index. Rows are laid out by hand at i * kRowHeight minus the
 * scroll offset. rebuild trims or grows the rows to match the lane count, then refreshes and
 * places them all. refreshRow sets the switches and the name without firing their signals. A
 * ResizeWatcher on the list view calls place on every resize, so the rows follow the list's width.
 */
#include "ui/editor/LaneList.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QEvent>
#include <QSignalBlocker>

#include "ui/toolkit/SkinLoader.h"

namespace {

// has points to a VideoInfo member function such as hasVideo. The result is true when any
// fragment's clip has that stream, and false for a lane with no fragments.
bool AnyFile(const MediaLane& lane, bool (VideoInfo::*has)() const) {
    for (const auto& fragment : lane.Fragments)
        if ((fragment->Video.*has)()) return true;
    return false;
}

void SetSwitch(QAbstractButton* button, bool enabled, bool checked) {
    if (!button) return;
    const QSignalBlocker quiet(button);  // a refresh is no user's toggle
    button->setEnabled(enabled);
    button->setChecked(checked);
}

class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the resize still reach the list view.
        if (event->type() == QEvent::Resize) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};

}  // namespace

LaneList::LaneList(QWidget* listView, std::function<void(QWidget* row)> prepareRow)
    : listView_(listView), prepareRow_(std::move(prepareRow)) {
    // Without a list view no watcher is made, and rebuild can only remove rows.
    if (!listView_) return;
    // The lambda captures this, so the watcher must not outlive the LaneList. The destructor
    // deletes it even though listView_ is its parent.
    resizeWatcher_ = new ResizeWatcher(listView_, [this] { place(); });
    listView_->installEventFilter(resizeWatcher_);
}

LaneList::~LaneList() { delete resizeWatcher_; }

int LaneList::LaneIndexOf(const QWidget* control) {
    // A null control, or one without the property, gives -1.
    const QVariant value = control ? control->property(kLaneIndexProperty) : QVariant();
    return value.isValid() ? value.toInt() : -1;
}

void LaneList::rebuild(const EditInfo& timeline) {
    const int wanted = static_cast<int>(timeline.Lanes.size());
    // Rows go from the end, so the remaining rows keep indices that match their lanes.
    while (static_cast<int>(rows_.size()) > wanted) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (listView_ && static_cast<int>(rows_.size()) < wanted) {
        QWidget* row = LoadSkin(QStringLiteral("pool_list_item.xml"), listView_);
        // If the skin fails to load, growth stops and there are fewer rows than lanes.
        if (!row) break;
        const int index = static_cast<int>(rows_.size());
        row->setProperty(kLaneIndexProperty, index);
        for (const char* name : {"seeOption", "hearOption", "laneNameEdit", "lanePlayBtn"})
            if (QWidget* control = row->findChild<QWidget*>(QString::fromLatin1(name)))
                control->setProperty(kLaneIndexProperty, index);
        rows_.push_back(row);
        // prepareRow runs after the index properties are set, so the owner can already use
        // LaneIndexOf on the row's controls.
        if (prepareRow_) prepareRow_(row);
        row->show();
    }
    // The loop runs over rows rather than lanes, so a short row list left by a failed load is
    // never overrun.
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) refreshRow(i, *timeline.Lanes[i]);
    place();
}

void LaneList::refreshRow(int index, const MediaLane& lane) {
    QWidget* row = rows_.at(index);
    auto* see = row->findChild<QAbstractButton*>(QStringLiteral("seeOption"));
    auto* hear = row->findChild<QAbstractButton*>(QStringLiteral("hearOption"));
    // Only the first fragment's file is checked. A lane without fragments never counts as missing.
    const bool missing = !lane.Fragments.empty() &&
                         !QFileInfo(QString::fromStdString(lane.Fragments.front()->Video.VideoPath)).isFile();
    if (missing) {
        SetSwitch(see, false, false);
        SetSwitch(hear, false, false);
    } else {
        const bool video = AnyFile(lane, &VideoInfo::hasVideo);
        const bool audio = AnyFile(lane, &VideoInfo::hasAudio);
        // A switch is enabled only when some fragment has that stream, and is checked only when
        // the lane also has it turned on.
        SetSwitch(see, video, video && lane.EnableVideo);
        SetSwitch(hear, audio, audio && lane.EnableAudio);
    }
    if (auto* name = row->findChild<QLineEdit*>(QStringLiteral("laneNameEdit"))) {
        const QString text = QString::fromStdString(lane.LaneName);
        // The text is set only when it differs, so a name being typed keeps its cursor and undo
        // history.
        if (name->text() != text) {
            const QSignalBlocker quiet(name);
            name->setText(text);
        }
        name->setToolTip(text);
    }
}

void LaneList::scrollTo(int y) {
    scroll_ = y;
    place();
}

void LaneList::place() {
    const int width = listView_ ? listView_->width() : 0;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        rows_[i]->setGeometry(0, i * kRowHeight - scroll_, width, kRowHeight);
}
