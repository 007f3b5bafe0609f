/*
 * Checks that a device is chosen and that it opens before the test window starts, so the window
 * only ever gets a reader that is already open.
 */
#include "ui/record/TestMicrophone.h"

#include "media/CaptureDevices.h"
#include "media/DShowReader.h"
#include "ui/CBaseWnd.h"
#include "ui/record/CTestMicWnd.h"
#include "ui/toolkit/MessageBox.h"

void TestMicrophone(CBaseWnd* owner, const QString& selection) {
    const QString caption = QStringLiteral("Quillcast");
    const std::string device = ToDeviceName(selection.toStdString());
    if (device.empty()) {
        ShowMessage(owner, QStringLiteral("未选择音频输入设备"), caption);
        return;
    }
    auto microphone = std::make_unique<DShowReader>(device, false);
    if (!microphone->open(true)) {
        ShowMessage(owner, QStringLiteral("音频输入设备正在被其他程序占用，请先关闭占用程序"), caption);
        return;
    }
    // The window lives on the stack: ShowModalChild blocks until it closes, and the window and the
    // reader it was given are destroyed on return.
    CTestMicWnd window(std::move(microphone), selection);
    owner->ShowModalChild(&window);
}
