#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ViewKit/Views/View.hpp"

namespace quorvel {

class AppModel;

/// The battery level at which lid mode lets the Mac sleep: a pop-up button over the model's battery
/// floor, its title "Sleep at battery" kept for accessibility only. Choosing a floor hands it to lid
/// mode even when it is the one already set.
struct LidBatteryPicker {
    static constexpr const char* title = "Sleep at battery";

    std::shared_ptr<AppModel> model;

    /// "10%", "20%", …
    static std::string optionText(std::int64_t percent);
    viewkit::View body() const;
};

} // namespace quorvel
