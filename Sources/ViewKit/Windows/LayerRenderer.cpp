#include "ViewKit/Windows/LayerRenderer.hpp"

#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Layers/Layer.hpp"

namespace viewkit {

void LayerRenderer::draw(Painter& painter, const std::vector<PlacedLayer>& layers, double mediaTime) {
    for (const PlacedLayer& placed : layers) {
        if (!placed.layer)
            continue;
        auto saved = painter.saved();
        painter.translate(placed.frame.x, placed.frame.y);
        draw(painter, *placed.layer, mediaTime);
    }
}

void LayerRenderer::draw(Painter& painter, const Layer& layer, double mediaTime) {
    double opacity = layer.presentationOpacity(mediaTime);
    if (!(opacity > 0))
        return;
    double scale = layer.presentationScale(mediaTime);
    if (!(scale > 0))
        return;
    auto saved = painter.saved();
    painter.translate(layer.position.x, layer.position.y);
    if (scale != 1)
        painter.scaleBy(scale, scale);
    Rect box{-layer.bounds.width / 2, -layer.bounds.height / 2, layer.bounds.width, layer.bounds.height};
    // With sublayers the opacity applies to the whole tree at once, as one picture.
    bool grouped = !layer.sublayers.empty() && opacity < 1;
    if (grouped)
        painter.beginGroup();
    if (layer.contents && layer.contents->isValid()) {
        // Scaled layers move every frame: the fast filter keeps that cheap.
        Filter filter = scale != 1 ? Filter::fast : Filter::good;
        painter.drawImage(*layer.contents, box, grouped ? 1 : opacity, BlendMode::normal, filter);
    }
    if (!layer.sublayers.empty()) {
        auto inner = painter.saved();
        painter.translate(box.x - layer.bounds.x, box.y - layer.bounds.y);
        for (const auto& sublayer : layer.sublayers) {
            if (sublayer)
                draw(painter, *sublayer, mediaTime);
        }
    }
    if (grouped)
        painter.endGroup(opacity);
}

} // namespace viewkit
