#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Support/FileLog.hpp"

namespace quorvel {

/// Keeps the last lid-mode end across launches in lid-last-end.json: one flat, compact JSON object
/// with sorted keys, replaced whole through a temporary file and a rename. Main thread only.
class LidEndStore {
public:
    static constexpr const char* fileName = "lid-last-end.json";

    LidEndStore(const std::filesystem::path& folder, std::shared_ptr<FileLog> log);

    const std::filesystem::path& fileURL() const { return file; }

    /// The kept record, or none. A file that cannot be decoded is deleted with a warning; one that
    /// cannot be read is left as it is, with an error.
    std::optional<LidEndRecord> load();
    /// Writes the record, or deletes the file for none; true when the file now holds the record
    /// (for none: when no file is left). Fails, with a warning, while a file that could not be read
    /// is there.
    bool save(const std::optional<LidEndRecord>& record);

private:
    std::filesystem::path file;
    std::shared_ptr<FileLog> log;
    bool unreadableFileInPlace = false;
};

} // namespace quorvel
