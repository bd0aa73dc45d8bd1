#pragma once

#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Layers/Layer.hpp"
#include "ViewKit/Views/ContentView.hpp"

namespace viewkit {

class Painter;

/// Draws layer trees as the compositor shows them at a media time: each layer's contents in its
/// bounds around its position, with its presented opacity and scale, sublayers in its coordinates.
struct LayerRenderer {
    /// One layer with contents as it is drawn: its bounds around the origin of `transform`, which
    /// takes them to the coordinates the placed layers are given in.
    struct Drawn {
        const Layer* layer = nullptr;
        AffineTransform transform;
        Rect box;
        double opacity = 1;
        /// Whether the presented scale of the layer or one above it is not 1.
        bool scaled = false;
    };

    /// The layers' frames are in the painter's current coordinates.
    static void draw(Painter& painter, const std::vector<PlacedLayer>& layers, double mediaTime);
    static void draw(Painter& painter, const PlacedLayer& placed, double mediaTime);
    /// One tree whose parent coordinates have their origin at the painter's current origin.
    static void draw(Painter& painter, const Layer& layer, double mediaTime, double opacity = 1);

    /// Calls `visit(const Drawn&)` for every layer with contents that shows at the media time, in
    /// drawing order. A layer's opacity passes down to its sublayers; a tree whose opacity must apply
    /// to several sublayers as one picture (`needsGroup`) is reported the same way.
    template <class Visit>
    static void forEachDrawn(const PlacedLayer& placed, double mediaTime, Visit&& visit) {
        if (!placed.layer || !(placed.opacity > 0))
            return;
        AffineTransform base =
            AffineTransform::translation(placed.frame.x, placed.frame.y).concatenating(placed.transform);
        visitTree(*placed.layer, base, placed.opacity, false, mediaTime, visit);
    }
    /// Whether drawing the tree right needs an offscreen group: an opacity below 1 over contents and
    /// sublayers, or over several sublayers.
    static bool needsGroup(const Layer& layer, double mediaTime);
    /// The bounds of everything the placed tree draws at the media time, in its coordinates; empty
    /// when it draws nothing.
    static Rect drawnBounds(const PlacedLayer& placed, double mediaTime);

private:
    template <class Visit>
    static void visitTree(const Layer& layer, const AffineTransform& parent, double parentOpacity,
                          bool scaled, double mediaTime, Visit& visit) {
        double opacity = layer.presentationOpacity(mediaTime) * parentOpacity;
        if (!(opacity > 0))
            return;
        double scale = layer.presentationScale(mediaTime);
        if (!(scale > 0))
            return;
        AffineTransform own =
            AffineTransform::scale(scale, scale)
                .concatenating(AffineTransform::translation(layer.position.x, layer.position.y))
                .concatenating(parent);
        Rect box{-layer.bounds.width / 2, -layer.bounds.height / 2, layer.bounds.width, layer.bounds.height};
        bool isScaled = scaled || scale != 1;
        if (layer.contents && layer.contents->isValid())
            visit(Drawn{&layer, own, box, opacity, isScaled});
        if (layer.sublayers.empty())
            return;
        AffineTransform inner =
            AffineTransform::translation(box.x - layer.bounds.x, box.y - layer.bounds.y).concatenating(own);
        for (const auto& sublayer : layer.sublayers) {
            if (sublayer)
                visitTree(*sublayer, inner, opacity, isScaled, mediaTime, visit);
        }
    }
};

} // namespace viewkit
