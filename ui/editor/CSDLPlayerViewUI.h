#pragma once
// The preview picture: a native child window that SDL draws into (a YV12 streaming
// texture), with every frame scaled to fit the view on black bars and the project's logo
// laid over the scaled picture. Where SDL cannot draw into the window (no X11 window, as
// under Qt's offscreen platform), the same pictures are painted by Qt.
//
// Use (the editor's preview, the camera page):
//   view->setLogo(&caption);  // or nullptr: no logo
//   view->showFrame(frame);   // any thread; the frame is borrowed, any size and format
// Frames are converted on the calling thread; the last step, drawing, always happens on the
// UI thread, where SDL's window lives. A change of size or logo rebuilds the converters on
// a thread of the view's own ("ui/viewbuild"); the frame shown meanwhile is shown again once
// they are ready.
//
// Locks, in the order they may nest: generationLock_ -> captionLock_ or layoutLock_;
// frameLock_ -> filterLock_ -> renderLock_.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/FFmpegPtr.h"
#include "media/MediaParams.h"
#include "store/CaptionItem.h"

class CaptionFilter;
class VideoScaler;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class CSDLPlayerViewUI : public QWidget {
    Q_OBJECT
public:
    explicit CSDLPlayerViewUI(QWidget* parent = nullptr);
    // Waits for the rebuild thread; drawing posted to the UI thread is dropped.
    ~CSDLPlayerViewUI() override;

    // The logo laid over every picture (copied), or none. UI thread.
    void setLogo(const CaptionItem* caption);
    // Any thread: scales the frame to the view, lays the logo over it and draws it.
    void showFrame(AVFrame* frame);
    // Any thread: draws a frame of exactly the view's size, or scales it there first.
    void present(AVFrame* frame);

    // The picture format frames are made in for this view: its size rounded up to even
    // numbers, planar YUV 4:2:0.
    VideoParams viewFormat() const;
    // Whether SDL draws (false: Qt paints the pictures).
    bool usesSdl() const { return sdlWindow_ != nullptr; }
    // Called on the UI thread after each picture has been drawn, with its pts (tests and
    // benchmarks measure with it).
    void setDrawnHook(std::function<void(int64_t pts)> hook) { drawnHook_ = std::move(hook); }
    // The last picture drawn, as an image (tests look at it). UI thread.
    QImage lastPicture() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    // UI thread.
    void initSdl();
    void recreateRenderer();
    void drawPending();
    void draw(const AVFrame& frame);
    // Any thread; starts the rebuild thread unless it runs. Caller holds filterLock_.
    void requestRebuildLocked();
    void requestRebuild();
    // Rebuild thread.
    void rebuild();
    bool buildOnce();

    // Size of the native window (UI thread writes, others read).
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};

    SDL_Window* sdlWindow_ = nullptr;  // UI thread only, like the two below
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    mutable QImage lastImage_;         // UI thread: the drawn frame as an image, made when asked
    FramePtr drawnFrame_;              // UI thread: the frame in the texture, drawn again on expose

    std::mutex generationLock_;  // protects generation_
    int generation_ = 0;         // bumped by every change of size or logo
    std::atomic<int> builtGeneration_{-1};
    std::mutex captionLock_;  // protects caption_
    std::optional<CaptionItem> caption_;
    std::mutex layoutLock_;   // protects the rectangle below
    QSize layoutSize_;
    std::mutex frameLock_;    // protects currentFrame_
    FramePtr currentFrame_;
    std::mutex filterLock_;   // protects viewScaler_, viewCaption_, overlayClock_, rebuilding_, rebuildThread_
    std::unique_ptr<VideoScaler> viewScaler_;
    std::unique_ptr<CaptionFilter> viewCaption_;
    int64_t overlayClock_ = 0;  // timestamps of the pictures fed to viewCaption_
    bool rebuilding_ = false;
    std::thread rebuildThread_;
    std::mutex renderLock_;   // protects pendingFrame_ and drawPosted_
    FramePtr pendingFrame_;   // the next frame for the UI thread to draw
    bool drawPosted_ = false;
    std::atomic<bool> destroying_{false};
    const int viewNumber_;    // names this view's scaled logo file
    std::function<void(int64_t)> drawnHook_;
};
