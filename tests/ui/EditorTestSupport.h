#pragma once
// Helpers of the editor's UI tests: mouse events sent to a control, a broadcast counter and
// test media.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "core/BroadcastCenter.h"
#include "tests/support/TestEnv.h"
#include "ui/editor/CSDLPlayerViewUI.h"

// A mouse event as the window system would deliver it, at pos in the widget.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove        ? Qt::MouseButtons(button)
                                                                     : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press at from, move in steps to to, release there.
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
    SendMouse(widget, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 4; ++i) SendMouse(widget, QEvent::MouseMove, from + (to - from) * i / 4);
    SendMouse(widget, QEvent::MouseButtonRelease, to);
}

// Counts the broadcasts of the keys it listens to.
class BroadcastCounter : public BroadcastReceiver {
public:
    explicit BroadcastCounter(std::initializer_list<BroadcastFilter> keys) {
        for (BroadcastFilter key : keys) BroadcastCenter::instance().Register(this, key);
    }
    ~BroadcastCounter() override { BroadcastCenter::instance().Unregister(this); }
    void OnReceive(BroadcastFilter key, void*) override { ++counts[key]; }
    std::map<BroadcastFilter, int> counts;
};

// A clip with a white flash and a 1 kHz beep in the first 100 ms of every second, black and
// silent otherwise: the picture and the sound say where in the clip they come from.
inline std::string MakeFlashBeepClip(const std::string& name, int seconds, const std::string& size = "320x180") {
    const std::string d = std::to_string(seconds);
    RunFfmpeg("-f lavfi -i \"color=c=black:s=" + size + ":r=25:d=" + d +
              ",drawbox=c=white:t=fill:enable='lt(mod(t,1),0.1)'\" -f lavfi -i \"sine=f=1000:r=44100:d=" + d +
              ",volume='if(lt(mod(t,1),0.1),1,0)':eval=frame\" -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p"
              " -c:a aac -shortest " + name);
    return TestDir() + "/" + name;
}

// The pictures a view draws (their pts), in order, on the UI thread. The view's hook is
// taken off when this ends: a picture still on its way must not reach a test that returned.
class DrawnPictures {
public:
    explicit DrawnPictures(CSDLPlayerViewUI* view) : view_(view) {
        view->setDrawnHook([this](int64_t pts) { pts_.push_back(pts); });
    }
    ~DrawnPictures() {
        if (view_) view_->setDrawnHook(nullptr);
    }
    DrawnPictures(const DrawnPictures&) = delete;
    DrawnPictures& operator=(const DrawnPictures&) = delete;
    std::vector<int64_t>& pts() { return pts_; }

private:
    QPointer<CSDLPlayerViewUI> view_;
    std::vector<int64_t> pts_;
};
