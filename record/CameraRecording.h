#pragma once
// Recording one camera with a microphone, and optionally the computer's sound mixed in, into
// an MP4 file, with the camera shown live meanwhile: the engine of the camera page. One
// Looper thread per device ("rec/camera", "rec/mic", "rec/syssound") reads, converts and
// hands frames on; the recording thread ("rec/camwriter") places them by capture time on
// the recording clock and writes them. Frames cross threads inside posted closures, which
// own them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "record/PictureBudget.h"
#include "record/RecordingTail.h"
#include "record/RecordingTimeline.h"

class Looper;
class PictureGrid;
class RecordingFile;
class RecordingSound;
struct Message;

// Failures while recording (a device gone, a file that cannot be written) reach the user
// through the EngineFailed broadcast, as the screen recorder's do; a recording that cannot
// go on stops by itself and keeps what was written.
class CameraRecording {
public:
    enum Device { kCamera, kMicrophone, kSystemSound, kDeviceCount };

    // Called on the device threads.
    struct Events {
        std::function<void(Device device, bool opened)> deviceOpened;  // false: busy or gone
        std::function<void(AVFrame* picture)> showPicture;  // borrowed for the call
        // On the recording thread once the recording has ended and the file, if any, has
        // been handed to the record history. path: the name the file now has, empty when
        // nothing of it could be kept; finished: it was closed normally.
        std::function<void(const std::string& path, bool finished)> stopped;
    };

    explicit CameraRecording(Events events);
    // Ends a recording in progress (the file is finished), closes the devices and waits
    // for every thread. UI thread.
    ~CameraRecording();
    CameraRecording(const CameraRecording&) = delete;
    CameraRecording& operator=(const CameraRecording&) = delete;

    // Opens another device in place of the current one; an empty name closes it and
    // counts as ready. Reported through deviceOpened. UI thread.
    void Open(Device device, const std::string& name);

    // Opens the file and starts recording; false with the reason when the file cannot be
    // created or no camera picture format is known yet. UI thread.
    bool Start(const std::string& outputPath, std::string* error);
    void Pause();
    void Resume();
    // Ends the recording at this instant; the file is finished once what was captured
    // before it has arrived (within a bound), then `stopped` follows on the recording
    // thread. Any thread.
    void Stop();

    // Noise suppression on the microphone (never on the computer's sound), from the next
    // frame on. Off when made. Any thread.
    void SetNoiseSuppression(bool on) { suppressNoise_ = on; }
    // Peak of the microphone's latest frame, as recorded (after noise suppression when it
    // is on), 0 to 1; 0 while none is open. Any thread.
    double microphoneLevel() const;

    // Recorded time of the last written picture, in ms; -1 before the first one. Any thread.
    int64_t elapsedMs() const { return elapsedMs_.load(); }

    // Whether any camera recording is in progress, from its start until its file is listed.
    // Any thread.
    static bool anyInProgress();
    // Stops every camera recording in progress, as Stop does: for quitting. Any thread.
    static void stopAll();

private:
    struct Lane;  // one device: its Looper and reader, and the filter after it
    void HandleDevice(Lane& lane, Message& message);
    void OpenReader(Lane& lane, Message& message);
    void Step(Lane& lane);
    void ForwardPicture(Lane& lane, AVFrame* frame);
    void ForwardSound(Lane& lane, AVFrame* frame);
    void ConvertSound(Lane& lane, AVFrame* frame);
    void DeviceLost(Lane& lane);
    // Any thread.
    void ReportFailure(const char* text);
    void StopLane(Lane& lane);
    // UI thread, while no recording runs.
    int TakeSoundSources();
    void LaunchRecorder();
    // False (nothing posted) when no recording runs. Any thread.
    bool PostToRecorder(std::function<void()> closure);
    // Recording thread.
    void WriteVideo(FramePtr frame);
    bool WritePicture(AVFrame* picture, int64_t milliseconds);
    void WriteAudio(Device device, FramePtr frame);
    void Finish();

    Events events_;
    std::unique_ptr<Lane> lanes_[kDeviceCount];

    // Set on the UI thread; the device threads forward frames only while it is set.
    std::atomic<bool> forwarding_{false};
    std::atomic<bool> suppressNoise_{false};
    std::atomic<int64_t> elapsedMs_{-1};
    // Camera pictures on their way to the recording thread; fitted by Start.
    PictureBudget pictureBudget_;

    // Recording thread only (set before its Looper starts, then handed over by closures).
    std::unique_ptr<RecordingFile> file_;
    std::mutex outputPathMutex_;  // protects outputPath_, which failures on any thread name
    std::string outputPath_;
    RecordingTimeline timeline_;
    std::unique_ptr<PictureGrid> pictureGrid_;
    std::unique_ptr<RecordingSound> sound_;  // null without a sound device
    int soundSource_[kDeviceCount] = {-1, -1, -1};  // by device: its source in sound_
    AVRational soundTimeBase_[kDeviceCount] = {};
    // What each device has delivered, which a stop waits for; cleared by Start.
    RecordingTail tail_{kDeviceCount};

    std::mutex recorderMutex_;  // protects recorder_, which device threads post to
    // Not owned: deletes itself when its loop ends (after Stop or destruction).
    Looper* recorder_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> recorderDone_{true};
};
