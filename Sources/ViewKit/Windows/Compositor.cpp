#include "ViewKit/Windows/Compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ViewKit/Graphics/GaussianBlur.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Windows/Desktop.hpp"
#include "ViewKit/Windows/LayerRenderer.hpp"
#include "ViewKit/Windows/RectParts.hpp"
#include "ViewKit/Windows/WindowChrome.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace viewkit {

namespace {

Rect rectOf(const macsim::SimRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

/// A rectangle of a window's own coordinates (origin top-left, y downwards) on screen (y upwards).
Rect windowToScreen(const Rect& windowFrame, const Rect& rect) {
    return {windowFrame.x + rect.x, windowFrame.maxY() - rect.maxY(), rect.width, rect.height};
}

bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

/// Whether a rectangle on screen lies where an opaque window paints everything (a device pixel in from
/// its edges, clear of its rounded corners), so that its shadow cannot show there.
bool insideOpaquely(const Window& window, const Rect& screenRect, double scale) {
    const auto inset = window.opaqueInset();
    if (!inset)
        return false;
    const Rect frame = window.frame().insetBy(1 / scale, 1 / scale);
    return containsRect(frame.insetBy(*inset, 0), screenRect) ||
           containsRect(frame.insetBy(0, *inset), screenRect);
}

/// Grown to whole device pixels.
Rect snapped(const Rect& rect, double scale) {
    if (rect.isEmpty())
        return {};
    double left = std::floor(rect.minX() * scale), top = std::floor(rect.minY() * scale);
    double right = std::ceil(rect.maxX() * scale), bottom = std::ceil(rect.maxY() * scale);
    return {left / scale, top / scale, (right - left) / scale, (bottom - top) / scale};
}

cairo_matrix_t cairoMatrix(const AffineTransform& t) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return matrix;
}

/// Points the image is drawn over (`box`, in user space) to its pixels.
void placePattern(cairo_pattern_t* pattern, const Image& image, const Rect& box) {
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, image.pixelWidth() / box.width, image.pixelHeight() / box.height);
    cairo_matrix_translate(&matrix, -box.x, -box.y);
    cairo_pattern_set_matrix(pattern, &matrix);
}

/// The strongest alpha of an image's pixels, 0…1.
double strongestAlpha(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data)
        return 1;
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t peak = 0;
    for (int y = 0; y < height && peak < 255; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x)
            peak = std::max(peak, row[x] >> 24);
    }
    return peak / 255.0;
}

/// Adds a rectangle to a few separate ones: those it overlaps join it as their union; past `most`,
/// all become one.
void addRect(std::vector<Rect>& rects, Rect added, std::size_t most) {
    for (bool joined = true; joined;) {
        joined = false;
        for (auto it = rects.begin(); it != rects.end(); ++it) {
            if (!it->intersection(added).isEmpty()) {
                added = added.united(*it);
                rects.erase(it);
                joined = true;
                break;
            }
        }
    }
    rects.push_back(added);
    if (rects.size() <= most)
        return;
    Rect all;
    for (const Rect& rect : rects)
        all = all.united(rect);
    rects.assign(1, all);
}

/// How far a window's shadow reaches beyond its frame.
double shadowMargin(const ShadowStyle& style) {
    double reach = std::max(style.radius, style.rimRadius) * 1.5;
    return std::ceil(reach + std::max(std::abs(style.offset.x), std::abs(style.offset.y)) + 2);
}

/// The window and its shadow, on screen.
Rect coveredRect(const Window& window) {
    Rect frame = window.frame();
    if (!window.hasShadow())
        return frame;
    double margin = shadowMargin(window.shadowStyle());
    return frame.insetBy(-margin, -margin);
}

} // namespace

struct Compositor::LayerTrack {
    const Layer* layer = nullptr;
    cairo_surface_t* surface = nullptr;
    CairoPattern pattern;
    /// The strongest alpha of the contents: how far an opacity change can move a pixel.
    double peakAlpha = 1;
    /// Where and how strongly it was drawn last, on screen; empty when it did not show.
    Rect drawn;
    double opacity = 0;
    /// Where and how strongly it shows now.
    Rect next;
    double nextOpacity = 0;
    bool surfaceChanged = false;
    bool dirty = false;
};

struct Compositor::WindowTrack {
    std::weak_ptr<Window> window;
    const Window* address = nullptr;
    std::uint64_t generation = 0;
    Rect frame;
    Rect covered;
    bool key = false;
    bool seen = false;
    /// It stayed where it was since the last frame: what changes in it next comes back to its frame.
    bool settled = false;
    std::vector<CairoPattern> pieces;
    std::vector<LayerTrack> layers;
    /// Device pixels per point of the displays it is on (the finest).
    double scale = 1;
    /// The shadow's pictures and where they go in its box (points): the whole shadow, or for a window
    /// that hides what lies under its inside, only the bands along its edges.
    std::vector<std::pair<Rect, Image>> shadow;
    Size shadowSize;
    double shadowScale = 0;
    ShadowStyle shadowStyle;
    bool shadowEdgesOnly = false;
};

struct Compositor::DisplayFrame {
    macsim::DisplayID id = 0;
    Place place;
    /// Where a frame is composited, a band of rows at a time: nothing of the display is kept from one
    /// frame to the next, since nobody looks at it (a screenshot composes the display afresh).
    Image band;
    CairoContext cr;
    /// On screen (y upwards): a few separate rectangles, so that damage far apart (a breathing orb, a
    /// label following the pointer) is not composited as the box around both.
    std::vector<Rect> damage;
    /// The rectangles being composited, the last frame's damage; kept for their room.
    std::vector<Rect> compositing;
    /// In the display's points: around all that the last frame composited.
    Rect last;
    /// The part of `last` the band holds now, in the display's points.
    Rect lastBand;
};

