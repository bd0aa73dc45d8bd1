#include "QuorvelCore/Lid/LidEndStore.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "QuorvelCore/Support/FileIO.hpp"

namespace quorvel {

namespace {

constexpr const char* saveFailed = "Could not save the kept lid-mode end.";
constexpr const char* writeFailed = "Could not write the kept lid-mode end.";

/// A random (version 4) UUID in its canonical upper-case form.
std::optional<std::string> makeUuid() {
    std::array<unsigned char, 16> bytes{};
    try {
        std::random_device device;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            auto word = static_cast<std::uint32_t>(device());
            for (std::size_t j = 0; j < 4; ++j)
                bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
        }
    } catch (const std::exception&) {
        return std::nullopt; // no entropy source
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

constexpr std::string_view temporaryPrefix = ".lid-last-end.";

/// Whether a name is one of the temporary files a save writes: the prefix and a UUID in its
/// canonical upper-case form.
bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix))
        return false;
    const auto uuid = name.substr(temporaryPrefix.size());
    if (uuid.size() != 36)
        return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

/// Whole-number dates are written as integers, as the platform's JSON writer does.
nlohmann::json dateNumber(double seconds) {
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    if (seconds == std::trunc(seconds) && std::fabs(seconds) < int64Limit)
        return static_cast<std::int64_t>(seconds);
    return seconds;
}

/// The file's bytes for a record; none when it cannot be encoded.
std::optional<std::string> encode(const LidEndRecord& record) {
    double at = record.end.at.secondsSinceReference;
    if (!std::isfinite(at))
        return std::nullopt; // JSON has no such number
    // The default object keeps its keys sorted.
    nlohmann::json json = nlohmann::json::object();
    json["at"] = dateNumber(at);
    if (record.end.batteryLevel)
        json["batteryLevel"] = *record.end.batteryLevel;
    json["reason"] = std::string(toText(record.end.reason));
    json["shown"] = record.shown;
    json["sleepBackOn"] = record.end.sleepBackOn;
    try {
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

/// The record in the file's bytes: keys in any order, unknown keys ignored, "batteryLevel"
/// missing or null, "shown" missing.
std::optional<LidEndRecord> decode(const std::string& bytes) {
    try {
        nlohmann::json json = nlohmann::json::parse(bytes);
        if (!json.is_object())
            return std::nullopt;

        auto reasonEntry = json.find("reason");
        auto atEntry = json.find("at");
        auto sleepEntry = json.find("sleepBackOn");
        if (reasonEntry == json.end() || !reasonEntry->is_string())
            return std::nullopt;
        if (atEntry == json.end() || !atEntry->is_number())
            return std::nullopt;
        if (sleepEntry == json.end() || !sleepEntry->is_boolean())
            return std::nullopt;
        auto reason = fromText<LidEnd::Reason>(reasonEntry->get_ref<const std::string&>());
        if (!reason)
            return std::nullopt;

        LidEndRecord record;
        record.end.reason = *reason;
        record.end.at = Date{atEntry->get<double>()};
        record.end.sleepBackOn = sleepEntry->get<bool>();

        auto levelEntry = json.find("batteryLevel");
        if (levelEntry != json.end() && !levelEntry->is_null()) {
            if (!levelEntry->is_number_integer())
                return std::nullopt;
            if (levelEntry->is_number_unsigned() &&
                levelEntry->get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            record.end.batteryLevel = levelEntry->get<std::int64_t>();
        }

        auto shownEntry = json.find("shown");
        if (shownEntry != json.end()) {
            if (!shownEntry->is_boolean())
                return std::nullopt;
            record.shown = shownEntry->get<bool>();
        }
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

LidEndStore::LidEndStore(const std::filesystem::path& folder, std::shared_ptr<FileLog> log)
    : file(folder / fileName), log(std::move(log)) {}

std::optional<LidEndRecord> LidEndStore::load() {
    // A save cut short by a crash or a kill leaves its whole temporary copy behind.
    removeLeftoverTemporaries(file.parent_path(), isTemporaryName);
    PlatformError readError;
    auto bytes = readWholeFile(file, &readError);
    if (!bytes) {
        // A file that is there but cannot be read is no missing one: it is told, and kept.
        if (!isAbsent(file)) {
            log->error(std::string(fileName) + " could not be read; it is left as it is.", readError);
            unreadableFileInPlace = true;
        }
        return std::nullopt;
    }
    if (auto record = decode(*bytes))
        return record;
    log->warn("The kept lid-mode end could not be read; it is deleted.");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return std::nullopt;
}

bool LidEndStore::save(const std::optional<LidEndRecord>& record) {
    if (unreadableFileInPlace) {
        if (!isAbsent(file)) {
            log->warn(saveFailed);
            return false;
        }
        unreadableFileInPlace = false;
    }
    if (!record) {
        // A record that stays on disk would come back at the next launch, so a failed delete
        // is a failed save.
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error) {
            log->warn(saveFailed);
            return false;
        }
        return true;
    }

    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        log->warn(saveFailed);
        return false;
    }
    auto bytes = encode(*record);
    if (!bytes) {
        log->warn(saveFailed);
        return false;
    }

    auto uuid = makeUuid();
    if (!uuid) {
        log->warn(writeFailed);
        return false;
    }
    std::filesystem::path temporary = file.parent_path() / (std::string(temporaryPrefix) + *uuid);
    FileDescriptor output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // Held until the rename, so that another copy's cleanup of leftovers leaves it alone.
    if (output.get() < 0 || !holdNewTemporary(output.get(), temporary)) {
        log->warn(writeFailed);
        return false;
    }
    const FileDescriptor held(::fcntl(output.get(), F_DUPFD_CLOEXEC, 0));
    // The mode is set explicitly so that the process's umask cannot change it.
    // Flushed before the rename, so that after a power cut the file is the old one or the new one whole.
    bool written =
        ::fchmod(output.get(), 0600) == 0 && !writeAll(output.get(), *bytes) && ::fsync(output.get()) == 0;
    if (!output.close() || !written) {
        ::unlink(temporary.c_str());
        log->warn(writeFailed);
        return false;
    }

    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        log->warn(saveFailed);
        return false;
    }
    syncFolder(file.parent_path());
    return true;
}

} // namespace quorvel
