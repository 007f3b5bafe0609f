/*
 * Shows decoded video frames in a native child widget, drawn through SDL on the xcb platform and
 * through QPainter otherwise. showFrame keeps a clone of the latest frame and converts it to
 * YUV420P at the widget's even-rounded size, through a scaler and an optional logo overlay.
 * present then queues one drawPending on the UI thread. Size and logo changes bump generation_ and
 * start a rebuild thread, which builds new converters for the current frame and shows it again,
 * looping until the converters match the newest generation. Separate mutexes guard the frame, the
 * converters, the logo, the layout size and the render state.
 */
#include "ui/editor/CSDLPlayerViewUI.h"

#include <SDL.h>

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>

extern "C" {
#include <libswscale/swscale.h>
}

#include "app/Folders.h"
#include "editor/ImageSize.h"
#include "media/CaptionFilter.h"
#include "media/ConverterTool.h"
#include "media/FrameHelpers.h"
#include "media/MediaHelpers.h"
#include "media/VideoScaler.h"
#include "platform/ThreadName.h"

namespace {

// Adds 1 to odd values, e.g. 641 becomes 642, so YUV420P's half-size chroma planes cover whole
// pixels.
int RoundUpEven(int value) { return value + (value & 1); }

// Gives each view its own number from 1, used to name its scaled logo file.
std::atomic<int> nextViewNumber{0};

// SDL's video part is started once for the process, for the first view that draws with it.
bool StartSdlVideo() {
    // The static's initializer runs once, even under concurrent first calls, and its result is
    // kept, so a failed start is not retried. The hints are set before the subsystem starts.
    static const bool started = [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return started;
}

// A filtered copy of frame, or null when the filter refuses it.
FramePtr Filter(FFmpegFilter& filter, AVFrame* frame) {
    if (!filter.pushFrame(frame)) return nullptr;
    FramePtr out(av_frame_alloc());
    if (!filter.pullFrame(out.get())) return nullptr;
    // The output carries the input's pts, so callers see the source time whatever the filter set.
    out->pts = frame->pts;
    return out;
}

QImage ToImage(const AVFrame& frame) {
    // The scaler writes whole vectors: convert into a frame with the framework's padding, then copy.
    FramePtr rgb(av_frame_alloc());
    rgb->format = AV_PIX_FMT_BGRA;
    rgb->width = frame.width;
    rgb->height = frame.height;
    if (av_frame_get_buffer(rgb.get(), 0) < 0) return {};
    SwsContext* context = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                         frame.width, frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    if (!context) return {};
    sws_scale(context, frame.data, frame.linesize, 0, frame.height, rgb->data, rgb->linesize);
    sws_freeContext(context);
    // copy() detaches the image from rgb's buffer, which is freed when rgb goes out of scope. A
    // failed allocation or context gives a null image.
    return QImage(rgb->data[0], frame.width, frame.height, rgb->linesize[0], QImage::Format_RGB32).copy();
}

}  // namespace

CSDLPlayerViewUI::CSDLPlayerViewUI(QWidget* parent) : QWidget(parent), viewNumber_(++nextViewNumber) {
    // The native window supplies the winId that SDL draws into; the opaque flags keep Qt from
    // filling the background over SDL's output.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

CSDLPlayerViewUI::~CSDLPlayerViewUI() {
    // destroying_ stops the rebuild loop and blocks new rebuild threads. The thread is taken out
    // under filterLock_ but joined outside it, since rebuild locks filterLock_ before it ends.
    destroying_ = true;
    std::thread rebuild;
    {
        std::lock_guard lock(filterLock_);
        rebuild.swap(rebuildThread_);
    }
    if (rebuild.joinable()) rebuild.join();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);  // a foreign window: SDL leaves the X window alone
}

QPaintEngine* CSDLPlayerViewUI::paintEngine() const {
    // With an SDL window, a null paint engine keeps Qt from painting over it.
    return sdlWindow_ ? nullptr : QWidget::paintEngine();
}

void CSDLPlayerViewUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // SDL is set up at the first show, when the native window exists.
    if (!sdlWindow_) initSdl();
}

void CSDLPlayerViewUI::initSdl() {
    // Off xcb, or when SDL fails, sdlWindow_ stays null and paintEvent draws with QPainter.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !StartSdlVideo()) return;
    sdlWindow_ = SDL_CreateWindowFrom(reinterpret_cast<void*>(winId()));
    if (!sdlWindow_) return;
    setAttribute(Qt::WA_PaintOnScreen);
    std::lock_guard lock(renderLock_);
    recreateRenderer();
}

void CSDLPlayerViewUI::recreateRenderer() {
    if (!sdlWindow_) return;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    // SDL learns a foreign window's size only from events it is never given: tell it, and
    // make a renderer whose output matches.
    const VideoParams format = viewFormat();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_SetWindowSize(sdlWindow_, std::max(1, width_.load()), std::max(1, height_.load()));
    renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return;
    // Both callers hold renderLock_. There is no texture while the view has no size, and draw then
    // does nothing.
    if (format.width > 0 && format.height > 0)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_YV12, SDL_TEXTUREACCESS_STREAMING,
                                     format.width, format.height);
}

