/*
 * Loads and saves the settings JSON in one folder and logs through FileLog. load removes leftover
 * temporary copies and writes defaults when the file is absent. Otherwise it reads, decodes and
 * normalizes the file. An unreadable file, or a damaged one that cannot be set aside, raises a
 * flag so later saves leave it alone. A damaged file that can be set aside is renamed to the .bad
 * path and replaced by defaults. save checks those flags, then atomically writes a copy stamped
 * with the current version.
 */
#include "QuorvelCore/Support/SettingsStore.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "QuorvelCore/Support/FileIO.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* unreadableProblem =
    "Quorvel could not read its settings file and is using the default settings for now.";
constexpr const char* damagedProblem =
    "Your settings file was damaged, so Quorvel went back to the default settings.";

// JSON reading and writing failures carry the platform's coder error codes.
constexpr const char* coderErrorDomain = "NSCocoaErrorDomain";
constexpr long long coderReadCorruptError = 4864;
constexpr long long coderInvalidValueError = 4866;
constexpr long long coderWriteUnknownError = 512;

// "[json.exception.parse_error.101] parse error at ..." without the library's bracketed tag.
std::string readableJSONError(const char* what) {
    std::string text(what);
    if (!text.empty() && text.front() == '[') {
        auto end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

// Any exception becomes a message in failure and an empty result; fromJSON also gets failure to
// report its own reason.
std::optional<AppSettings> decode(const std::string& bytes, std::string& failure) {
    try {
        return AppSettings::fromJSON(json::parse(bytes), &failure);
    } catch (const json::exception& error) {
        // Syntax errors, numbers too large for a double, text that is not UTF-8.
        failure = std::string("The data is not valid JSON: ").append(readableJSONError(error.what()));
    } catch (const std::exception& error) {
        failure = std::string("The data could not be read: ") + error.what();
    }
    return std::nullopt;
}

} // namespace

SettingsStore::SettingsStore(fs::path folder, std::shared_ptr<FileLog> log)
    : folderPath(std::move(folder)), filePath(folderPath / fileName), log(std::move(log)) {}

// The settings file's full path with ".bad" appended.
fs::path SettingsStore::damagedFileURL() const {
    return fs::path(filePath).concat(".bad");
}

SettingsLoadResult SettingsStore::load() {
    // A save cut short by a crash or a kill leaves its whole temporary copy behind.
    removeLeftoverTemporaries(folderPath,
                              [&](std::string_view name) { return isAtomicTemporaryName(name, filePath); });
    // Defaults are returned even when this first save fails.
    if (isAbsent(filePath)) {
        AppSettings defaults;
        save(defaults); // a failed save only logs
        return {defaults, std::nullopt};
    }

    PlatformError readError;
    auto bytes = readWholeFile(filePath, &readError);
    if (!bytes) {
        log->error(std::string(fileName) + " could not be read; the defaults are used for this session.",
                   readError);
        unreadableFileInPlace = true; // nor is it written over while it is there
        return {AppSettings{}, unreadableProblem};
    }

    std::string failure;
    if (auto decoded = decode(*bytes, failure)) {
        // normalized replaces unsupported values with defaults. The warning is logged when that
        // changed anything or when a shortcut or theme name is unknown.
        AppSettings settings = decoded->normalized();
        if (hasUnknownNames(*bytes) || settings != *decoded)
            log->warn(std::string(fileName) + " had unsupported values; their defaults are used instead.");
        return {settings, std::nullopt};
    }

    // Set aside first, so that the line says where the damaged file really is.
    const auto setAsideFailure = keepDamagedFile();
    const std::string whereItIs =
        setAsideFailure ? "it is left in place" : "it is kept as " + damagedFileURL().filename().string();
    log->error(std::string(fileName) + " is damaged; " + whereItIs + " and the defaults are used.",
               PlatformError{coderErrorDomain, coderReadCorruptError, failure});
    AppSettings defaults;
    if (setAsideFailure) {
        logSetAsideFailure(*setAsideFailure);
        damagedFileInPlace = true; // the owner's only copy is not written over
    } else {
        save(defaults);
    }
    return {defaults, damagedProblem};
}

bool SettingsStore::save(const AppSettings& settings) {
    // While the unreadable file exists, every save refuses. Once the file is gone, the flag clears
    // and saving resumes.
    if (unreadableFileInPlace) {
        if (!isAbsent(filePath)) {
            log->error("Could not save settings.json.",
                       PlatformError{coderErrorDomain, coderWriteUnknownError,
                                     "The file could not be read, so it is not written over."});
            return false;
        }
        unreadableFileInPlace = false;
    }
    // Each save retries setting the damaged file aside. The flag clears once that works or the
    // file is gone.
    if (damagedFileInPlace) {
        if (!isAbsent(filePath)) {
            if (const auto failure = keepDamagedFile()) {
                logSetAsideFailure(*failure);
                return false;
            }
        }
        damagedFileInPlace = false;
    }

    // A copy leaves the caller's settings untouched and always carries the current version.
    AppSettings copy = settings;
    copy.version = AppSettings::currentVersion;
    auto fail = [&](const PlatformError& error) {
        log->error("Could not save settings.json.", error);
        return false;
    };

    std::error_code folderError;
    // The folder may not exist yet; the error_code overload reports failure instead of throwing.
    fs::create_directories(folderPath, folderError);
    if (folderError)
        return fail(PlatformError::fromErrorCode(folderError));

    std::string bytes;
    try {
        // Indents by two spaces. Throws when a string is not UTF-8.
        bytes = copy.toJSON().dump(2);
    } catch (const json::exception& error) {
        // Text that is not UTF-8 cannot be written as JSON.
        return fail(PlatformError{coderErrorDomain, coderInvalidValueError, readableJSONError(error.what())});
    }

    if (auto error = writeFileAtomically(filePath, bytes))
        return fail(*error);
    return true;
}

// Parses the bytes again and checks only the shortcut and theme strings. It returns true when
// either is not a known name. Bytes that do not parse, or are not an object, give false.
bool SettingsStore::hasUnknownNames(std::string_view bytes) {
    json object;
    try {
        object = json::parse(bytes);
    } catch (const json::exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!object.is_object())
        return false;
    if (auto shortcut = object.find("shortcut");
        shortcut != object.end() && shortcut->is_string() &&
        !fromText<ShortcutChoice>(shortcut->get_ref<const std::string&>()))
        return true;
    if (auto theme = object.find("theme"); theme != object.end() && theme->is_string())
        return !fromText<AppTheme>(theme->get_ref<const std::string&>());
    return false;
}

// Removes an older .bad copy, then renames the file onto that path. The first error skips the
// remaining steps and is returned; success gives none.
std::optional<PlatformError> SettingsStore::keepDamagedFile() {
    fs::path damaged = damagedFileURL();
    std::error_code error;
    bool olderCopy = fs::exists(damaged, error);
    if (!error && olderCopy)
        fs::remove(damaged, error);
    if (!error)
        fs::rename(filePath, damaged, error);
    if (error)
        return PlatformError::fromErrorCode(error);
    return std::nullopt;
}

// Shared by load and save so both log the same line.
void SettingsStore::logSetAsideFailure(const PlatformError& error) {
    log->error("Could not keep the damaged settings.json aside.", error);
}

} // namespace quorvel
