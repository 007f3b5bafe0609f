#pragma once
// The screen recorder: the screen, optionally a camera laid into a corner of it, and sound
// from one audio device, into one MP4 file. One capturer thread per device reads and
// converts; one recorder thread ("rec/looper") composes, stamps, encodes and writes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/FFmpegPtr.h"
#include "record/PictureCopy.h"

class AudioResampler;
class DSRecorderListener;
class DShowReader;
class FFmpegFilter;
class FrameCapturer;
class Looper;
class Mp4Writer;
class VideoScaler;
struct Message;

// Life: construct → (set the crop area and picture-in-picture numbers) → start → resume
// (recording) ⇄ pause → stop, after which the engine finishes the file, lists it in the
// record history, broadcasts RecordHistoryChanged and deletes itself once every capturer
// has stopped. start, resume, pause and stop are called on the UI thread and only post
// messages or cancel capturers. A recorder whose start failed is deleted by its owner.
class DSRecorder {
public:
    // Why start failed, for the page's message box.
    static constexpr const char* kScreenOpenError = "录屏设备打开失败";
    static constexpr const char* kCameraOpenError = "摄像头设备打开失败";
    static constexpr const char* kAudioOpenError = "音频设备打开失败";

    // outputPath: the final MP4 path. An empty device name leaves that device out. Creates
    // the readers, capturers and writer; opens nothing.
    DSRecorder(std::string outputPath, const std::string& audioDeviceName,
               const std::string& cameraName);
    // For a recorder that was never started or whose start failed; a started recorder is
    // deleted by its own thread after stop.
    ~DSRecorder();
    DSRecorder(const DSRecorder&) = delete;
    DSRecorder& operator=(const DSRecorder&) = delete;

    // Opens the devices, builds the filters and starts every thread; nothing is written
    // until the first resume. False with errorMessage set when a device cannot be opened.
    bool start();
    // Starts the recording clock (first start after the countdown) or resumes it.
    void resume();
    void pause();
    // Ends the recording. The object deletes itself; do not touch it afterwards.
    void stop();

    // Waits until every started recorder has finished its file and deleted itself, so that
    // the program can end without cutting a recording short. False on time-out.
    static bool waitUntilAllFinished(int timeoutMs);

    std::string errorMessage;  // empty unless start failed

    // The custom recording area in screen pixels, set before start; cropWidth 0 records the
    // whole screen. An area reaching past the screen is cut to it; sizes are made even.
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;

    // Where the camera picture goes (FitOverlayRect's corner, offsets and width, in
    // percent), copied from the picture-in-picture setting before start.
    int pipCorner = 0;
    int pipOffsetXPercent = 0;
    int pipOffsetYPercent = 0;
    int pipWidthPercent = 0;

private:
    bool openScreen();
    bool openCamera();
    bool openAudio();
    void abandonStart();
    void startThreads();
    void startCapturer(FrameCapturer* capturer, int what, FFmpegFilter* filter);
    void stopCapturer(FrameCapturer* capturer, int what);
    void capturerStopped();

    // Recorder thread.
    void handleMessage(Message& message);
    void writeScreenFrame(AVFrame* frame);
    void holdCameraFrame(AVFrame* frame);
    void writeAudioFrame(AVFrame* frame);
    void openWriter();
    void finish();
    void resumeClock();
    void pauseClock();

    std::string outputPath;
    // Owned by their capturers (which close and delete them when they stop).
    DShowReader* screenReader = nullptr;
    DShowReader* cameraReader = nullptr;  // null without camera
    DShowReader* audioReader = nullptr;   // null without audio device
    // Kept until the recorder is deleted: a capturer may only be deleted once its thread
    // has ended, which the recorder's own deletion waits for.
    std::unique_ptr<FrameCapturer> screenCapturer;
    std::unique_ptr<FrameCapturer> cameraCapturer;
    std::unique_ptr<FrameCapturer> audioCapturer;
    std::unique_ptr<Mp4Writer> writer;
    std::unique_ptr<FFmpegFilter> screenFilter;  // VideoCrop (area) or VideoScaler (screen)
    std::unique_ptr<VideoScaler> cameraScaler;
    std::unique_ptr<AudioResampler> audioResampler;
    std::unique_ptr<DSRecorderListener> listeners[3];  // by RecorderMessage frame kind
    int videoWidth = 0;   // of the writer's pictures
    int videoHeight = 0;

    // Recorder thread only, after start.
    FramePtr heldCameraFrame;  // the latest camera picture, already scaled
    std::unique_ptr<PipRect> pipRect;  // null without camera
    bool running = false;   // frames are being recorded
    int64_t timeOrigin = 0;  // ms on the recording clock that counts as recording time 0
    int64_t pauseTick = -1;  // ms on the recording clock at the last pause; -1 before any start
    bool videoRefusalLogged = false;

    // Not owned: a started Looper deletes itself when its loop ends.
    Looper* looper = nullptr;
    // Capturers still stopping, plus one for stop() itself; whoever counts it down to 0
    // releases the recorder thread.
    std::atomic<int> pendingStops{0};
};