VideoParams CSDLPlayerViewUI::viewFormat() const {
    // For example, 641 by 361 becomes 642 by 362 in YUV420P.
    return {RoundUpEven(width_), RoundUpEven(height_), AV_PIX_FMT_YUV420P};
}

void CSDLPlayerViewUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    {
        // The locks are taken in the same order as in buildOnce. A rebuild already running then
        // sees the new generation and makes another pass.
        std::lock_guard lock(generationLock_);
        ++generation_;
        std::lock_guard layout(layoutLock_);
        layoutSize_ = event->size();
    }
    width_ = event->size().width();
    height_ = event->size().height();
    {
        std::lock_guard lock(renderLock_);
        recreateRenderer();
    }
    requestRebuild();
}

void CSDLPlayerViewUI::setLogo(const CaptionItem* caption) {
    {
        std::lock_guard lock(generationLock_);
        std::lock_guard captionLock(captionLock_);
        // The caption is copied; null removes the logo.
        if (caption) caption_ = *caption;
        else caption_.reset();
        ++generation_;
    }
    requestRebuild();
}

void CSDLPlayerViewUI::showFrame(AVFrame* frame) {
    if (!frame || destroying_) return;
    {
        std::lock_guard lock(frameLock_);
        // The clone is kept first, so that a rebuild can build for this frame and show it again.
        currentFrame_.reset(av_frame_clone(frame));
    }
    FramePtr shown;
    {
        std::lock_guard lock(filterLock_);
        const VideoParams target = viewFormat();
        // Converters built for another input or view size cannot be used for this frame.
        if (!viewScaler_ || viewScaler_->input().width != frame->width ||
            viewScaler_->input().height != frame->height ||
            viewScaler_->input().pixelFormat != frame->format || viewScaler_->output().width != target.width ||
            viewScaler_->output().height != target.height) {
            requestRebuildLocked();  // the frame is shown again once the converters are ready
            return;
        }
        shown = Filter(*viewScaler_, frame);
        if (shown && viewCaption_) {
            // The overlay pairs pictures by time: give it a steady clock of its own, since
            // still frames jump back and forth and may come without any time.
            const int64_t pts = shown->pts;
            shown->pts = ++overlayClock_;
            shown = Filter(*viewCaption_, shown.get());
            // The source time is restored after the overlay.
            if (shown) shown->pts = pts;
        }
    }
    if (shown) present(shown.get());
}

void CSDLPlayerViewUI::present(AVFrame* frame) {
    const VideoParams target = viewFormat();
    if (target.width <= 0 || target.height <= 0) return;
    FramePtr copy;
    // A frame that does not match the view, e.g. after a resize since the converters were built,
    // is scaled again here.
    if (frame->width == target.width && frame->height == target.height && frame->format == target.pixelFormat) {
        copy.reset(av_frame_clone(frame));
    } else {
        VideoScaler scaler({frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)}, target);
        copy = Filter(scaler, frame);
    }
    if (!copy) return;
    std::lock_guard lock(renderLock_);
    pendingFrame_ = std::move(copy);
    // Only the newest pending frame is kept, and at most one drawPending is queued at a time.
    if (drawPosted_) return;  // the draw already on its way takes the newest frame
    drawPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { drawPending(); }, Qt::QueuedConnection);
}

// UI thread.
void CSDLPlayerViewUI::drawPending() {
    FramePtr frame;
    {
        std::lock_guard lock(renderLock_);
        // drawPosted_ is cleared under the lock, so the next present queues a new draw.
        frame = std::move(pendingFrame_);
        drawPosted_ = false;
    }
    if (!frame) return;
    draw(*frame);
    const int64_t pts = frame->pts;
    // The drawn frame is kept for repaints; clearing lastImage_ makes lastPicture convert it
    // again.
    drawnFrame_ = std::move(frame);
    lastImage_ = QImage();
    if (drawnHook_) drawnHook_(pts);
}

