/*
 * Draws layer trees with a painter as they present at a media time. A list is drawn placed layer
 * by placed layer. Each placed layer applies its transform and then its frame origin before
 * recursing into its tree, and every level saves the painter state around its own changes. Opacity
 * multiplies down the tree. A translucent layer that draws more than one picture is drawn in an
 * offscreen group whose opacity is applied once at the end. drawnBounds reuses the header's
 * forEachDrawn traversal to unite each drawn box.
 */
#include "ViewKit/Windows/LayerRenderer.hpp"

#include <algorithm>

#include "ViewKit/Graphics/Painter.hpp"

namespace viewkit {

void LayerRenderer::draw(Painter& painter, const std::vector<PlacedLayer>& layers, double mediaTime) {
    for (const PlacedLayer& placed : layers)
        draw(painter, placed, mediaTime);
}

void LayerRenderer::draw(Painter& painter, const PlacedLayer& placed, double mediaTime) {
    // The negated comparison also turns away a NaN opacity.
    if (!placed.layer || !(placed.opacity > 0))
        return;
    auto saved = painter.saved();
    // Concatenating before translating puts the frame origin inside the placed transform, the same
    // order forEachDrawn builds.
    painter.concat(placed.transform);
    painter.translate(placed.frame.x, placed.frame.y);
    draw(painter, *placed.layer, mediaTime, placed.opacity);
}

void LayerRenderer::draw(Painter& painter, const Layer& layer, double mediaTime, double parentOpacity) {
    double opacity = layer.presentationOpacity(mediaTime) * parentOpacity;
    // Opacity and scale are tested as !(x > 0), which rejects zero, negatives and NaN, and skips
    // the whole subtree.
    if (!(opacity > 0))
        return;
    double scale = layer.presentationScale(mediaTime);
    if (!(scale > 0))
        return;
    auto saved = painter.saved();
    painter.translate(layer.position.x, layer.position.y);
    if (scale != 1)
        painter.scaleBy(scale, scale);
    // The box is centred on the layer's position: bounds 100×40 give {-50, -20, 100, 40}.
    Rect box{-layer.bounds.width / 2, -layer.bounds.height / 2, layer.bounds.width, layer.bounds.height};
    // With several pictures the opacity applies to the whole tree at once, as one picture; a single
    // one takes it directly.
    bool grouped = opacity < 1 && needsGroup(layer, mediaTime);
    if (grouped)
        painter.beginGroup();
    // Inside a group, contents and children draw fully opaque, and endGroup applies the opacity
    // once. Otherwise the opacity passes straight down.
    double own = grouped ? 1 : opacity;
    if (layer.contents && layer.contents->isValid()) {
        // Scaled layers move every frame: the fast filter keeps that cheap.
        Filter filter = scale != 1 ? Filter::fast : Filter::good;
        painter.drawImage(*layer.contents, box, own, BlendMode::normal, filter);
    }
    if (!layer.sublayers.empty()) {
        auto inner = painter.saved();
        // Moves the origin to the box's top-left minus the bounds origin, so the bounds' x and y
        // shift the sublayers. With bounds {10, 0, 100, 40}, the x translation is -50 - 10 = -60.
        painter.translate(box.x - layer.bounds.x, box.y - layer.bounds.y);
        for (const auto& sublayer : layer.sublayers) {
            if (sublayer)
                draw(painter, *sublayer, mediaTime, own);
        }
    }
    if (grouped)
        painter.endGroup(opacity);
}

bool LayerRenderer::needsGroup(const Layer& layer, double) {
    bool hasContents = layer.contents && layer.contents->isValid();
    // Counts valid contents plus non-null sublayers, whatever the sublayers would show. Two or
    // more means a group.
    std::size_t pictures =
        (hasContents ? 1 : 0) +
        static_cast<std::size_t>(std::count_if(layer.sublayers.begin(), layer.sublayers.end(),
                                               [](const auto& sub) { return sub != nullptr; }));
    return pictures > 1;
}

Rect LayerRenderer::drawnBounds(const PlacedLayer& placed, double mediaTime) {
    // Starts from a default Rect and unites in each drawn box, mapped through its transform.
    Rect bounds;
    forEachDrawn(placed, mediaTime,
                 [&](const Drawn& drawn) { bounds = bounds.united(drawn.transform.apply(drawn.box)); });
    return bounds;
}

} // namespace viewkit