/// A part of the desktop picture the frames needed, in the display's points, on whole pixels.
struct Compositor::WallpaperPiece {
    Rect area;
    Image image;
    CairoPattern pattern;
    /// When a frame last drew from it, on the run loop's clock.
    double used = 0;
};

struct Compositor::Wallpaper {
    Size size;
    double scale = 0;
    Appearance appearance = Appearance::light;
    std::vector<WallpaperPiece> pieces;
};

Compositor::Compositor(WindowServer& server) : server(server) {}

Compositor::~Compositor() = default;

void Compositor::setNeedsComposite() {
    if (checkPosted)
        return;
    checkPosted = true;
    std::weak_ptr<int> alive = lifetime;
    server.runLoop().post([alive, this] {
        if (alive.lock())
            check();
    });
}

Rect Compositor::lastDamage(macsim::DisplayID display) const {
    for (const auto& buffer : frameBuffers) {
        if (buffer->id == display)
            return buffer->last;
    }
    return {};
}

Image Compositor::frame(macsim::DisplayID display) const {
    for (const auto& buffer : frameBuffers) {
        if (buffer->id != display || buffer->lastBand.isEmpty() || !buffer->band.isValid())
            continue;
        const Rect band = buffer->lastBand;
        const double scale = buffer->place.scale;
        Image copy = Image::make(band.size(), scale);
        if (!copy.isValid())
            return copy;
        CairoContext cr(cairo_create(copy.surface()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), buffer->band.surface(), 0, 0);
        cairo_paint(cr.get());
        cairo_surface_flush(copy.surface());
        return copy;
    }
    return {};
}

std::size_t Compositor::retainedBytes() const {
    auto bytes = [](const Image& image) {
        return image.isValid() ? std::size_t(cairo_image_surface_get_stride(image.surface())) *
                                     std::size_t(image.pixelHeight())
                               : 0;
    };
    std::size_t total = 0;
    if (wallpaper) {
        for (const auto& piece : wallpaper->pieces)
            total += bytes(piece.image);
    }
    for (const auto& buffer : frameBuffers)
        total += bytes(buffer->band);
    for (const auto& track : tracks) {
        for (const auto& piece : track->shadow)
            total += bytes(piece.second);
    }
    return total;
}

// Displays.

std::vector<Compositor::Place> Compositor::places() const {
    std::vector<Place> found;
    const auto& simDisplays = *server.displays();
    auto screens = simDisplays.screens();
    const auto& displayList = simDisplays.displays();
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const macsim::SimScreen& screen = screens[index];
        Place place;
        place.id =
            screen.display != 0 ? screen.display : (index < displayList.size() ? displayList[index].id : 0);
        place.area = rectOf(screen.frame);
        place.scale = screen.backingScale > 0 ? screen.backingScale : 1;
        place.menuBarHeight = std::max(0.0, screen.frame.maxY() - screen.visibleFrame.maxY());
        place.main = index == 0;
        for (const auto& display : displayList) {
            if (display.id == place.id && display.refreshRate > 0)
                place.refreshRate = display.refreshRate;
        }
        found.push_back(place);
    }
    return found;
}

std::optional<Compositor::Place> Compositor::placeOf(macsim::DisplayID display) const {
    for (const Place& place : places()) {
        if (place.id == display)
            return place;
    }
    return std::nullopt;
}

// Running.

std::optional<double> Compositor::animatingRefreshRate(double now) const {
    std::optional<double> rate;
    const auto list = places();
    for (const auto& window : server.ordered) {
        if (!window->occlusionVisible() || window->alphaValue() <= 0)
            continue;
        bool animating = false;
        for (const PlacedLayer& placed : window->layers()) {
            if (placed.layer && placed.opacity > 0 && placed.layer->isAnimating(now)) {
                animating = true;
                break;
            }
        }
        if (!animating)
            continue;
        for (const Place& place : list) {
            if (server.displays()->displayIsAsleep(place.id) ||
                place.area.intersection(window->frame()).isEmpty())
                continue;
            rate = std::max(rate.value_or(0), place.refreshRate);
        }
    }
    return rate;
}

void Compositor::check() {
    checkPosted = false;
    auto rate = animatingRefreshRate(server.runLoop().now());
    if (!rate) {
        stop();
        return;
    }
    const bool wasRunning = running;
    start(*rate);
    // Something changed: it shows on the next frame, whatever the animations would wait for.
    if (wasRunning && running) {
        const double next = std::floor((server.runLoop().now() - gridStart) / interval + 1e-9) + 1;
        if (frameTimer.fireTime().value_or(0) > gridStart + next * interval + 1e-9)
            schedule(static_cast<std::uint64_t>(next));
    }
}

void Compositor::start(double refreshRate) {
    double wanted = 1 / refreshRate;
    if (running && wanted == interval)
        return;
    running = true;
    interval = wanted;
    const auto list = places();
    std::erase_if(frameBuffers, [&](const auto& buffer) {
        return std::none_of(list.begin(), list.end(),
                            [&](const Place& place) { return place.id == buffer->id; });
    });
    for (const Place& place : list) {
        auto found = std::find_if(frameBuffers.begin(), frameBuffers.end(),
                                  [&](const auto& buffer) { return buffer->id == place.id; });
        if (found == frameBuffers.end()) {
            frameBuffers.push_back(std::make_unique<DisplayFrame>());
            found = std::prev(frameBuffers.end());
            (*found)->id = place.id;
        }
        DisplayFrame& buffer = **found;
        if (buffer.place.scale != place.scale) {
            buffer.cr.reset();
            buffer.band = {};
        }
        buffer.place = place;
    }
    if (!frameTimer.isValid() && !timerMade) {
        // One timer for all frames, armed again after each: nothing is made per frame.
        timerMade = true;
        std::weak_ptr<int> alive = lifetime;
        frameTimer = server.runLoop().makeReusableTimer([alive, this] {
            if (alive.lock())
                tick();
        });
    }
    gridStart = server.runLoop().now();
    frameIndex = 0;
    schedule(1);
}

