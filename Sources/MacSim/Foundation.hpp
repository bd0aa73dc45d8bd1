#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace macsim {

/// The current user's login name on the current simulated Mac; empty when none is current.
std::string NSUserName();

/// The current user's folders, as host paths inside the current Mac's sandbox; none when no Mac
/// is current.
enum class SearchPathDirectory { libraryDirectory, applicationSupportDirectory };
std::optional<std::filesystem::path> userDirectory(SearchPathDirectory directory);

} // namespace macsim