// UI thread.
void CSDLPlayerViewUI::draw(const AVFrame& frame) {
    if (!texture_ || !renderer_) {
        if (!sdlWindow_) update();  // Qt paints it
        return;
    }
    int textureWidth = 0, textureHeight = 0;
    SDL_QueryTexture(texture_, nullptr, nullptr, &textureWidth, &textureHeight);
    // A frame of another size than the texture, such as one scaled before a resize, is skipped.
    if (textureWidth != frame.width || textureHeight != frame.height) return;
    SDL_UpdateYUVTexture(texture_, nullptr, frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                         frame.data[2], frame.linesize[2]);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void CSDLPlayerViewUI::paintEvent(QPaintEvent*) {
    // With SDL, a repaint redraws the last frame, or clears to black before the first one.
    if (sdlWindow_) {
        if (drawnFrame_) {
            draw(*drawnFrame_);
        } else if (renderer_) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderPresent(renderer_);
        }
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage image = lastPicture();
    if (!image.isNull()) painter.drawImage(QPoint(0, 0), image);
}

QImage CSDLPlayerViewUI::lastPicture() const {
    // The picture is converted on first request and cached until the next frame is drawn.
    if (lastImage_.isNull() && drawnFrame_) lastImage_ = ToImage(*drawnFrame_);
    return lastImage_;
}

void CSDLPlayerViewUI::requestRebuild() {
    std::lock_guard lock(filterLock_);
    requestRebuildLocked();
}

// The caller holds filterLock_. rebuilding_ keeps the rebuild threads to one at a time. A finished
// but joinable thread must be joined before it is replaced, because assigning to a joinable
// std::thread calls std::terminate.
void CSDLPlayerViewUI::requestRebuildLocked() {
    if (rebuilding_ || destroying_) return;
    rebuilding_ = true;
    if (rebuildThread_.joinable()) rebuildThread_.join();  // it has left its loop already
    rebuildThread_ = std::thread([this] { rebuild(); });
}

// Rebuild thread.
void CSDLPlayerViewUI::rebuild() {
    SetCurrentThreadName("ui/viewbuild");
    // Loops until a finished pass saw no newer generation; with no frame yet, it polls every 20
    // ms.
    for (;;) {
        if (destroying_) break;
        bool done = buildOnce();
        if (done) {
            std::lock_guard lock(generationLock_);
            if (builtGeneration_ == generation_) break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no frame yet
        }
    }
    std::lock_guard lock(filterLock_);
    rebuilding_ = false;
}

// Rebuild thread: one pass; false when there is no frame to build for yet.
bool CSDLPlayerViewUI::buildOnce() {
    // The generation is read before building, so a change during the pass leaves builtGeneration_
    // behind and rebuild makes another pass.
    int generation;
    QSize size;
    {
        std::lock_guard lock(generationLock_);
        generation = generation_;
        std::lock_guard layout(layoutLock_);
        size = layoutSize_;
    }
    // An empty view counts as built, with no converters.
    if (size.isEmpty()) {
        builtGeneration_ = generation;
        return true;
    }
    VideoParams input;
    {
        std::lock_guard lock(frameLock_);
        if (!currentFrame_ || currentFrame_->width <= 0) return false;
        input = {currentFrame_->width, currentFrame_->height, static_cast<AVPixelFormat>(currentFrame_->format)};
    }
    const VideoParams target{RoundUpEven(size.width()), RoundUpEven(size.height()), AV_PIX_FMT_YUV420P};
    auto scaler = std::make_unique<VideoScaler>(input, target);
    std::unique_ptr<CaptionFilter> caption;
    std::optional<CaptionItem> logo;
    {
        std::lock_guard lock(captionLock_);
        logo = caption_;
    }
    // The logo is fitted inside the scaled picture, written at that size to the cache, and
    // overlaid offset by the scaler's padding. A failed step leaves the view without a logo.
    if (logo && !logo->Path.empty() && scaler->ready()) {
        int logoWidth = 0, logoHeight = 0;  // an unreadable logo counts as 0 by 0
        ReadImageSize(logo->Path, &logoWidth, &logoHeight);
        const OverlayRect rect =
            FitOverlayRect(logo->Position, logo->LeftRightPadding, logo->TopBottomPadding, logo->WidthRadio,
                           scaler->scaledWidth(), scaler->scaledHeight(), logoWidth, logoHeight);
        // Each view scales into a file of its own: two views may rebuild at the same time.
        const std::string fileName = "fitCaption-view" + std::to_string(viewNumber_) + ".png";
        if (rect.width() > 0 && rect.height() > 0 &&
            RunConverterTool(ScaledLogoArguments(logo->Path, rect.width(), rect.height(), fileName))) {
            caption = std::make_unique<CaptionFilter>(target, GetCacheDir() + "/" + fileName,
                                                      scaler->padX() + rect.left, scaler->padY() + rect.top);
            if (!caption->ready()) caption.reset();
        }
    }
    {
        // The new converters are installed together, and the overlay clock restarts with them.
        std::lock_guard lock(filterLock_);
        viewScaler_ = std::move(scaler);
        viewCaption_ = std::move(caption);
        overlayClock_ = 0;
        builtGeneration_ = generation;
    }
    FramePtr again;
    {
        std::lock_guard lock(frameLock_);
        if (currentFrame_) again.reset(av_frame_clone(currentFrame_.get()));
    }
    // The current frame is shown through the new converters, so the view updates without waiting
    // for the next frame.
    if (again && !destroying_) showFrame(again.get());
    return true;
}