void Compositor::schedule(std::uint64_t frame) {
    frameIndex = frame;
    const double at = gridStart + double(frame) * interval;
    server.runLoop().reschedule(frameTimer, std::max(at - server.runLoop().now(), 0.0));
}

void Compositor::stop() {
    if (!running)
        return;
    running = false;
    frameTimer.disarm();
    // Nothing animates where anybody can see it: the pixels kept for the frames go.
    tracks.clear();
    frameBuffers.clear();
    wallpaper.reset();
    if (onFramesStopped)
        onFramesStopped();
}

void Compositor::tick() {
    const double now = server.runLoop().now();
    collectDamage(now);
    bool animating = false;
    for (const auto& buffer : frameBuffers) {
        const Place& place = buffer->place;
        std::swap(buffer->damage, buffer->compositing);
        buffer->damage.clear();
        buffer->last = {};
        buffer->lastBand = {};
        for (const Rect& damage : buffer->compositing) {
            Rect local = snapped(
                Rect{damage.x - place.area.x, place.area.maxY() - damage.maxY(), damage.width, damage.height}
                    .intersection({0, 0, place.area.width, place.area.height}),
                place.scale);
            if (local.isEmpty())
                continue;
            buffer->last = buffer->last.united(local);
            composite(*buffer, local, now);
        }
    }
    // The parts of the desktop picture that no frame drew from for a while are not needed again soon.
    if (wallpaper) {
        std::erase_if(wallpaper->pieces,
                      [&](const WallpaperPiece& piece) { return piece.used < now - wallpaperKeptFor; });
    }
    ++frames;
    for (const auto& track : tracks) {
        auto window = track->window.lock();
        if (!window || !window->occlusionVisible())
            continue;
        for (const auto& piece : window->picture().pieces) {
            for (const PlacedLayer& placed : piece.layers)
                animating =
                    animating || (placed.layer && placed.opacity > 0 && placed.layer->isAnimating(now));
        }
    }
    if (!animating) {
        stop();
        return;
    }
    // Sleep through the frames in which no layer would change a pixel, up to half a second.
    const auto longest = static_cast<std::uint64_t>(std::ceil(0.5 / interval));
    std::uint64_t ahead = 1;
    while (ahead < longest && !changesAt(gridStart + double(frameIndex + ahead) * interval))
        ++ahead;
    schedule(frameIndex + ahead);
}

void Compositor::composite(DisplayFrame& buffer, const Rect& local, double now) {
    const double scale = buffer.place.scale;
    const double left = std::round(local.minX() * scale), top = std::round(local.minY() * scale);
    const double width = std::round(local.maxX() * scale) - left;
    const double height = std::round(local.maxY() * scale) - top;
    const double rows = std::min(height, double(bandRows));
    // The band grows to the widest damage while frames go on; it goes when they stop.
    if (!buffer.band.isValid() || buffer.band.pixelWidth() < width || buffer.band.pixelHeight() < rows) {
        const double bandWidth = std::max(width, double(buffer.band.pixelWidth()));
        const double bandHeight = std::max(rows, double(buffer.band.pixelHeight()));
        buffer.cr.reset();
        buffer.band = Image::make({bandWidth / scale, bandHeight / scale}, scale);
        if (!buffer.band.isValid())
            return;
        buffer.cr.reset(cairo_create(buffer.band.surface()));
    }
    for (double row = 0; row < height; row += rows) {
        const double count = std::min(rows, height - row);
        const Rect band{left / scale, (top + row) / scale, width / scale, count / scale};
        cairo_t* cr = buffer.cr.get();
        cairo_identity_matrix(cr);
        cairo_translate(cr, -left, -(top + row));
        cairo_scale(cr, scale, scale);
        draw(cr, buffer.place, band, now, local);
        buffer.lastBand = band;
    }
}

bool Compositor::changesAt(double time) {
    for (const auto& track : tracks) {
        auto window = track->window.lock();
        if (!window || window->alphaValue() <= 0)
            continue;
        // A window to be drawn again is drawn by the frame that shows it.
        if (!window->hasCurrentPicture())
            return true;
        const WindowPicture& picture = window->picture();
        if (picture.generation != track->generation || measureLayers(*track, *window, picture, time, true))
            return true;
        for (const LayerTrack& layer : track->layers) {
            if (changesVisibly(layer, track->scale))
                return true;
        }
    }
    return false;
}

// Damage.

void Compositor::addDamage(const Rect& screenRect) {
    if (screenRect.isEmpty())
        return;
    for (auto& buffer : frameBuffers) {
        const Rect added = screenRect.intersection(buffer->place.area);
        if (!added.isEmpty())
            addRect(buffer->damage, added, maximumDamageRects);
    }
}

Compositor::WindowTrack* Compositor::findTrack(const Window& window) {
    for (const auto& track : tracks) {
        if (track->address == &window && !track->window.expired())
            return track.get();
    }
    return nullptr;
}

