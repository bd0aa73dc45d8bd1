#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// What a load produced: the settings to use, and one sentence for the owner when something went
/// wrong that they should know.
struct SettingsLoadResult {
    AppSettings settings;
    std::optional<std::string> problem;

    bool operator==(const SettingsLoadResult&) const = default;
};

/// Keeps the owner's settings in settings.json of one folder: loaded once at start-up, saved whole
/// and atomically after every change. Main thread only.
class SettingsStore {
public:
    static constexpr const char* fileName = "settings.json";

    /// Touches no file.
    SettingsStore(std::filesystem::path folder, std::shared_ptr<FileLog> log);

    const std::filesystem::path& folder() const { return folderPath; }
    const std::filesystem::path& fileURL() const { return filePath; }
    /// settings.json.bad beside the file: where a damaged file is set aside.
    std::filesystem::path damagedFileURL() const;

    /// Never fails: a missing file gives the defaults (saved at once), an unreadable one the defaults
    /// (not saved), a damaged one the defaults once it is set aside, a readable one its normalised
    /// settings.
    SettingsLoadResult load();
    /// Writes the whole record with the current version; false after logging the failure. While a
    /// damaged file could not be set aside, every save tries that first, and while a file that could
    /// not be read is there, every save fails: neither writes over the owner's only copy.
    bool save(const AppSettings& settings);

    /// True when the file names a shortcut or theme that is no case name.
    static bool hasUnknownNames(std::string_view bytes);

private:
    /// Moves the damaged file to damagedFileURL, replacing an older copy; the failure, unlogged.
    std::optional<PlatformError> keepDamagedFile();
    void logSetAsideFailure(const PlatformError& error);

    std::filesystem::path folderPath;
    std::filesystem::path filePath;
    std::shared_ptr<FileLog> log;
    bool damagedFileInPlace = false;
    bool unreadableFileInPlace = false;
};

} // namespace quorvel
