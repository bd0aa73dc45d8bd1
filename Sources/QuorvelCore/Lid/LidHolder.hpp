#pragma once

#include <functional>
#include <optional>
#include <string>

#include "QuorvelCore/Lid/LidTypes.hpp"

namespace quorvel {

/// Who else keeps a closed lid awake while lid mode is off: another application by its display
/// name, or something else (a manual setting, an unknown holder).
struct LidHolder {
    enum class Case { app, other };

    Case which = Case::other;
    std::string name; // app: the other application's display name

    static LidHolder app(std::string name);
    static LidHolder other();

    /// The holder to show, if any. The two questions are asked only when nothing earlier decides:
    /// there is no lid, lid mode is on or unavailable, or sleep is not switched off by someone else.
    static std::optional<LidHolder> shown(bool hasLid, std::optional<LidUnavailable> unavailable, bool lidOn,
                                          const std::function<bool()>& offByOther,
                                          const std::function<std::optional<std::string>()>& runningApp);

    std::string line(bool canTakeOver) const;

    bool operator==(const LidHolder&) const = default;
};

} // namespace quorvel
