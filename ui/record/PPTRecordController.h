#pragma once
// The slide-show recording page: a presentation, a microphone and the output file. Start
// runs the presentation full screen and hands a whole-screen recorder to the main window.
#include <string>

#include "ui/record/RecordPageBase.h"

class QLabel;

class PPTRecordController : public RecordPageBase {
public:
    explicit PPTRecordController(CBaseWnd* window);

    bool OnClick(TNotifyUI& msg) override;

    const std::string& presentation() const { return presentation_; }

private:
    void Start();

    QAbstractButton* openPptBtn_;
    QLabel* pptNameLabel_;
    QAbstractButton* closeBtn_;
    std::string presentation_;  // the chosen file, empty before a choice
};
