#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Dispatch/Timer.hpp"
#include "MacSim/SimDisplays.hpp"
#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/CairoHandles.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace viewkit {

class WindowServer;

/// The render server: puts the windows, their shadows and their content's layers together with the
/// desktop and the menu bar into each display's frame. While a layer animates on a window that can
/// be seen, it composites frames at the display's refresh rate on the main run loop, and only the
/// rectangle that changed: where the animated layers were and are now, and the windows whose
/// drawing changed; a frame in which no layer would change a pixel is slept through. Nobody looks at
/// the frames, so the display's pixels are not kept: each frame composites its damage into a band a
/// few hundred rows high, and only what the next frames need again (the part of the desktop picture
/// under the damage, the windows' shadows) stays while they go on. With nothing animating where
/// anybody can see it, there is no timer, nothing is posted and nothing is kept; a change of the
/// windows is looked at once, on a later turn of the run loop. Main thread only; one per window
/// server.
class Compositor {
public:
    /// Device pixel rows composited at once: what a frame keeps is this high at most.
    static constexpr int bandRows = 256;
    /// Separate parts of the desktop picture kept for the frames (an opaque window's four corners and
    /// the device pixel along each edge, a translucent window's frame).
    static constexpr std::size_t maximumWallpaperPieces = 16;
    /// Seconds a part of the desktop picture stays kept after the last frame that drew from it.
    static constexpr double wallpaperKeptFor = 1;
    /// Separate rectangles of damage a frame composites on a display; more become the box around them.
    static constexpr std::size_t maximumDamageRects = 8;
    /// Pixels to the standard deviation of a blurred backdrop's Gaussian at which the backdrop is drawn
    /// and blurred (never more than the display's).
    static constexpr double backdropPixelsPerDeviation = 6;

    explicit Compositor(WindowServer& server);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    /// Windows came, went, moved, were covered or drew again: looked at on a later turn.
    void setNeedsComposite();

    /// Frames are being composited at the refresh rate.
    bool isAnimating() const { return running; }
    /// Called when the frames stop: nothing animates where anybody can see it any more, and what was
    /// kept for them has gone. It must not change the windows.
    std::function<void()> onFramesStopped;
    /// Seconds between frames while animating.
    double frameInterval() const { return interval; }
    /// Frames looked at since the compositor was made (frames in which nothing would change are
    /// slept through).
    std::uint64_t frameCount() const { return frames; }
    /// Around what the last frame composited on a display, in its points (origin top-left, y
    /// downwards, on whole pixels); empty when it composited nothing there.
    Rect lastDamage(macsim::DisplayID display) const;
    /// A copy of the last band the last frame composited on a display: of damage in one rectangle no
    /// taller than a band, the pixels of `lastDamage`; invalid when it composited nothing there.
    Image frame(macsim::DisplayID display) const;
    /// Bytes of pixels kept from one frame to the next: the bands, the part of the desktop picture
    /// under the damage and the windows' shadows; none while nothing animates.
    std::size_t retainedBytes() const;
    /// The display composited whole, now, into a new image (the owner's screenshot); invalid for an
    /// unknown display.
    Image composeDisplay(macsim::DisplayID display);
    /// What the display that holds most of the window shows under its frame without it and the windows
    /// in front of it (the windows behind, the menu bar, the desktop picture), blurred by a Gaussian
    /// whose standard deviation is half of `radius` points: the backdrop of a window's material. Its
    /// top-left corner is the frame's, it covers the frame in whole pixels at `backdropPixelsPerDeviation`
    /// (or the display's scale, if less), and it is drawn afresh and not kept; invalid for a window on
    /// no display.
    Image blurredBackdrop(const Window& window, double radius);

private:
    struct LayerTrack;
    struct WindowTrack;
    struct DisplayFrame;
    struct WallpaperPiece;
    struct Wallpaper;
    /// A display as the windows' screens place it.
    struct Place {
        macsim::DisplayID id = 0;
        /// The screen's frame, in screen coordinates (y upwards).
        Rect area;
        double scale = 1;
        double refreshRate = 60;
        double menuBarHeight = 0;
        bool main = false;
    };

