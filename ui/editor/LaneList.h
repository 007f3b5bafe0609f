#pragma once
// The lane list beside the timeline: one row per lane (from "pool_list_item.xml") with the
// lane's picture and sound switches, its name and a button that plays the lane alone. Rows
// sit at fixed places under each other and move with the timeline's vertical scroll, so
// that a row stays beside its lane. UI thread only.
#include <QString>
#include <functional>
#include <vector>

#include "store/EditInfo.h"

class QWidget;

class LaneList {
public:
    static constexpr int kRowHeight = 40;  // the timeline's lane height
    // Property holding the lane index on a row's controls.
    static constexpr char kLaneIndexProperty[] = "laneIndex";

    // prepareRow: called for each new row before it is shown (the owner connects and claims
    // its controls).
    LaneList(QWidget* listView, std::function<void(QWidget* row)> prepareRow);
    ~LaneList();
    LaneList(const LaneList&) = delete;
    LaneList& operator=(const LaneList&) = delete;

    // One row per lane: extra rows go from the end, missing ones are added; then every row
    // is refreshed.
    void rebuild(const EditInfo& timeline);
    void refreshRow(int index, const MediaLane& lane);
    // The first row starts y pixels above the list's top.
    void scrollTo(int y);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QWidget* row(int index) const { return rows_.at(index); }
    // The lane index a row's control carries, or -1.
    static int LaneIndexOf(const QWidget* control);

private:
    void place();

    QWidget* listView_;
    class QObject* resizeWatcher_ = nullptr;  // lays the rows out again when the list's width changes
    std::function<void(QWidget*)> prepareRow_;
    std::vector<QWidget*> rows_;  // owned by listView_
    int scroll_ = 0;
};
