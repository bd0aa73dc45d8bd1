#pragma once

#include <string>
#include <utility>

#include "QuorvelCore/Support/SystemNames.hpp"

/// Restores the pane's old name when a test renamed it.
struct PaneName {
    explicit PaneName(std::string name) { quorvel::SystemNames::setAccessibility(std::move(name)); }
    ~PaneName() {
        quorvel::SystemNames::setAccessibility(std::string(quorvel::SystemNames::olderAccessibility));
    }
};
