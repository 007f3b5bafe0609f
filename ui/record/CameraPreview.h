#pragma once
// A camera shown live in a preview view: a thread of its own ("rec/campreview") reads the
// opened camera and hands each picture to the view, until stopped. Used by the camera test
// window and the picture-in-picture dialog.
#include <atomic>
#include <memory>
#include <thread>

class CSDLPlayerViewUI;
class DShowReader;

class CameraPreview {
public:
    // The reader must be open; the preview takes it and closes it when it stops.
    CameraPreview(std::unique_ptr<DShowReader> camera, CSDLPlayerViewUI* view);
    // Stops and waits for the thread.
    ~CameraPreview();
    CameraPreview(const CameraPreview&) = delete;
    CameraPreview& operator=(const CameraPreview&) = delete;

private:
    void Run();

    std::unique_ptr<DShowReader> camera_;  // used by the thread only
    CSDLPlayerViewUI* view_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};
