#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ViewKit/Views/View.hpp"

namespace quorvel {

class AppModel;

/// How long lid mode lasts: a pop-up button over the model's lid timer, its title "Ends after" kept
/// for accessibility only. Its owner redraws it when the settings change.
struct LidHoursPicker {
    static constexpr const char* title = "Ends after";

    std::shared_ptr<AppModel> model;

    /// "Never" for 0, else "1 hour", "2 hours", …
    static std::string optionText(std::int64_t hours);
    viewkit::View body() const;
};

} // namespace quorvel
