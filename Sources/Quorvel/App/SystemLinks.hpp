#pragma once

#include <string>

namespace quorvel::SystemLinks {

/// The Accessibility list on the Privacy & Security page of System Settings.
const std::string& accessibility();

} // namespace quorvel::SystemLinks
