#pragma once

#include <string>

namespace quorvel::SystemLinks {

/// The Accessibility list on the Privacy & Security page of System Settings.
const std::string& accessibility();
/// The Login Items page of System Settings, where the owner approves or removes start at login.
const std::string& loginItems();

} // namespace quorvel::SystemLinks
