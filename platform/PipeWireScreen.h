#pragma once
// Receives the pictures of a screen-cast stream from PipeWire (shared-memory buffers) on a
// thread of PipeWire's own ("plat/pipewire") and keeps the latest one. The desktop sends a
// picture only when the screen changes, so the latest one stays current until then.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

// One picture: packed rows of width × 4 bytes, never changed once published.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    const char* pixelFormat = "";  // the media framework's name ("bgr0")
    std::vector<uint8_t> bytes;
};

class PipeWireScreen {
public:
    PipeWireScreen();
    ~PipeWireScreen();  // disconnects and ends the thread
    PipeWireScreen(const PipeWireScreen&) = delete;
    PipeWireScreen& operator=(const PipeWireScreen&) = delete;

    // Connects to the node over the portal's connection, which it takes over (closed here
    // even on failure). False with the reason in *error.
    bool start(int pipeWireFd, uint32_t nodeId, std::string* error);

    // Waits up to timeoutMs for the first picture. False with the reason in *error when none
    // came or the stream failed.
    bool waitForPicture(int timeoutMs, std::string* error);

    // The latest picture; null before the first. Its size follows the monitor's mode. Any
    // thread.
    std::shared_ptr<const ScreenPicture> latest() const;

    // Whether the stream failed or the desktop ended the cast. Any thread.
    bool failed() const;

    // PipeWire's callbacks, on its thread.
    void formatChanged(const struct spa_pod* format);
    void pictureReady();
    void streamFailed(const char* reason);

private:
    void stop();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<struct spa_hook> listener_;

    // PipeWire's thread only.
    int formatWidth_ = 0;
    int formatHeight_ = 0;
    const char* formatName_ = nullptr;  // null for a format we do not take
    std::shared_ptr<ScreenPicture> spare_;  // filled next, then swapped with latest_

    mutable std::mutex mutex_;  // protects latest_, failure_
    std::condition_variable changed_;
    std::shared_ptr<ScreenPicture> latest_;
    std::string failure_;  // why the stream failed; empty while it works
};
