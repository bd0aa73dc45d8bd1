#pragma once

namespace quorvel {

/// Whether anybody can see a surface, so that animations run only then.
struct Seen {
    static constexpr bool canSee(bool windowVisible, bool displaysAsleep, bool locked) {
        return windowVisible && !displaysAsleep && !locked;
    }
};

} // namespace quorvel
