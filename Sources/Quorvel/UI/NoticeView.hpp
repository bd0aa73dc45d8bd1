#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/UI/HoverState.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The grey message with a close button: the application's one-line notice, or the note on how lid
/// mode last ended. The text wraps over as many lines as it needs and is never cut short.
struct NoticeView {
    static constexpr double padding = 10;
    static constexpr double cornerRadius = 12;
    static constexpr double fillOpacity = 0.05;

    /// Shown verbatim.
    std::string text;
    /// The close button's label.
    std::string closeLabel;
    std::function<void()> dismiss;
    /// The close button's hover flag, owned by the notice's owner.
    std::shared_ptr<HoverState> closeHover;
    /// Speaks a text to VoiceOver; called with `text` each time the notice comes into view.
    std::function<void(const std::string&)> announce;

    viewkit::View body() const;
};

} // namespace quorvel
