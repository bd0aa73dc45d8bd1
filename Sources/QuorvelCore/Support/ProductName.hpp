#pragma once

#include <string_view>

namespace quorvel {

/// The product's display name, as window titles, menu items, tooltips, log lines and messages show it.
inline constexpr std::string_view productDisplayName = "Quorvel";

} // namespace quorvel
