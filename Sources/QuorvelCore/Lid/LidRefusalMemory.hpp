#pragma once

#include <optional>
#include <string>

#include "QuorvelCore/Lid/LidStartRefusal.hpp"

namespace quorvel {

/// Keeps start refusals from being shown over and over: a refusal is shown only when its kind
/// differs from the kind shown last, until the memory is reset.
struct LidRefusalMemory {
    std::optional<std::string> lastShown; // the kind shown last

    /// Whether to show the refusal; remembers its kind when it says yes.
    bool shouldShow(const LidStartRefusal& refusal);
    void reset() { lastShown.reset(); }

    bool operator==(const LidRefusalMemory&) const = default;
};

} // namespace quorvel
