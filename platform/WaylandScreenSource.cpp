#include "platform/WaylandScreenSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/PipeWireScreen.h"
#include "platform/ScreenCastPortal.h"
#include "platform/SystemPaths.h"
#include "platform/ThreadName.h"

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Start of tick k, counted from the first tick, in nanoseconds.
int64_t TickOffsetNs(int64_t k) {
    return k * WaylandScreenSource::kRateDenominator * 1000000000LL /
           WaylandScreenSource::kRateNumerator;
}

}  // namespace

WaylandScreenSource::WaylandScreenSource()
    : session_(std::make_unique<ScreenCastSession>()), screen_(std::make_unique<PipeWireScreen>()) {}

WaylandScreenSource::~WaylandScreenSource() {
    if (thread_.joinable()) {
        stopping_ = true;
        const uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    screen_.reset();  // before the session: the stream ends, then the cast
    session_.reset();
}

std::unique_ptr<WaylandScreenSource> WaylandScreenSource::Open(const std::string& tokenFile,
                                                               std::string* error) {
    std::unique_ptr<WaylandScreenSource> source(new WaylandScreenSource());
    ScreenCastStream stream;
    if (!source->session_->start(tokenFile, &stream, error) ||
        !source->screen_->start(stream.pipeWireFd, stream.nodeId, error) ||
        !source->screen_->waitForPicture(kFirstPictureTimeoutMs, error))
        return nullptr;
    std::shared_ptr<const ScreenPicture> first = source->screen_->latest();
    source->width_ = first->width;
    source->height_ = first->height;
    source->pixelFormat_ = source->screen_->pixelFormat();
    if (!source->listen(error)) return nullptr;
    source->thread_ = std::thread([raw = source.get()] { raw->serve(); });
    return source;
}

bool WaylandScreenSource::offeredToken() const { return session_->offeredToken(); }

// A socket in a folder only this user can enter, in the runtime folder where there is one.
bool WaylandScreenSource::listen(std::string* error) {
    std::string base = RuntimeDir();
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/quillcast-screen-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a folder for the screen's socket in " + base;
        return false;
    }
    folder_ = pattern;
    const std::string path = folder_ + "/screen";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *error = "the screen socket's path is too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listenFd_, 1) < 0) {
        *error = std::string("cannot serve the screen on a local socket: ") + strerror(errno);
        return false;
    }
    socketPath_ = path;
    return true;
}

// Serving thread: one reader at a time, for as long as it stays connected.
void WaylandScreenSource::serve() {
    SetCurrentThreadName("plat/screenfeed");
    while (!stopping_) {
        pollfd waits[] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (stopping_) return;
        if (!(waits[0].revents & POLLIN)) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        feed(client);
        close(client);
    }
}

// Sends the latest picture on every tick until the reader goes away or the source stops.
// A reader slower than the rate misses ticks rather than falling ever further behind.
void WaylandScreenSource::feed(int client) {
    const int64_t first = SteadyNowNs();
    int64_t tick = 0;
    for (;;) {
        std::shared_ptr<const ScreenPicture> picture = screen_->latest();
        if (!sendAll(client, picture->bytes.data(), picture->bytes.size())) return;
        const int64_t behind = SteadyNowNs() - first;
        ++tick;
        while (TickOffsetNs(tick) < behind - TickOffsetNs(1)) ++tick;
        if (!sleepUntil(first + TickOffsetNs(tick))) return;
    }
}

bool WaylandScreenSource::sendAll(int client, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t sent = send(client, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;  // the reader closed
        pollfd waits[] = {{client, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return false;
        if (stopping_ || (waits[0].revents & (POLLERR | POLLHUP))) return false;
    }
    return true;
}

// False when the source stops meanwhile.
bool WaylandScreenSource::sleepUntil(int64_t steadyNs) {
    for (;;) {
        if (stopping_) return false;
        const int64_t left = steadyNs - SteadyNowNs();
        if (left <= 0) return true;
        timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd wake{wakeFd_, POLLIN, 0};
        ppoll(&wake, 1, &timeout, nullptr);
    }
}
