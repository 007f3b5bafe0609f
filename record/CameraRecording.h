#pragma once
// Recording one camera and one microphone into an MP4 file, with the camera shown live
// meanwhile: the engine of the camera page. Three Looper threads: the camera
// ("rec/camera") and the microphone ("rec/mic") read, convert and hand frames on; the
// recording thread ("rec/camwriter") stamps and writes them. Frames cross threads inside
// posted closures, which own them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"

class AudioResampler;
class DShowReader;
class Looper;
class Mp4Writer;
class VideoScaler;
struct Message;

class CameraRecording {
public:
    // Called on the device threads.
    struct Events {
        std::function<void(bool opened)> cameraOpened;  // false: busy or gone
        std::function<void(bool opened)> audioOpened;
        std::function<void(AVFrame* picture)> showPicture;  // borrowed for the call
        // On the recording thread once the file is finished (false: it could not be).
        std::function<void(const std::string& path, bool finished)> stopped;
    };

    explicit CameraRecording(Events events);
    // Ends a recording in progress (the file is finished), closes the devices and waits
    // for every thread. UI thread.
    ~CameraRecording();
    CameraRecording(const CameraRecording&) = delete;
    CameraRecording& operator=(const CameraRecording&) = delete;

    // Opens another device in place of the current one; an empty name closes it and
    // counts as ready. Reported through cameraOpened / audioOpened. UI thread.
    void OpenCamera(const std::string& name);
    void OpenAudio(const std::string& name);

    // Opens the file and starts recording; false with the reason when the file cannot be
    // created or no camera picture format is known yet. UI thread.
    bool Start(const std::string& outputPath, std::string* error);
    void Pause();
    void Resume();
    // Finishes the file; `stopped` follows on the recording thread.
    void Stop();

    // Recorded time of the last written picture, in ms; -1 before the first one. Any thread.
    int64_t elapsedMs() const { return elapsedMs_.load(); }

private:
    struct Lane;  // one device: its Looper and reader, and the filter after it
    void OpenDevice(Lane& lane, const std::string& name, bool video);
    void HandleDevice(Lane& lane, Message& message);
    void StepCamera(Lane& lane);
    void StepAudio(Lane& lane);
    void StopLane(Lane& lane);
    // False (nothing posted) when no recording runs. Any thread.
    bool PostToRecorder(std::function<void()> closure);
    // Recording thread.
    void WriteVideo(FramePtr frame);
    void WriteAudio(FramePtr frame);
    void Finish();

    Events events_;
    std::unique_ptr<Lane> camera_;
    std::unique_ptr<Lane> audio_;

    std::mutex formatMutex_;  // protects the two formats below
    VideoParams pictureFormat_;  // what the camera's scaler makes, width 0 while unknown
    AudioParams soundFormat_;    // channels 0 while no microphone is open

    // Set on the UI thread; the device threads forward frames only while it is set.
    std::atomic<bool> forwarding_{false};
    std::atomic<int64_t> elapsedMs_{-1};

    // Recording thread only (handed over by closures).
    std::unique_ptr<Mp4Writer> writer_;
    std::string outputPath_;
    bool recording_ = false;
    int64_t firstFrameTime_ = -1;  // capture ms of the first picture, moved by each pause
    int64_t resumeAtMs_ = 0;       // set by a resume: the recorded time of the next picture
    std::mutex recorderMutex_;  // protects recorder_, which device threads post to
    // Not owned: deletes itself when its loop ends (after Stop or destruction).
    Looper* recorder_ = nullptr;
    std::atomic<bool> recorderDone_{true};
};
