#include "ui/record/CameraPreview.h"

#include "media/DShowReader.h"
#include "media/FFmpegPtr.h"
#include "platform/ThreadName.h"
#include "ui/editor/CSDLPlayerViewUI.h"

CameraPreview::CameraPreview(std::unique_ptr<DShowReader> camera, CSDLPlayerViewUI* view)
    : camera_(std::move(camera)), view_(view), thread_([this] { Run(); }) {}

CameraPreview::~CameraPreview() {
    running_ = false;
    thread_.join();
}

void CameraPreview::Run() {
    SetCurrentThreadName("rec/campreview");
    FramePtr frame(av_frame_alloc());
    while (running_ && frame) {
        // A camera read blocks until its next picture, so the flag is seen within a frame.
        if (camera_->readFrame(frame.get()) < 0) break;
        if (view_) view_->showFrame(frame.get());
        av_frame_unref(frame.get());
    }
    camera_->close();
}
