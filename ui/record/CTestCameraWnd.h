#pragma once
// The camera test ("test_camera.xml"): an opened camera shown live.
#include <memory>

#include "ui/CBaseWnd.h"

class CameraPreview;
class DShowReader;

class CTestCameraWnd : public CBaseWnd {
    Q_OBJECT
public:
    // camera: opened with its decoder; the window closes it when it ends.
    explicit CTestCameraWnd(std::unique_ptr<DShowReader> camera);
    ~CTestCameraWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("test_camera.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CTestCameraWnd"); }
    void Notify(TNotifyUI& msg) override;

protected:
    // No receiver, no controller: the program's broadcasts do not reach a device test.
    void InitWindow() override;

private:
    std::unique_ptr<DShowReader> camera_;  // until the preview takes it
    std::unique_ptr<CameraPreview> preview_;
};