void Compositor::collectDamage(double now) {
    for (const auto& track : tracks)
        track->seen = false;
    for (const auto& window : server.ordered) {
        bool reaches = std::any_of(frameBuffers.begin(), frameBuffers.end(), [&](const auto& buffer) {
            return !buffer->place.area.intersection(coveredRect(*window)).isEmpty();
        });
        if (!reaches || window->alphaValue() <= 0)
            continue;
        WindowTrack* track = findTrack(*window);
        bool fresh = track == nullptr;
        if (fresh) {
            tracks.push_back(std::make_unique<WindowTrack>());
            track = tracks.back().get();
            track->window = window;
            track->address = window.get();
        }
        track->seen = true;
        track->settled = false;
        // The old pictures go before the new ones are drawn, not after.
        if (!window->hasCurrentPicture())
            track->pieces.clear();
        const WindowPicture& picture = window->picture();
        Rect covered = coveredRect(*window);
        const bool moved =
            window->frame() != track->frame || window->isKey() != track->key || covered != track->covered;
        if (fresh || moved || picture.generation != track->generation) {
            // Drawn again where it stands, its shadow stays as it was.
            if (fresh || moved) {
                addDamage(track->covered);
                addDamage(covered);
            } else {
                addDamage(window->frame());
                track->settled = true;
            }
            track->generation = picture.generation;
            track->frame = window->frame();
            track->key = window->isKey();
            track->covered = covered;
            retrack(*track, *window, picture, now);
        } else {
            track->settled = true;
            updateLayers(*track, *window, picture, now, true);
        }
    }
    for (auto it = tracks.begin(); it != tracks.end();) {
        if ((*it)->seen) {
            ++it;
            continue;
        }
        addDamage((*it)->covered);
        it = tracks.erase(it);
    }
}

void Compositor::retrack(WindowTrack& track, Window& window, const WindowPicture& picture, double now) {
    track.scale = 1;
    for (const auto& buffer : frameBuffers) {
        if (!buffer->place.area.intersection(window.frame()).isEmpty())
            track.scale = std::max(track.scale, buffer->place.scale);
    }
    track.pieces.clear();
    for (const auto& piece : picture.pieces) {
        track.pieces.emplace_back(
            piece.image.isValid() ? cairo_pattern_create_for_surface(piece.image.surface()) : nullptr);
    }
    // Every layer with contents, shown now or not, in drawing order.
    track.layers.clear();
    auto add = [&](auto& self, const Layer& layer) -> void {
        if (layer.contents && layer.contents->isValid())
            track.layers.emplace_back().layer = &layer;
        for (const auto& sublayer : layer.sublayers) {
            if (sublayer)
                self(self, *sublayer);
        }
    };
    for (const auto& piece : picture.pieces) {
        for (const PlacedLayer& placed : piece.layers) {
            if (placed.layer)
                add(add, *placed.layer);
        }
    }
    updateLayers(track, window, picture, now, false);
}

bool Compositor::measureLayers(WindowTrack& track, Window& window, const WindowPicture& picture, double time,
                               bool ahead) {
    const Rect frame = window.frame();
    for (LayerTrack& layer : track.layers) {
        layer.next = {};
        layer.nextOpacity = 0;
        layer.surfaceChanged = false;
    }
    bool newSurface = false;
    std::size_t cursor = 0;
    for (const auto& piece : picture.pieces) {
        for (const PlacedLayer& placed : piece.layers) {
            LayerRenderer::forEachDrawn(placed, time, [&](const LayerRenderer::Drawn& drawn) {
                while (cursor < track.layers.size() && track.layers[cursor].layer != drawn.layer)
                    ++cursor;
                if (cursor == track.layers.size())
                    return;
                LayerTrack& layer = track.layers[cursor++];
                Rect local = drawn.transform.apply(drawn.box).intersection(picture.layerClip);
                layer.next = windowToScreen(frame, local);
                layer.nextOpacity = drawn.opacity;
                cairo_surface_t* surface = drawn.layer->contents->surface();
                if (surface == layer.surface)
                    return;
                newSurface = true;
                if (ahead)
                    return;
                layer.surface = surface;
                layer.pattern.reset(cairo_pattern_create_for_surface(surface));
                layer.peakAlpha = strongestAlpha(surface);
                layer.surfaceChanged = true;
            });
        }
    }
    return newSurface;
}

bool Compositor::changesVisibly(const LayerTrack& layer, double scale) {
    // Pixels that move by less than half a level or half a device pixel do not change.
    const double halfPixel = 0.5 / scale;
    auto moved = [&](const Rect& a, const Rect& b) {
        if (a.isEmpty() != b.isEmpty())
            return true;
        return std::abs(a.minX() - b.minX()) >= halfPixel || std::abs(a.minY() - b.minY()) >= halfPixel ||
               std::abs(a.maxX() - b.maxX()) >= halfPixel || std::abs(a.maxY() - b.maxY()) >= halfPixel;
    };
    const bool shows = !layer.next.isEmpty() && layer.nextOpacity * layer.peakAlpha * 255 >= 0.5;
    const bool showed = !layer.drawn.isEmpty() && layer.opacity * layer.peakAlpha * 255 >= 0.5;
    const bool changed = moved(layer.drawn, layer.next) ||
                         std::abs(layer.nextOpacity - layer.opacity) * layer.peakAlpha * 255 >= 0.5;
    return layer.surfaceChanged || ((shows || showed) && changed);
}

