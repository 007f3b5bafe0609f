/*
 * Shows an opened camera live in the window's video view until the close button closes the window.
 * The reader waits in camera_ until InitWindow hands it, with the view, to a CameraPreview whose
 * thread reads it.
 */
#include "ui/record/CTestCameraWnd.h"

#include "media/DShowReader.h"
#include "ui/editor/CSDLPlayerViewUI.h"
#include "ui/record/CameraPreview.h"

CTestCameraWnd::CTestCameraWnd(std::unique_ptr<DShowReader> camera) : camera_(std::move(camera)) {}

// The preview stops before the view it draws into goes.
CTestCameraWnd::~CTestCameraWnd() { preview_.reset(); }

void CTestCameraWnd::InitWindow() {
    // This leaves camera_ empty, so InitWindow must run only once. A missing view still gets
    // frames read, just not drawn.
    preview_ = std::make_unique<CameraPreview>(std::move(camera_),
                                               FindControl<CSDLPlayerViewUI>("videoPlayer"));
}

void CTestCameraWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String(kNotifyClick) && msg.pSender &&
        msg.pSender->objectName() == QLatin1String("closeBtn")) {
        Close(1);
        return;
    }
    CBaseWnd::Notify(msg);
}
