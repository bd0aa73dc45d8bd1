/*
 * Hosts one breathing orb part as a platform object with a root layer holding an image layer. The
 * view's inputs reach it through set, and every window, scale or environment event calls refresh.
 * Refresh compares what should show with what is shown and only then fetches the bitmap from
 * OrbArt and reinstalls the opacity and scale loops. Ordering the window out drops the picture, so
 * OrbArt::releaseUnused can free it.
 */
#include "Quorvel/UI/OrbLayer.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>

#include "Quorvel/UI/OrbArt.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace quorvel {

viewkit::View OrbLayer::body() const {
    // The object is made with a default Date, and the update closure then overwrites part, scheme
    // and start with the view's values.
    return viewkit::PlatformView<OrbLayerView>(
        [] { return std::make_shared<OrbLayerView>(Date{}); },
        [part = part, scheme = scheme, start = start](OrbLayerView& view) { view.set(part, scheme, start); });
}

void OrbLayerView::set(OrbBreath::Part newPart, ColorScheme newScheme, Date newStart) {
    part = newPart;
    scheme = newScheme;
    start = newStart;
}

void OrbLayerView::update(const viewkit::Environment& environment) {
    // The run loop and text system are taken from the first environment that offers them and kept
    // afterwards.
    if (!mainLoop)
        mainLoop = environment.runLoop;
    if (!text)
        text = environment.textSystem;
    refresh();
}

void OrbLayerView::didMoveToWindow(viewkit::Window*) {
    refresh();
}

void OrbLayerView::windowStateChanged(const viewkit::WindowState&) {
    viewkit::Window* shownIn = window();
    // Clearing showing makes the next refresh, once the window is visible again, render and
    // animate anew.
    if (shownIn && !shownIn->isVisible()) {
        content->contents.reset();
        showing.reset();
        return;
    }
    refresh();
}

void OrbLayerView::backingScaleChanged() {
    refresh();
}

viewkit::Size OrbLayerView::boundsSize() const {
    viewkit::Rect laidOut = frame();
    return laidOut.isEmpty() ? viewkit::Size{side, side} : laidOut.size();
}

void OrbLayerView::layout(viewkit::Rect frame) {
    // Changes of the model values take no animation: nothing else moves.
    root->bounds = {0, 0, frame.width, frame.height};
    // Both layers are centred, so a picture larger than the frame spills evenly on every side.
    root->position = {frame.width / 2, frame.height / 2};
    content->position = {frame.width / 2, frame.height / 2};
}

void OrbLayerView::refresh() {
    viewkit::Window* shownIn = window();
    if (!shownIn || !shownIn->isVisible() || !mainLoop)
        return;
    const double scale = shownIn->backingScaleFactor();
    const Shown wanted{part, scheme, start, scale};
    // An unchanged part, scheme, start and scale skips re-rendering and keeps the running
    // animations.
    if (showing == wanted)
        return;
    showing = wanted;
    // Example: at backing scale 2 the wave renders at 3.62, with key "wave-<scheme>-3.62".
    const double renderScale = part == OrbBreath::Part::wave ? scale * waveOversampling : scale;
    if (auto image = OrbArt::image(part, scheme, renderScale, mainLoop, text)) {
        content->contents = *image;
        content->contentsScale = renderScale;
        // Dividing by the render scale gives points; a 724-pixel picture at 3.62 is 200 points.
        content->bounds = {0, 0, image->pixelWidth() / renderScale, image->pixelHeight() / renderScale};
    }
    viewkit::Size size = boundsSize();
    content->position = {size.width / 2, size.height / 2};
    // Old loops are removed so that new ones do not stack on top of them.
    content->removeAllAnimations();
    OrbBreath::Keyframes frames = OrbBreath::keyframes(part);
    // The media time at which `start` falls, so every part breathes in step however late it came.
    const double begin = mainLoop->now() + start.secondsSince(mainLoop->wallNow());
    const double first = frames.opacity.empty() ? 1 : frames.opacity.front();
    const bool scales =
        std::any_of(frames.scale.begin(), frames.scale.end(), [](double value) { return value != 1; });
    content->addAnimation(loop("opacity", std::move(frames.opacity), begin), "breath.opacity");
    if (scales)
        content->addAnimation(loop("transform.scale", std::move(frames.scale), begin), "breath.scale");
    // The model opacity matches the first key frame, with 1 for an empty curve.
    content->opacity = static_cast<float>(first);
}

viewkit::KeyframeAnimation OrbLayerView::loop(std::string keyPath, std::vector<double> values, double begin) {
    viewkit::KeyframeAnimation animation;
    animation.keyPath = std::move(keyPath);
    animation.values = std::move(values);
    animation.duration = cycle;
    animation.beginTime = begin;
    animation.repeatForever = true;
    // These flags keep the first value before begin and keep the animation after it ends.
    animation.fillBackwards = true;
    animation.removedOnCompletion = false;
    return animation;
}

std::string OrbLayerView::probe() const {
    const Date now = mainLoop ? mainLoop->wallNow() : start;
    const double elapsed = now.secondsSince(start);
    const double phase = std::fmod(elapsed, cycle);
    // The position in the cycle maps to one of 121 samples; a quarter of the way in gives 30.
    const double index = std::clamp(std::round(phase / cycle * 120), 0.0, 120.0);
    const auto sample = static_cast<std::size_t>(index);
    OrbBreath::Keyframes frames = OrbBreath::keyframes(part);
    // A sample past the end of a curve reads as 0.
    const double opacityCurve = sample < frames.opacity.size() ? frames.opacity[sample] : 0;
    const double scaleCurve = sample < frames.scale.size() ? frames.scale[sample] : 0;

    // What is on screen now exists once the layer is in a window the compositor shows.
    double presentedOpacity = -1, presentedScale = -1;
    // Without a window or run loop, the presented values stay -1.
    if (window() && mainLoop) {
        presentedOpacity = content->presentationOpacity(mainLoop->now());
        presentedScale = content->presentationScale(mainLoop->now());
    }

    long lit = 0;
    if (content->contents && content->contents->isValid()) {
        cairo_surface_t* surface = content->contents->surface();
        // Flushing writes pending drawing into the pixel data before it is read.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const long length =
            long(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface);
        if (data) {
            // Each 4-byte pixel counts as lit when any byte exceeds 8. Row padding inside the
            // stride is scanned too.
            for (long offset = 0; offset + 4 <= length; offset += 4) {
                unsigned char largest =
                    std::max({data[offset], data[offset + 1], data[offset + 2], data[offset + 3]});
                if (largest > 8)
                    ++lit;
            }
        }
    }
    viewkit::Size size = boundsSize();
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s %.0f\u00d7%.0f pt, %ld lit px: opacity %.3f (curve %.3f), scale %.3f (curve %.3f)",
                  std::string(toText(part)).c_str(), size.width, size.height, lit, presentedOpacity,
                  opacityCurve, presentedScale, scaleCurve);
    return line;
}

} // namespace quorvel