void Compositor::updateLayers(WindowTrack& track, Window& window, const WindowPicture& picture, double now,
                              bool damage) {
    measureLayers(track, window, picture, now, false);
    if (!damage) {
        for (LayerTrack& layer : track.layers) {
            layer.drawn = layer.next;
            layer.opacity = layer.nextOpacity;
        }
        return;
    }
    // Frames of a slow breath in which nothing visible changes composite nothing.
    Rect damaged;
    for (LayerTrack& layer : track.layers) {
        layer.dirty = changesVisibly(layer, track.scale);
        if (layer.dirty)
            damaged = damaged.united(layer.drawn).united(layer.next);
    }
    // Whatever is drawn again inside the damage is drawn as it is now, whole.
    for (bool grown = !damaged.isEmpty(); grown;) {
        grown = false;
        for (LayerTrack& layer : track.layers) {
            Rect reach = layer.drawn.united(layer.next);
            if (layer.dirty || reach.intersection(damaged).isEmpty())
                continue;
            layer.dirty = true;
            damaged = damaged.united(reach);
            grown = true;
        }
    }
    for (LayerTrack& layer : track.layers) {
        if (!layer.dirty)
            continue;
        layer.drawn = layer.next;
        layer.opacity = layer.nextOpacity;
    }
    addDamage(damaged);
}

// Drawing.

Image Compositor::composeDisplay(macsim::DisplayID display) {
    auto place = placeOf(display);
    if (!place)
        return {};
    Image image = Image::make(place->area.size(), place->scale);
    if (!image.isValid())
        return image;
    CairoContext cr(cairo_create(image.surface()));
    cairo_scale(cr.get(), place->scale, place->scale);
    // A sleeping display shows nothing.
    if (server.displays()->displayIsAsleep(display)) {
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        cairo_paint(cr.get());
        return image;
    }
    draw(cr.get(), *place, {0, 0, place->area.width, place->area.height}, server.runLoop().now(),
         std::nullopt);
    cairo_surface_flush(image.surface());
    return image;
}

Image Compositor::blurredBackdrop(const Window& window, double radius) {
    const Rect frame = window.frame();
    std::optional<Place> place;
    double largest = 0;
    for (const Place& candidate : places()) {
        const Rect overlap = candidate.area.intersection(frame);
        if (overlap.width * overlap.height > largest) {
            largest = overlap.width * overlap.height;
            place = candidate;
        }
    }
    if (!place)
        return {};
    // Such a blur leaves nothing finer than its deviation: what lies behind is drawn and blurred at a
    // few pixels to the deviation, a fraction of the display's, and the picture scales it up smoothly.
    const double deviation = radius / 2;
    if (deviation > 0)
        place->scale = std::min(place->scale, backdropPixelsPerDeviation / deviation);
    const double scale = place->scale;
    GaussianBlur blur;
    blur.setDeviation(deviation * scale);
    // What lies as far around the frame as the blur reaches is drawn too, on whole pixels.
    const Rect local{frame.x - place->area.x, place->area.maxY() - frame.maxY(), frame.width, frame.height};
    const double margin = std::ceil(blur.reach() / scale);
    const Rect around = snapped(local.insetBy(-margin, -margin), scale);
    const Rect shown = around.intersection({0, 0, place->area.width, place->area.height});
    Image composed = Image::make(shown.size(), scale);
    Image backdrop = Image::make(around.size(), scale);
    // Whole pixels from the frame's top-left corner, so that the picture draws them at their size.
    Image result =
        Image::make({std::ceil(frame.width * scale) / scale, std::ceil(frame.height * scale) / scale}, scale);
    if (!composed.isValid() || !backdrop.isValid() || !result.isValid())
        return {};
    const auto& ordered = server.ordered;
    const auto behind = std::find_if(ordered.begin(), ordered.end(),
                                     [&](const auto& shownWindow) { return shownWindow.get() == &window; });
    {
        CairoContext cr(cairo_create(composed.surface()));
        cairo_scale(cr.get(), scale, scale);
        cairo_translate(cr.get(), -shown.x, -shown.y);
        draw(cr.get(), *place, shown, server.runLoop().now(), std::nullopt,
             std::size_t(behind - ordered.begin()));
    }
    auto paint = [scale](const Image& target, Point targetOrigin, const Image& source, const Rect& sourceBox,
                         cairo_extend_t extend) {
        CairoContext cr(cairo_create(target.surface()));
        cairo_scale(cr.get(), scale, scale);
        cairo_translate(cr.get(), -targetOrigin.x, -targetOrigin.y);
        CairoPattern pattern(cairo_pattern_create_for_surface(source.surface()));
        placePattern(pattern.get(), source, sourceBox);
        cairo_pattern_set_extend(pattern.get(), extend);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr.get(), pattern.get());
        cairo_paint(cr.get());
        cr.reset();
        cairo_surface_flush(target.surface());
    };
    // Past the display's edges its outermost pixels go on, so that the blur does not fade there.
    paint(backdrop, around.origin(), composed, shown, CAIRO_EXTEND_PAD);
    composed = {};
    if (auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(backdrop.surface()))) {
        const int width = backdrop.pixelWidth(), height = backdrop.pixelHeight();
        blur.blurPremultiplied(pixels, width, height, cairo_image_surface_get_stride(backdrop.surface()) / 4,
                               {0, 0, width, height});
        cairo_surface_mark_dirty(backdrop.surface());
    }
    paint(result, local.origin(), backdrop, around, CAIRO_EXTEND_NONE);
    return result;
}

