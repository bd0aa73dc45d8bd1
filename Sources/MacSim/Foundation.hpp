#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace macsim {

/// The current user's login name on the current simulated Mac; empty when none is current.
std::string NSUserName();

/// The current user's folders, as host paths inside the current Mac's sandbox; none when no Mac
/// is current.
enum class SearchPathDirectory { libraryDirectory, applicationSupportDirectory };
std::optional<std::filesystem::path> userDirectory(SearchPathDirectory directory);

/// FileManager's fileExists(atPath:) on the current Mac: a Mac system path is looked up in its
/// sandbox, a host path inside the sandbox as it is; false when no Mac is current.
bool fileExistsAtPath(std::string_view path);

/// The process's real user identifier as the current Mac sees it: its owner's (the host's own
/// without a Mac).
std::uint32_t getuid();

/// The current Mac's process thermal state: 0 nominal, 1 fair, 2 serious, 3 critical (0 with no Mac).
int thermalState();

/// A kernel value by name, as sysctlbyname reads it: a value that is a whole decimal number is a
/// 32-bit integer, any other a zero-terminated string. With `value` null only its size is given.
/// 0 on success; -1 (unknown name, no Mac, or a buffer too small) otherwise.
int sysctlbyname(const char* name, void* value, std::size_t* size, const void* newValue, std::size_t newSize);

} // namespace macsim
