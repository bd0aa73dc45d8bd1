#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <unordered_map>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Graphics/TextLayout.hpp"
#include "ViewKit/Graphics/TextSpec.hpp"

namespace viewkit {

/// Lays out text with Pango in Inter (DejaVu for what Inter lacks), under a fontconfig configuration
/// of its own so that text looks the same on every machine. Keeps recent layouts, so laying out the
/// same text again costs a lookup. Main thread only.
class TextSystem {
public:
    /// Loads the fontconfig file; nothing when it cannot be read or names no usable font.
    static std::shared_ptr<TextSystem> make(const std::filesystem::path& fontConfigFile);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    /// The layout of `spec`, from the cache when an equal spec was laid out recently.
    std::shared_ptr<const TextLayout> layout(const TextSpec& spec);
    Size measure(const TextSpec& spec) { return layout(spec)->size(); }

    /// How many layouts are kept; the least recently used go first.
    static constexpr std::size_t cacheCapacity = 512;

private:
    struct Fonts;
    explicit TextSystem(std::shared_ptr<Fonts> fonts);
    std::shared_ptr<const TextLayout> makeLayout(const TextSpec& spec) const;

    struct Entry {
        std::shared_ptr<const TextLayout> layout;
        std::list<const TextSpec*>::iterator recency;
    };
    std::shared_ptr<Fonts> fonts;
    std::unordered_map<TextSpec, Entry> cache;
    std::list<const TextSpec*> recentFirst;
};

} // namespace viewkit
