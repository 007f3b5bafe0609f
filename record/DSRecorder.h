#pragma once
// The screen recorder: the screen, optionally a camera laid into a corner of it, and sound
// from one audio device, into one MP4 file. One capturer thread per device reads and
// converts; one recorder thread ("rec/looper") composes, stamps, encodes and writes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "record/PictureBudget.h"
#include "record/PictureCopy.h"
#include "record/RecordingFile.h"
#include "record/RecordingSound.h"
#include "record/RecordingTail.h"
#include "record/RecordingTimeline.h"

class AudioResampler;
class DSRecorderListener;
class DShowReader;
class FFmpegFilter;
class FrameCapturer;
class Looper;
class NoiseSuppressor;
class PictureGrid;
class VideoScaler;
struct Message;

// Life: construct → (set the crop area and picture-in-picture numbers) → start → resume
// (recording) ⇄ pause → stop, after which the engine finishes the file, lists it in the
// record history, broadcasts RecordHistoryChanged and deletes itself once every capturer
// has stopped. start, resume, pause and stop are called on the UI thread and only post
// messages or cancel capturers. A recorder whose start failed is deleted by its owner.
//
// Failures after start reach the user through the EngineFailed broadcast: a device lost
// while recording (the others go on; a screen that changed size is reopened and recorded
// into the recording's size), pictures dropped because the encoder could not keep up
// (counted, told at stop), and a file that cannot be written (a full disk): then the
// recording asks to be stopped with StopRecord, and what was written is kept and listed.
class DSRecorder {
public:
    // Why start failed, for the page's message box.
    static constexpr const char* kScreenOpenError = "录屏设备打开失败";
    static constexpr const char* kCameraOpenError = "摄像头设备打开失败";
    static constexpr const char* kAudioOpenError = "音频设备打开失败";
    static constexpr const char* kFileCreateError = RecordingFile::kFileCreateError;
    static constexpr const char* kDiskFullError = RecordingFile::kDiskFullError;
    static constexpr const char* kFileTooLargeError = RecordingFile::kFileTooLargeError;
    static constexpr const char* kWriteError = RecordingFile::kWriteError;

    // outputPath: the final MP4 path. An empty device name leaves that device out. Creates
    // the readers, capturers and writer; opens nothing.
    DSRecorder(std::string outputPath, const std::string& audioDeviceName,
               const std::string& cameraName);
    // For a recorder that was never started or whose start failed; a started recorder is
    // deleted by its own thread after stop.
    ~DSRecorder();
    DSRecorder(const DSRecorder&) = delete;
    DSRecorder& operator=(const DSRecorder&) = delete;

    // Opens the devices and the file, builds the filters and starts every thread; nothing
    // is recorded until the first resume. False with errorMessage set when a device or the
    // file cannot be opened; nothing is left on the disk then.
    bool start();
    // Starts the recording clock (first start after the countdown) or resumes it, at the
    // instant of the call.
    void resume();
    // Pauses at the instant of the call, whatever the recorder's thread is busy with.
    void pause();
    // Ends the recording at the instant of the call; the file is finished once the sound
    // and pictures captured before it have arrived (within a bound). A recording stopped
    // before its first picture (during the countdown) leaves no file. The object deletes
    // itself; do not touch it afterwards.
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

    // A second sound device mixed with the first (the computer's sound beside a
    // microphone), set before start; empty for none.
    std::string secondAudioDeviceName;
    // Noise suppression on the first sound device when it is a microphone (never on the
    // computer's sound), set before start.
    bool suppressMicrophoneNoise = false;

    // For tests: extra time the recorder's thread spends on each picture, standing for an
    // encoder that cannot keep up. Set before start.
    int pictureDelayForTestingMs = 0;

private:
    bool openScreen();
    bool openCamera();
    bool openAudio();
    bool openSound(DShowReader* reader, std::unique_ptr<AudioResampler>& resampler,
                   AVRational& timeBase, std::unique_ptr<NoiseSuppressor>* suppressor);
    bool openFile();
    void abandonStart();
    void startThreads();
    DSRecorderListener* listenTo(FrameCapturer* capturer, int what,
                                 std::unique_ptr<FFmpegFilter> filter);
    void stopCapturers();
    void stopCapturer(FrameCapturer* capturer, int what);
    void capturerStopped();
    // Capture threads.
    std::unique_ptr<FFmpegFilter> makeScreenFilter(const VideoParams& screen) const;
    void deviceFailed(int what);

    // Recorder thread.
    void handleMessage(Message& message);
    // False when the picture was left out before the grid (nothing encoded for it).
    bool writeScreenFrame(AVFrame* frame);
    bool writePicture(AVFrame* picture, int64_t milliseconds);
    void holdCameraFrame(AVFrame* frame);
    void writeAudioFrame(AVFrame* frame, int what);
    void writeFailed(const char* text);
    void finish();

    std::string outputPath;
    bool audioIsMicrophone = false;  // the first sound device is not the computer's sound
    // Owned by their capturers (which close and delete them when they stop).
    DShowReader* screenReader = nullptr;
    DShowReader* cameraReader = nullptr;  // null without camera
    DShowReader* audioReader = nullptr;   // null without audio device
    DShowReader* secondAudioReader = nullptr;  // made by start when a second one is asked for
    // Kept until the recorder is deleted: a capturer may only be deleted once its thread
    // has ended, which the recorder's own deletion waits for.
    std::unique_ptr<FrameCapturer> screenCapturer;
    std::unique_ptr<FrameCapturer> cameraCapturer;
    std::unique_ptr<FrameCapturer> audioCapturer;
    std::unique_ptr<FrameCapturer> secondAudioCapturer;
    std::unique_ptr<RecordingFile> file;
    // Made by start; handed to the listeners when the threads start.
    std::unique_ptr<FFmpegFilter> screenFilter;  // VideoCrop (area) or VideoScaler (screen)
    std::unique_ptr<VideoScaler> cameraScaler;
    std::unique_ptr<AudioResampler> audioResampler;
    std::unique_ptr<AudioResampler> secondAudioResampler;
    std::unique_ptr<NoiseSuppressor> noiseSuppressor;  // null unless asked for and possible
    std::unique_ptr<DSRecorderListener> listeners[4];  // by RecorderMessage frame kind
    VideoParams screenFormat;  // as opened
    VideoParams cameraFormat;
    AVRational soundTimeBase{1, 1000};  // of the resampled sound's timestamps
    AVRational secondSoundTimeBase{1, 1000};
    int videoWidth = 0;   // of the writer's pictures
    int videoHeight = 0;
    PictureBudget screenBudget;  // fitted to the rate and picture size by start
    PictureBudget cameraBudget;

    // Recorder thread only, after start.
    FramePtr heldCameraFrame;  // the latest camera picture, already scaled
    std::unique_ptr<PipRect> pipRect;  // null without camera
    RecordingTimeline timeline;
    std::unique_ptr<RecordingSound> sound;  // null without sound device
    std::unique_ptr<PictureGrid> pictureGrid;  // made with the writer's frame rate

    // What the screen and the sound devices have delivered, which a stop waits for; by
    // RecorderMessage frame kind.
    RecordingTail tail{4};

    // Not owned: a started Looper deletes itself when its loop ends.
    Looper* looper = nullptr;
    // Capturers still stopping, plus one for stop() itself; whoever counts it down to 0
    // releases the recorder thread.
    std::atomic<int> pendingStops{0};
    std::atomic<bool> stopping{false};  // stop() has begun: device failures are expected
};
