#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
/// drawing changed; a frame in which no layer would change a pixel is slept through. With nothing
/// animating where anybody can see it, there is no timer and nothing is posted; a change of the
/// windows is looked at once, on a later turn of the run loop. Main thread only; one per window
/// server.
class Compositor {
public:
    explicit Compositor(WindowServer& server);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    /// Windows came, went, moved, were covered or drew again: looked at on a later turn.
    void setNeedsComposite();
    /// The desktop or the menu bar changed: the next frame composites every display whole.
    void setNeedsFullComposite();

    /// Frames are being composited at the refresh rate.
    bool isAnimating() const { return frameTimer.isValid(); }
    /// Seconds between frames while animating.
    double frameInterval() const { return interval; }
    /// Frames looked at since the compositor was made (frames in which nothing would change are
    /// slept through).
    std::uint64_t frameCount() const { return frames; }
    /// What the last frame composited on a display, in its points (origin top-left, y downwards, on
    /// whole pixels); empty when it composited nothing there.
    Rect lastDamage(macsim::DisplayID display) const;
    /// The display's frame as the last frame left it; invalid before the first.
    Image frame(macsim::DisplayID display) const;
    /// The display composited whole, now, into a new image (the owner's screenshot); invalid for an
    /// unknown display.
    Image composeDisplay(macsim::DisplayID display);

private:
    struct LayerTrack;
    struct WindowTrack;
    struct DisplayFrame;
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

    /// Composites the part of a display inside `damage` (its points, top-left origin) with `cr`,
    /// whose user space is the display's points.
    void draw(cairo_t* cr, const Place& place, const Rect& damage, double now);
    void drawWindow(cairo_t* cr, const Place& place, Window& window, bool replace, double now);
    void drawShadow(cairo_t* cr, const Place& place, Window& window, WindowTrack* track);
    void drawWallpaper(cairo_t* cr, const Place& place);
    void drawMenuBar(cairo_t* cr, const Place& place);

    WindowServer& server;
    dispatch::Timer frameTimer;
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
