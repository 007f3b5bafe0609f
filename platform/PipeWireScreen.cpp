/*
 * Receives the screen as a PipeWire video stream from a node reached through a descriptor passed
 * in, and keeps the newest frame as a shared picture. start() builds a thread loop, context, core
 * and stream and offers a choice of packed 32-bit RGB formats; PipeWire's thread then reports the
 * agreed format, buffers and state changes through the callbacks. Each usable buffer is copied row
 * by row into a ScreenPicture and swapped into latest_ under mutex_, which wakes waitForPicture;
 * the first error or disconnect is kept in failure_. stop() tears down in reverse order and also
 * runs from the destructor.
 */
#include "platform/PipeWireScreen.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <chrono>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kThreadName = "plat/pipewire";

// The packed 32-bit formats we take, by PipeWire's and the media framework's names.
struct FormatName {
    spa_video_format format;
    const char* name;
};
// A format offered by BuildFormatParam but missing here leaves formatName_ null, and pictureReady
// then drops every frame.
constexpr FormatName kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, "bgr0"}, {SPA_VIDEO_FORMAT_BGRA, "bgra"},
    {SPA_VIDEO_FORMAT_RGBx, "rgb0"}, {SPA_VIDEO_FORMAT_RGBA, "rgba"},
    {SPA_VIDEO_FORMAT_xRGB, "0rgb"}, {SPA_VIDEO_FORMAT_ARGB, "argb"},
    {SPA_VIDEO_FORMAT_xBGR, "0bgr"}, {SPA_VIDEO_FORMAT_ABGR, "abgr"},
};
// Each listed format packs one pixel into four bytes, so a row holds width × 4 bytes.
constexpr int kBytesPerPixel = 4;

const char* FrameworkName(uint32_t format) {
    for (const FormatName& known : kFormats)
        if (known.format == format) return known.name;
    return nullptr;
}

// pw_init runs once per process, on the first start(), through the static local's one-time
// initialisation.
void InitOnce() {
    static const bool done = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// Only the new state is examined; error and unconnected both end capture, with a fallback text
// when PipeWire gives no error string.
void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR)
        static_cast<PipeWireScreen*>(data)->streamFailed(error ? error : "stream error");
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        static_cast<PipeWireScreen*>(data)->streamFailed("the desktop ended the cast");
}

// Only a Format param is acted on; other ids and a null param leave the current format fields as
// they are.
void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    if (param && id == SPA_PARAM_Format) static_cast<PipeWireScreen*>(data)->formatChanged(param);
}

void OnProcess(void* data) { static_cast<PipeWireScreen*>(data)->pictureReady(); }

// Callbacks left zero are not called; the version tells PipeWire which fields the struct has.
pw_stream_events MakeStreamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.process = OnProcess;
    return events;
}
// Built once at static initialisation, so the events table outlives every stream that points at
// it.
const pw_stream_events kStreamEvents = MakeStreamEvents();

// The formats we ask for: any packed 32-bit RGB, any size, any rate.
const spa_pod* BuildFormatParam(spa_pod_builder* builder) {
    // The size and rate here are only preferred values: the ranges let the producer pick any size
    // from 1×1 to 16384×16384 and any rate up to 1000 per second.
    spa_rectangle size = SPA_RECTANGLE(1920, 1080);
    spa_rectangle minSize = SPA_RECTANGLE(1, 1);
    spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(60, 1);
    spa_fraction minRate = SPA_FRACTION(0, 1);
    spa_fraction maxRate = SPA_FRACTION(1000, 1);
    // In an enum choice the first value is the default and the count includes it, hence 9: BGRx as
    // the default, then the eight formats of kFormats.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
}

// Buffers in memory we can map (no DMA-BUF: that needs a GPU to read back).
const spa_pod* BuildBuffersParam(spa_pod_builder* builder) {
    // 2 to 16 buffers, 8 preferred, each one block in memfd or plain memory, so that the data can
    // be mapped into this process.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(8, 2, 16),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
}

}  // namespace

PipeWireScreen::PipeWireScreen() : listener_(std::make_unique<spa_hook>()) {}

PipeWireScreen::~PipeWireScreen() { stop(); }

bool PipeWireScreen::start(int pipeWireFd, uint32_t nodeId, std::string* error) {
    InitOnce();
    loop_ = pw_thread_loop_new(kThreadName, nullptr);
    context_ = loop_ ? pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0) : nullptr;
    // Before the connect, the descriptor is still this object's and is closed here; a loop or
    // context already created is freed later by stop().
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        close(pipeWireFd);
        *error = "cannot start PipeWire's thread";
        return false;
    }
    // The loop's thread already runs, so the core and stream are set up under its lock, which
    // keeps callbacks from running midway.
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect_fd(context_, pipeWireFd, nullptr, 0);  // owns the fd from here
    if (core_)
        stream_ = pw_stream_new(core_, "Quillcast screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    int result = -1;
    if (stream_) {
        // The hook is zeroed before add_listener links it into the stream.
        std::memset(listener_.get(), 0, sizeof(spa_hook));
        pw_stream_add_listener(stream_, listener_.get(), &kStreamEvents, this);
        uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {BuildFormatParam(&builder)};
        // AUTOCONNECT links to the given node; MAP_BUFFERS has PipeWire map the buffers, so
        // datas[0].data is a readable pointer in pictureReady.
        result = pw_stream_connect(stream_, PW_DIRECTION_INPUT, nodeId,
                                   static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                PW_STREAM_FLAG_MAP_BUFFERS),
                                   params, 1);
    }
    pw_thread_loop_unlock(loop_);
    // A failed connect leaves what was created for stop() to release; the message tells a missing
    // core from a stream that would not connect.
    if (result < 0) {
        *error = core_ ? "cannot connect to the screen's PipeWire stream"
                       : "cannot reach the PipeWire server the portal gave";
        return false;
    }
    return true;
}

