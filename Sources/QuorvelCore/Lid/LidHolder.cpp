/*
 * Builds the entry shown while lid mode is off and something else keeps a closed lid awake, and
 * its text line. `shown` settles on the cheap flags first and calls the two lookups only when they
 * can change the answer.
 */
#include "QuorvelCore/Lid/LidHolder.hpp"

namespace quorvel {

LidHolder LidHolder::app(std::string name) {
    LidHolder holder;
    holder.which = Case::app;
    holder.name = std::move(name);
    return holder;
}

LidHolder LidHolder::other() {
    return LidHolder{};
}

std::optional<LidHolder> LidHolder::shown(bool hasLid, std::optional<LidUnavailable> unavailable, bool lidOn,
                                          const std::function<bool()>& offByOther,
                                          const std::function<std::optional<std::string>()>& runningApp) {
    if (!hasLid || lidOn || unavailable)
        return std::nullopt;
    if (!offByOther())
        return std::nullopt;
    // A running app's name wins; when no app is found the holder falls back to `other`.
    if (auto name = runningApp())
        return app(*name);
    return other();
}

std::string LidHolder::line(bool canTakeOver) const {
    std::string text =
        which == Case::app ? name + " may keep the lid awake." : "Something else keeps the lid awake.";
    if (canTakeOver)
        text += "\nSwitch on to take over.";
    return text;
}

} // namespace quorvel