void Compositor::draw(cairo_t* cr, const Place& place, const Rect& damage, double now,
                      std::optional<Rect> frameDamage, std::size_t windowCount) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, damage.x, damage.y, damage.width, damage.height);
    cairo_clip(cr);
    const Rect onScreen{place.area.x + damage.x, place.area.maxY() - damage.maxY(), damage.width,
                        damage.height};
    const auto& ordered = server.ordered;
    const std::size_t count = std::min(windowCount, ordered.size());

    // The front-most window that hides everything behind the rectangle is where drawing starts.
    std::ptrdiff_t start = -1;
    for (std::ptrdiff_t index = std::ptrdiff_t(count) - 1; index >= 0; --index) {
        Window& window = *ordered[std::size_t(index)];
        if (window.alphaValue() < 1 || !containsRect(window.frame(), onScreen))
            continue;
        window.picture();
        if (window.coversFrame()) {
            start = index;
            break;
        }
    }
    bool menuBarDrawn = false;
    if (start < 0)
        drawWallpaper(cr, place, damage, frameDamage, now);
    else if (ordered[std::size_t(start)]->level() >= WindowLevel::mainMenu)
        menuBarDrawn = true;
    for (std::size_t index = std::size_t(std::max<std::ptrdiff_t>(start, 0)); index < count; ++index) {
        Window& window = *ordered[index];
        if (!menuBarDrawn && window.level() >= WindowLevel::mainMenu) {
            drawMenuBar(cr, place);
            menuBarDrawn = true;
        }
        if (window.alphaValue() <= 0 || coveredRect(window).intersection(onScreen).isEmpty())
            continue;
        drawWindow(cr, place, window, std::ptrdiff_t(index) == start, now,
                   window.hasShadow() && !insideOpaquely(window, onScreen, place.scale));
    }
    if (!menuBarDrawn)
        drawMenuBar(cr, place);
    cairo_restore(cr);
}

