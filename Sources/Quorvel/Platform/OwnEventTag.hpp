#pragma once

#include <cstdint>

namespace quorvel {

/// Four ASCII characters, "QVRL", that no ordinary input carries. The input sender writes them into the
/// user-data field of every cursor move and scroll of visible movement, the motion guard tells those
/// events from the owner's by them, and the global shortcut's hot key is signed with them.
inline constexpr std::uint32_t ownEventTag =
    (std::uint32_t{'Q'} << 24) | (std::uint32_t{'V'} << 16) | (std::uint32_t{'R'} << 8) | std::uint32_t{'L'};

} // namespace quorvel
