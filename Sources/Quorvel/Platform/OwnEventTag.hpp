#pragma once

#include <cstdint>

namespace quorvel {

/// "QRVL": written into the user-data field of visible movement's own cursor moves and scrolls, so
/// the click guard tells them from the owner's; also the global hot key's signature. Ordinary input
/// never carries it.
inline constexpr std::uint32_t ownEventTag = 0x5152564C;

} // namespace quorvel