void Compositor::drawWindow(cairo_t* cr, const Place& place, Window& window, bool replace, double now,
                            bool withShadow) {
    WindowTrack* track = findTrack(window);
    const Rect frame = window.frame();
    const Rect local{frame.x - place.area.x, place.area.maxY() - frame.maxY(), frame.width, frame.height};
    if (withShadow)
        drawShadow(cr, place, window, track);
    const WindowPicture& picture = window.picture();
    if (track && track->generation != picture.generation)
        track = nullptr;
    const double alpha = window.alphaValue();
    std::size_t cursor = 0;
    for (std::size_t index = 0; index < picture.pieces.size(); ++index) {
        const auto& piece = picture.pieces[index];
        if (piece.image.isValid()) {
            CairoPattern temporary;
            cairo_pattern_t* pattern =
                track && index < track->pieces.size() ? track->pieces[index].get() : nullptr;
            if (!pattern) {
                temporary.reset(cairo_pattern_create_for_surface(piece.image.surface()));
                pattern = temporary.get();
            }
            cairo_save(cr);
            cairo_translate(cr, local.x, local.y);
            placePattern(pattern, piece.image, {0, 0, frame.width, frame.height});
            cairo_pattern_set_filter(pattern, piece.image.scale() == place.scale ? CAIRO_FILTER_FAST
                                                                                 : CAIRO_FILTER_GOOD);
            // The opaque window that starts the drawing replaces what is there: a plain copy.
            cairo_set_operator(cr, replace && index == 0 && alpha >= 1 ? CAIRO_OPERATOR_SOURCE
                                                                       : CAIRO_OPERATOR_OVER);
            cairo_set_source(cr, pattern);
            if (alpha >= 1)
                cairo_paint(cr);
            else
                cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        }
        if (piece.layers.empty())
            continue;
        // The painter keeps the context's state and gives it back when it goes.
        Painter clipped(cr, place.scale);
        clipped.translate(local.x, local.y);
        clipped.clipRect(picture.layerClip);
        if (!picture.rectangular)
            clipped.clip(picture.outline);
        for (const PlacedLayer& placed : piece.layers) {
            if (placed.layer && placed.opacity > 0 && placed.opacity < 1 &&
                LayerRenderer::needsGroup(*placed.layer, now)) {
                Painter painter(cr, place.scale);
                LayerRenderer::draw(painter, placed, now);
                continue;
            }
            LayerRenderer::forEachDrawn(placed, now, [&](const LayerRenderer::Drawn& drawn) {
                const Image& image = *drawn.layer->contents;
                CairoPattern temporary;
                cairo_pattern_t* pattern = nullptr;
                if (track) {
                    while (cursor < track->layers.size() && track->layers[cursor].layer != drawn.layer)
                        ++cursor;
                    if (cursor < track->layers.size() && track->layers[cursor].surface == image.surface())
                        pattern = track->layers[cursor].pattern.get();
                }
                if (!pattern) {
                    temporary.reset(cairo_pattern_create_for_surface(image.surface()));
                    pattern = temporary.get();
                }
                cairo_save(cr);
                cairo_matrix_t matrix = cairoMatrix(drawn.transform);
                cairo_transform(cr, &matrix);
                placePattern(pattern, image, drawn.box);
                // Scaled layers move every frame: the fast filter keeps that cheap.
                cairo_pattern_set_filter(pattern, drawn.scaled ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
                cairo_set_source(cr, pattern);
                cairo_paint_with_alpha(cr, std::min(1.0, drawn.opacity * alpha));
                cairo_restore(cr);
            });
        }
    }
    Painter painter(cr, place.scale);
    painter.translate(local.x, local.y);
    window.drawChrome(painter);
}

void Compositor::drawShadow(cairo_t* cr, const Place& place, Window& window, WindowTrack* track) {
    const Rect frame = window.frame();
    const ShadowStyle style = window.shadowStyle();
    const double margin = shadowMargin(style);
    const std::optional<double> inside = window.opaqueInset();
    std::vector<std::pair<Rect, Image>> drawn;
    const std::vector<std::pair<Rect, Image>>* pieces = &drawn;
    if (track && !track->shadow.empty() && track->shadowSize == frame.size() &&
        track->shadowScale == place.scale && track->shadowStyle == style &&
        track->shadowEdgesOnly == inside.has_value()) {
        pieces = &track->shadow;
    } else {
        const Rect box{0, 0, frame.width + 2 * margin, frame.height + 2 * margin};
        Image image = Image::make(box.size(), place.scale);
        if (!image.isValid())
            return;
        Painter painter(image);
        WindowChrome::drawShadow(painter, window.outline(), {margin, margin}, style);
        // A shadow drawn at another scale than the frames' (for a blurred backdrop) is not kept.
        if (!track || track->scale != place.scale) {
            drawn.emplace_back(box, image);
        } else {
            // What lies under an opaque window's inside never shows; under a translucent one the
            // shadow's inside is one colour, kept as one pixel.
            const double depth = inside ? std::ceil((margin + *inside) * place.scale) : 0;
            const Rect inner =
                inside ? Rect{depth, depth, image.pixelWidth() - 2 * depth, image.pixelHeight() - 2 * depth}
                       : uniformInside(image);
            track->shadow = piecesAround(image, inner, !inside);
            track->shadowSize = frame.size();
            track->shadowScale = place.scale;
            track->shadowStyle = style;
            track->shadowEdgesOnly = inside.has_value();
            pieces = &track->shadow;
        }
    }
    const Point origin{frame.x - place.area.x - margin, place.area.maxY() - frame.maxY() - margin};
    // The window's own picture covers its frame: the shadow shows only around it.
    for (const auto& [box, image] : *pieces) {
        cairo_save(cr);
        CairoPattern pattern(cairo_pattern_create_for_surface(image.surface()));
        cairo_translate(cr, origin.x + box.x, origin.y + box.y);
        placePattern(pattern.get(), image, {0, 0, box.width, box.height});
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_FAST);
        // A pixel stretched over the inside is sampled a hair outside it at its edges.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern.get());
        cairo_rectangle(cr, 0, 0, box.width, box.height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

std::vector<std::pair<Rect, Image>> Compositor::piecesAround(const Image& shadow, const Rect& inner,
                                                             bool fillInner) {
    const double width = shadow.pixelWidth(), height = shadow.pixelHeight(), scale = shadow.scale();
    const Rect whole{0, 0, width / scale, height / scale};
    if (inner.isEmpty() || inner.minX() < 0 || inner.minY() < 0 || inner.maxX() > width ||
        inner.maxY() > height)
        return {{whole, shadow}};
    auto points = [scale](const Rect& pixels) {
        return Rect{pixels.x / scale, pixels.y / scale, pixels.width / scale, pixels.height / scale};
    };
    // In pixels: the bands above and below whole, the sides between them.
    const Rect bands[] = {{0, 0, width, inner.minY()},
                          {0, inner.maxY(), width, height - inner.maxY()},
                          {0, inner.minY(), inner.minX(), inner.height},
                          {inner.maxX(), inner.minY(), width - inner.maxX(), inner.height}};
    std::vector<std::pair<Rect, Image>> pieces;
    for (const Rect& band : bands) {
        if (band.isEmpty())
            continue;
        Image piece = Image::make({band.width / scale, band.height / scale}, scale);
        if (!piece.isValid())
            return {{whole, shadow}};
        CairoContext copy(cairo_create(piece.surface()));
        cairo_set_operator(copy.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(copy.get(), shadow.surface(), -band.x, -band.y);
        cairo_paint(copy.get());
        copy.reset();
        cairo_surface_flush(piece.surface());
        pieces.emplace_back(points(band), std::move(piece));
    }
    if (fillInner) {
        // One pixel of the inside's colour, stretched over it with the nearest filter.
        Image pixel = Image::make({1 / scale, 1 / scale}, scale);
        if (!pixel.isValid())
            return {{whole, shadow}};
        cairo_surface_flush(shadow.surface());
        cairo_surface_flush(pixel.surface());
        const auto* from = cairo_image_surface_get_data(shadow.surface()) +
                           std::ptrdiff_t(inner.minY()) * cairo_image_surface_get_stride(shadow.surface());
        std::memcpy(cairo_image_surface_get_data(pixel.surface()), from + 4 * std::ptrdiff_t(inner.minX()),
                    4);
        cairo_surface_mark_dirty(pixel.surface());
        pieces.emplace_back(points(inner), std::move(pixel));
    }
    return pieces;
}

Rect Compositor::uniformInside(const Image& shadow) {
    cairo_surface_t* surface = shadow.surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = shadow.pixelWidth(), height = shadow.pixelHeight();
    if (!data || width < 3 || height < 3)
        return {};
    const int stride = cairo_image_surface_get_stride(surface);
    auto row = [&](int y) {
        return reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    };
    const int middle = width / 2;
    const std::uint32_t colour = row(height / 2)[middle];
    // Each row's run of that colour through the middle column; none once the column leaves it.
    int first = height / 2, last = height / 2;
    while (first > 0 && row(first - 1)[middle] == colour)
        --first;
    while (last + 1 < height && row(last + 1)[middle] == colour)
        ++last;
    std::vector<std::pair<int, int>> runs;
    for (int y = first; y <= last; ++y) {
        const std::uint32_t* pixels = row(y);
        int left = middle, right = middle + 1;
        while (left > 0 && pixels[left - 1] == colour)
            --left;
        while (right < width && pixels[right] == colour)
            ++right;
        runs.emplace_back(left, right);
    }
    // The largest rectangle that those runs hold.
    Rect best;
    for (std::size_t top = 0; top < runs.size(); ++top) {
        int left = runs[top].first, right = runs[top].second;
        for (std::size_t bottom = top; bottom < runs.size(); ++bottom) {
            left = std::max(left, runs[bottom].first);
            right = std::min(right, runs[bottom].second);
            const double area = double(right - left) * double(bottom - top + 1);
            if (area > best.width * best.height)
                best = {double(left), double(first + int(top)), double(right - left),
                        double(bottom - top + 1)};
        }
    }
    return best;
}

void Compositor::drawWallpaper(cairo_t* cr, const Place& place, const Rect& band,
                               std::optional<Rect> frameDamage, double now) {
    Appearance appearance = server.systemAppearance();
    if (!frameDamage) {
        // Drawn straight into the picture: a whole display's worth is not kept.
        Painter painter(cr, place.scale);
        Desktop::drawWallpaper(painter, place.area.size(), appearance);
        return;
    }
    // Where the desktop shows: not inside opaque windows (a device pixel in from their edges and
    // clear of their rounded corners), whose pictures replace what lies under them.
    std::vector<Rect> bare{frameDamage->intersection({0, 0, place.area.width, place.area.height})};
    for (const auto& window : server.ordered) {
        const auto inset = window->opaqueInset();
        if (!inset)
            continue;
        const Rect frame = window->frame();
        const Rect local =
            Rect{frame.x - place.area.x, place.area.maxY() - frame.maxY(), frame.width, frame.height}.insetBy(
                1 / place.scale, 1 / place.scale);
        for (const Rect& cover : {local.insetBy(*inset, 0), local.insetBy(0, *inset)}) {
            std::vector<Rect> rest;
            for (const Rect& part : bare)
                subtract(part, cover, rest);
            bare = std::move(rest);
        }
    }
    if (!wallpaper || wallpaper->size != place.area.size() || wallpaper->scale != place.scale ||
        wallpaper->appearance != appearance) {
        wallpaper = std::make_unique<Wallpaper>();
        wallpaper->size = place.area.size();
        wallpaper->scale = place.scale;
        wallpaper->appearance = appearance;
    }
    // The next frames come back only to the windows that stay where they are (their layers, their
    // drawing again): the desktop picture is kept under those, and drawn straight where a window came,
    // went or moved.
    std::vector<Rect> straight;
    for (const Rect& part : bare) {
        std::vector<Rect> rest{part};
        for (const auto& track : tracks) {
            if (!track->settled)
                continue;
            const Rect frame{track->frame.x - place.area.x, place.area.maxY() - track->frame.maxY(),
                             track->frame.width, track->frame.height};
            const Rect needed = snapped(part.intersection(frame), place.scale);
            if (needed.isEmpty())
                continue;
            std::vector<Rect> outside;
            for (const Rect& left : rest)
                subtract(left, needed, outside);
            rest = std::move(outside);
            // Made whole when a band first needs it, so that the next bands find it.
            if (needed.intersection(band).isEmpty())
                continue;
            const WallpaperPiece* piece = wallpaperPiece(place, needed, now);
            if (!piece) {
                rest.push_back(needed);
                continue;
            }
            cairo_save(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, needed.x, needed.y, needed.width, needed.height);
            cairo_clip(cr);
            placePattern(piece->pattern.get(), piece->image, piece->area);
            cairo_pattern_set_filter(piece->pattern.get(), CAIRO_FILTER_FAST);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source(cr, piece->pattern.get());
            cairo_paint(cr);
            cairo_restore(cr);
        }
        straight.insert(straight.end(), rest.begin(), rest.end());
    }
    cairo_save(cr);
    cairo_new_path(cr);
    bool any = false;
    for (const Rect& part : straight) {
        const Rect shown = snapped(part, place.scale).intersection(band);
        if (shown.isEmpty())
            continue;
        cairo_rectangle(cr, shown.x, shown.y, shown.width, shown.height);
        any = true;
    }
    if (any) {
        cairo_clip(cr);
        Painter painter(cr, place.scale);
        Desktop::drawWallpaper(painter, place.area.size(), appearance);
    }
    cairo_restore(cr);
}

const Compositor::WallpaperPiece* Compositor::wallpaperPiece(const Place& place, const Rect& needed,
                                                             double now) {
    auto& pieces = wallpaper->pieces;
    for (auto& piece : pieces) {
        if (containsRect(piece.area, needed)) {
            piece.used = now;
            return &piece;
        }
    }
    // A part that holds parts kept before takes their place; past a few, the one unused longest goes.
    std::erase_if(pieces, [&](const WallpaperPiece& piece) { return containsRect(needed, piece.area); });
    if (pieces.size() >= maximumWallpaperPieces) {
        pieces.erase(std::min_element(pieces.begin(), pieces.end(),
                                      [](const auto& a, const auto& b) { return a.used < b.used; }));
    }
    WallpaperPiece made;
    made.area = needed;
    made.used = now;
    made.image = Image::make(needed.size(), place.scale);
    if (!made.image.isValid())
        return nullptr;
    Painter painter(made.image);
    painter.translate(-needed.x, -needed.y);
    Desktop::drawWallpaper(painter, place.area.size(), wallpaper->appearance);
    made.pattern.reset(cairo_pattern_create_for_surface(made.image.surface()));
    pieces.push_back(std::move(made));
    return &pieces.back();
}

void Compositor::drawMenuBar(cairo_t* cr, const Place& place) {
    if (place.menuBarHeight <= 0)
        return;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (y1 >= place.menuBarHeight)
        return;
    Desktop::MenuBar content;
    content.applicationName = server.frontmostApplicationName();
    content.clock = server.clockText();
    if (place.main) {
        for (const auto& item : server.bar.items()) {
            Rect frame = server.bar.frameOf(*item);
            content.items.push_back(
                {item->button(),
                 {frame.x - place.area.x, place.area.maxY() - frame.maxY(), frame.width, frame.height}});
        }
    }
    Painter painter(cr, place.scale);
    Desktop::drawMenuBar(painter, {0, 0, place.area.width, place.menuBarHeight}, server.systemAppearance(),
                         content, server.textSystem().get());
}

} // namespace viewkit
