#pragma once
// The screen of a Wayland session as a capture input: the screen-cast portal's PipeWire
// stream, served on a private local socket as raw pictures in NUT at a constant rate,
// stamped on the recording clock. The desktop sends a picture only when the screen changes;
// the source sends the latest one on every tick, so a still screen still records at full
// rate.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class PipeWireScreen;
class ScreenCastSession;

class WaylandScreenSource {
public:
    // Pictures a second: the X11 screen grabber's default rate, so that both sessions record
    // alike.
    static constexpr int kRateNumerator = 30000;
    static constexpr int kRateDenominator = 1001;
    // How long a new cast may take to show its first picture.
    static constexpr int kFirstPictureTimeoutMs = 5000;

    // Asks the portal for the screen (tokenFile keeps the permission, "" keeps none),
    // connects to its stream, waits for the first picture and starts serving. Null with
    // the reason in *error.
    static std::unique_ptr<WaylandScreenSource> Open(const std::string& tokenFile,
                                                     std::string* error);
    // Stops serving and ends the cast.
    ~WaylandScreenSource();
    WaylandScreenSource(const WaylandScreenSource&) = delete;
    WaylandScreenSource& operator=(const WaylandScreenSource&) = delete;

    // What a reader opens with the "nut" input: "unix:" and the socket's path. Each
    // connection gets a stream of its own, in the screen's size at the time; when the size
    // changes (the monitor's mode), the stream ends and a reader opened again gets the new
    // one.
    std::string url() const { return "unix:" + socketPath_; }
    // The size of one picture when the cast started.
    int64_t pictureBytes() const { return firstPictureBytes_; }
    // Whether the portal was offered a kept permission.
    bool offeredToken() const;

private:
    WaylandScreenSource();
    bool listen(std::string* error);
    void serve();
    void feed(int client);
    bool sendAll(int client, const uint8_t* data, size_t size);
    static int WriteToClient(void* opaque, uint8_t* data, int size);
    bool sleepUntil(int64_t steadyNs);

    std::unique_ptr<ScreenCastSession> session_;
    std::unique_ptr<PipeWireScreen> screen_;
    int64_t firstPictureBytes_ = 0;
    std::string folder_;      // private folder of the socket
    std::string socketPath_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd that ends the serving thread's waits
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // "plat/screenfeed"
};
