#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Dispatch/RunLoop.hpp"
#include "Quorvel/UI/ColorScheme.hpp"
#include "QuorvelCore/Support/OrbBreath.hpp"
#include "ViewKit/Graphics/Image.hpp"
#include "ViewKit/Graphics/TextSystem.hpp"

namespace quorvel {

/// The orb's soft layers rendered to bitmaps, once per part, scheme and rendering scale, and kept
/// while some layer shows them or until the interface lets go of what none shows. Main thread only.
struct OrbArt {
    using Cache = std::map<std::string, viewkit::Image>;

    /// The process's cache.
    static const Cache& cache();
    /// Removes the pictures that nothing but the cache holds; how many went. One asked for later is
    /// rendered again.
    static std::size_t releaseUnused();
    /// The shortest decimal that reads back as the same number, always with a fractional part:
    /// "2.0", "1.81", "3.62".
    static std::string scaleText(double scale);
    /// "<part>-<scheme>-<scale>", as "wave-dark-3.62".
    static std::string key(OrbBreath::Part part, ColorScheme scheme, double scale);
    /// The cached picture, or `OrbView::part` rendered at `scale` on the run loop's behalf and kept;
    /// none when it cannot be rendered (nothing is kept then, so a later call tries again).
    static std::optional<viewkit::Image> image(OrbBreath::Part part, ColorScheme scheme, double scale,
                                               const std::shared_ptr<dispatch::RunLoop>& loop,
                                               const std::shared_ptr<viewkit::TextSystem>& text = nullptr);
};

} // namespace quorvel
