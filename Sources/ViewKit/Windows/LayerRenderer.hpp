#pragma once

#include <vector>

#include "ViewKit/Views/ContentView.hpp"

namespace viewkit {

class Layer;
class Painter;

/// Draws layer trees as the compositor shows them at a media time: each layer's contents in its
/// bounds around its position, with its presented opacity and scale, sublayers in its coordinates.
struct LayerRenderer {
    /// The layers' frames are in the painter's current coordinates.
    static void draw(Painter& painter, const std::vector<PlacedLayer>& layers, double mediaTime);
    /// One tree whose parent coordinates have their origin at the painter's current origin.
    static void draw(Painter& painter, const Layer& layer, double mediaTime);
};

} // namespace viewkit
