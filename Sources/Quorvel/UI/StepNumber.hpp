#pragma once

#include <cstdint>

#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The numbered jade badge of the first run: it marks the application's row in the Accessibility
/// picture and numbers the steps of the first-run card. VoiceOver skips it; the text beside it says
/// what it numbers.
struct StepNumber {
    static constexpr double diameter = 18;

    std::int64_t number = 1;

    viewkit::View body() const;

    bool operator==(const StepNumber&) const = default;
};

} // namespace quorvel