void PipeWireScreen::stop() {
    // Returns at once when start never ran or stop already did; every pointer is reset, so a
    // second call does nothing.
    if (!loop_) return;
    // Stream and core go under the loop's lock; the thread is stopped before the context it ran on
    // is destroyed.
    pw_thread_loop_lock(loop_);
    if (stream_) pw_stream_destroy(stream_);  // disconnects first
    stream_ = nullptr;
    if (core_) pw_core_disconnect(core_);
    core_ = nullptr;
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
}

// A picture that arrived wins even when a failure followed it. The timeout text rounds down to
// whole seconds: 2500 ms reads as 2 s.
bool PipeWireScreen::waitForPicture(int timeoutMs, std::string* error) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [this] { return latest_ || !failure_.empty(); });
    if (latest_) return true;
    *error = failure_.empty() ? "the screen sent no picture within " +
                                    std::to_string(timeoutMs / 1000) + " s"
                              : failure_;
    return false;
}

// The shared pointer keeps the picture alive for the caller after pictureReady publishes a newer
// one.
std::shared_ptr<const ScreenPicture> PipeWireScreen::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

bool PipeWireScreen::failed() const {
    std::lock_guard lock(mutex_);
    return !failure_.empty();
}

// PipeWire's thread.
void PipeWireScreen::formatChanged(const spa_pod* format) {
    uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(format, &info) < 0) {
        // A format that cannot be parsed, or is not raw video, nulls formatName_, and pictureReady
        // drops frames until a usable format arrives.
        formatName_ = nullptr;
        return;
    }
    formatWidth_ = static_cast<int>(info.size.width);
    formatHeight_ = static_cast<int>(info.size.height);
    // Null for a format outside kFormats, with the same effect.
    formatName_ = FrameworkName(info.format);
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {BuildBuffersParam(&builder)};
    // Buffers are asked for only now, once the frame size is known.
    pw_stream_update_params(stream_, params, 1);
}

// PipeWire's thread: copies the picture out of the buffer (which goes back at once) and
// publishes it.
void PipeWireScreen::pictureReady() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (!buffer) return;
    const spa_data& data = buffer->buffer->datas[0];
    const size_t rowBytes = static_cast<size_t>(formatWidth_) * kBytesPerPixel;
    // A stride of zero or less is taken as rows packed end to end; a larger stride means padding,
    // which the copy leaves out.
    const size_t stride =
        data.chunk->stride > 0 ? static_cast<size_t>(data.chunk->stride) : rowBytes;
    // The last row must end inside the buffer: offset + stride × (height − 1) + rowBytes ≤
    // maxsize; for 1920×1080 with stride 7680 and offset 0 that is 7680 × 1079 + 7680 = 8294400
    // bytes.
    const bool usable =
        formatName_ && data.data && formatWidth_ > 0 && formatHeight_ > 0 &&
        !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && stride >= rowBytes &&
        data.chunk->offset + stride * (formatHeight_ - 1) + rowBytes <= data.maxsize;
    if (usable) {
        // A use count above one means a caller of latest() still holds spare_, so a new picture is
        // allocated instead of overwriting one being read.
        if (!spare_ || spare_.use_count() > 1) spare_ = std::make_shared<ScreenPicture>();
        spare_->width = formatWidth_;
        spare_->height = formatHeight_;
        spare_->pixelFormat = formatName_;
        spare_->bytes.resize(rowBytes * formatHeight_);
        const auto* source = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
        for (int row = 0; row < formatHeight_; ++row)
            std::memcpy(spare_->bytes.data() + row * rowBytes, source + row * stride, rowBytes);
        {
            std::lock_guard lock(mutex_);
            // The swap hands the previous picture back as the next spare, so steady capture
            // without readers holding pictures reuses two pictures.
            latest_.swap(spare_);
        }
        changed_.notify_all();
    }
    // The buffer goes back to PipeWire whether or not it was usable, so it is not kept from the
    // producer.
    pw_stream_queue_buffer(stream_, buffer);
}

// PipeWire's thread.
void PipeWireScreen::streamFailed(const char* reason) {
    {
        std::lock_guard lock(mutex_);
        // Only the first reason is kept: an error followed by an unconnected state still reports
        // the error.
        if (failure_.empty()) failure_ = reason;
    }
    // Notified outside the lock, so that a woken waiter does not block on the mutex at once.
    changed_.notify_all();
}
