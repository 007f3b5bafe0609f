#include "platform/WaylandScreenSource.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include "platform/PipeWireScreen.h"
#include "platform/RecordingClock.h"
#include "platform/ScreenCastPortal.h"
#include "platform/SystemPaths.h"
#include "platform/ThreadName.h"

namespace {

constexpr int kIoBufferSize = 1 << 18;
constexpr AVRational kMillisecond = {1, 1000};
constexpr AVRational kTick = {WaylandScreenSource::kRateDenominator,
                              WaylandScreenSource::kRateNumerator};
// A reader held up for longer than this (a machine out of breath) gets the ticks it missed
// skipped instead of a burst of late pictures: the lag stays short, so stopping a
// recording does not cut off its last moments, which arrive after the stop.
constexpr int64_t kMaxCatchUpNs = 500000000;

// Where the NUT muxer's bytes go: a connected reader.
struct Client {
    WaylandScreenSource* source;
    int fd;
};

struct MuxerDeleter {
    void operator()(AVFormatContext* muxer) const {
        if (muxer->pb) {
            av_freep(&muxer->pb->buffer);
            avio_context_free(&muxer->pb);
        }
        avformat_free_context(muxer);
    }
};
using MuxerPtr = std::unique_ptr<AVFormatContext, MuxerDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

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

// A NUT muxer of raw pictures of the size and format of `picture`, writing through `write`.
MuxerPtr OpenMuxer(const ScreenPicture& picture, Client* client,
                   int (*write)(void*, uint8_t*, int)) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", nullptr) < 0) return nullptr;
    MuxerPtr muxer(raw);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    muxer->pb = buffer
                    ? avio_alloc_context(buffer, kIoBufferSize, 1, client, nullptr, write, nullptr)
                    : nullptr;
    if (!muxer->pb) {
        av_free(buffer);
        return nullptr;
    }
    muxer->pb->direct = 1;  // whole pictures go to the socket without a copy in between
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
    if (!stream) return nullptr;
    stream->time_base = kTick;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    stream->codecpar->width = picture.width;
    stream->codecpar->height = picture.height;
    const AVPixelFormat format = av_get_pix_fmt(picture.pixelFormat);
    stream->codecpar->format = format;
    // The raw video decoder tells packed formats apart by their tag and bits per pixel.
    stream->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(format);
    stream->codecpar->bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(format));
    if (avformat_write_header(muxer.get(), nullptr) < 0) return nullptr;
    avio_flush(muxer->pb);
    return muxer;
}

}  // namespace

WaylandScreenSource::WaylandScreenSource()
    : session_(std::make_unique<ScreenCastSession>()),
      screen_(std::make_unique<PipeWireScreen>()) {}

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
    source->firstPictureBytes_ = static_cast<int64_t>(source->screen_->latest()->bytes.size());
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


// Sends the latest picture on every tick, stamped with the tick's time on the recording
// clock, until the reader goes away, the source stops, the desktop ends the cast or the
// screen changes size (the reader then sees the input end). A reader that was held up gets
// the ticks it missed at once, so the recording has every picture.
void WaylandScreenSource::feed(int client) {
    Client target{this, client};
    const std::shared_ptr<const ScreenPicture> first = screen_->latest();
    if (screen_->failed()) return;
    MuxerPtr muxer = OpenMuxer(*first, &target, WriteToClient);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!muxer || !packet) return;
    const AVRational streamTime = muxer->streams[0]->time_base;
    const int64_t firstNs = SteadyNowNs();
    const int64_t firstTick =
        av_rescale_q_rnd(RecordingClockMs(), kMillisecond, kTick, AV_ROUND_DOWN);
    for (int64_t tick = 0;; ++tick) {
        const int64_t behindNs = SteadyNowNs() - firstNs - TickOffsetNs(tick);
        if (behindNs > kMaxCatchUpNs) tick += behindNs / TickOffsetNs(1);
        if (!sleepUntil(firstNs + TickOffsetNs(tick)) || screen_->failed()) return;
        std::shared_ptr<const ScreenPicture> picture = screen_->latest();
        if (picture->width != first->width || picture->height != first->height ||
            std::strcmp(picture->pixelFormat, first->pixelFormat) != 0)
            return;
        packet->data = const_cast<uint8_t*>(picture->bytes.data());  // only read
        packet->size = static_cast<int>(picture->bytes.size());
        packet->pts = av_rescale_q(firstTick + tick, kTick, streamTime);
        packet->dts = packet->pts;
        packet->flags = AV_PKT_FLAG_KEY;
        if (av_write_frame(muxer.get(), packet.get()) < 0) return;
        avio_flush(muxer->pb);
        if (muxer->pb->error < 0) return;
    }
}

int WaylandScreenSource::WriteToClient(void* opaque, uint8_t* data, int size) {
    auto* client = static_cast<Client*>(opaque);
    return client->source->sendAll(client->fd, data, static_cast<size_t>(size)) ? size
                                                                                : AVERROR(EPIPE);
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
        timespec timeout{static_cast<time_t>(left / 1000000000),
                         static_cast<long>(left % 1000000000)};
        pollfd wake{wakeFd_, POLLIN, 0};
        ppoll(&wake, 1, &timeout, nullptr);
    }
}