    void check();
    void tick();
    /// The refresh rate of the fastest display showing a window that can be seen and has a layer
    /// that animates at `now`; none when there is no such window.
    std::optional<double> animatingRefreshRate(double now) const;
    void start(double refreshRate);
    void stop();
    /// The tick of a frame: the frames are `interval` apart from `gridStart`.
    void schedule(std::uint64_t frame);
    /// Whether some tracked layer would change a pixel at `time`.
    bool changesAt(double time);
    std::vector<Place> places() const;
    std::optional<Place> placeOf(macsim::DisplayID display) const;

    /// Brings the window tracks up to date and adds what changed to the frames' damage.
    void collectDamage(double now);
    void addDamage(const Rect& screenRect);
    WindowTrack* findTrack(const Window& window);
    void retrack(WindowTrack& track, Window& window, const WindowPicture& picture, double now);
    void updateLayers(WindowTrack& track, Window& window, const WindowPicture& picture, double now,
                      bool damage);
    /// Where and how strongly each tracked layer shows at `time`; true when a layer's contents are new
    /// (looking ahead, they are left for the frame to take).
    bool measureLayers(WindowTrack& track, Window& window, const WindowPicture& picture, double time,
                       bool ahead);
    static bool changesVisibly(const LayerTrack& layer, double scale);

    /// Composites a frame's damage (the display's points, on whole pixels) band by band.
    void composite(DisplayFrame& buffer, const Rect& local, double now);
    /// Composites the part of a display inside `damage` (its points, top-left origin) with `cr`,
    /// whose user space is the display's points: for a frame, a band of its damage `frameDamage`,
    /// keeping what the next frames need, else (a screenshot) keeping nothing. Only the first
    /// `windowCount` windows from the back are drawn.
    void draw(cairo_t* cr, const Place& place, const Rect& damage, double now,
              std::optional<Rect> frameDamage, std::size_t windowCount = SIZE_MAX);
    void drawWindow(cairo_t* cr, const Place& place, Window& window, bool replace, double now,
                    bool withShadow);
    void drawShadow(cairo_t* cr, const Place& place, Window& window, WindowTrack* track);
    /// The bands of a shadow's picture around `inner` (its pixels), with their boxes in its points, and
    /// with `fillInner` a picture of one pixel of the colour at `inner`'s corner, to go over `inner`;
    /// the whole picture when `inner` is empty or not inside it.
    static std::vector<std::pair<Rect, Image>> piecesAround(const Image& shadow, const Rect& inner,
                                                            bool fillInner);
    /// The largest rectangle of one colour about the middle of a picture, in its pixels; empty when
    /// there is none.
    static Rect uniformInside(const Image& shadow);
    /// The desktop picture in `band`: for a frame, where no opaque window hides it in its damage
    /// `frameDamage`, from the parts kept under the windows that stay where they are, drawn afresh
    /// elsewhere; else (a screenshot) drawn afresh and not kept.
    void drawWallpaper(cairo_t* cr, const Place& place, const Rect& band, std::optional<Rect> frameDamage,
                       double now);
    /// The kept part of the desktop picture that holds `needed`, made when there is none.
    const WallpaperPiece* wallpaperPiece(const Place& place, const Rect& needed, double now);
    void drawMenuBar(cairo_t* cr, const Place& place);

    WindowServer& server;
    dispatch::Timer frameTimer;
    bool timerMade = false;
    bool running = false;
    double interval = 0;
    double gridStart = 0;
    std::uint64_t frameIndex = 0;
    bool checkPosted = false;
    std::uint64_t frames = 0;
    std::vector<std::unique_ptr<WindowTrack>> tracks;
    std::vector<std::unique_ptr<DisplayFrame>> frameBuffers;
    std::unique_ptr<Wallpaper> wallpaper;
    /// Lets work posted to the run loop know whether the compositor still exists.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace viewkit
