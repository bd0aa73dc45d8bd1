#pragma once

#include <functional>
#include <string>

#include "QuorvelCore/Support/Presentation.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The boxed problem message under the popover's title: a caution or critical box with an icon, the
/// title, the explanation and the buttons that fix the problem.
///
/// | callout                      | buttons                                  | disabled       |
/// |------------------------------|------------------------------------------|----------------|
/// | critical, openSettings       | "Open System Settings", "Show Log"       | never          |
/// | critical, otherwise          | "Restart", "Show Log"                    | never          |
/// | caution, openSettings        | "Open System Settings"                   | while checking |
/// | caution, checkAgain          | "Check again" ("Checking…" meanwhile)    | while checking |
/// | caution, no action           | none                                     |                |
struct CalloutView {
    static constexpr double cornerRadius = 12;
    static constexpr double borderOpacity = 0.16;

    Presentation::Callout callout;
    /// A check the owner asked for is running.
    bool checking = false;
    /// The first button's action; the owner decides what fixes the problem.
    std::function<void()> primary;
    std::function<void()> showLog;
    /// Speaks a text to VoiceOver; called with the title each time the callout comes into view.
    std::function<void(const std::string&)> announce;

    viewkit::View body() const;
};

} // namespace quorvel
