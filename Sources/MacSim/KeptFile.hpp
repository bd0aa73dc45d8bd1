#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace macsim {

/// How a store of the simulated Mac tells of its file, in sentences: `problem` hears of a file that is
/// damaged or cannot be read and of a save that failed (the application logs an error), `recovery` of
/// the first save that works after one failed.
struct StoreReports {
    std::function<void(const std::string&)> problem;
    std::function<void(const std::string&)> recovery;
};

/// One file in which a store keeps what outlasts its process. Read when the store asks, set aside as
/// "<name>.bad" when the store cannot understand it, and written whole (a new file renamed over it) at
/// each save. A file that cannot be read, or is damaged and cannot be set aside, is never written over;
/// what the store holds then lasts as long as the process. A failed save is told once, with its reason,
/// until a save works again. Used by one thread at a time.
class KeptFile {
public:
    /// `name` is how the reports name the file; `fallback` says what the store uses when the file's
    /// content cannot be used ("the defaults are used").
    KeptFile(std::filesystem::path file, std::string name, std::string fallback, StoreReports reports);

    const std::filesystem::path& path() const { return file; }
    /// Where a damaged file is set aside: the file's name followed by ".bad".
    std::filesystem::path damagedFile() const;

    /// The file's bytes; none when there is no file, or when something is there that cannot be read
    /// (told, and then not written over while it is there).
    std::optional<std::string> read();
    /// The store could not understand what `read` gave: the file is set aside (told), or left in place
    /// when it cannot be and set aside before the next save.
    void setAside();
    /// Writes the bytes whole; false when they could not be (told, once until a save works again).
    bool save(std::string_view bytes);

private:
    /// Moves the file to damagedFile(), over an older one.
    std::error_code moveAside();
    bool fail(const std::string& reason);

    std::filesystem::path file;
    std::string name;
    std::string fallback;
    StoreReports reports;
    /// The file could not be read: it is not replaced while it is there.
    bool unreadable = false;
    /// A damaged file that could not be set aside is still at the path.
    bool damagedInPlace = false;
    /// The last save failed and was told.
    bool failing = false;
};

/// A kept file of one word on a line, from a table of values and their words: the value the file
/// names; none when there is no file or it cannot be read, and none, with the file set aside, when it
/// holds anything else.
template <typename Value, std::size_t count>
std::optional<Value> readKeptWord(KeptFile& file, const std::pair<Value, std::string_view> (&words)[count]) {
    const auto bytes = file.read();
    if (!bytes)
        return std::nullopt;
    std::string_view text = *bytes;
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    for (const auto& [value, word] : words) {
        if (text == word)
            return value;
    }
    file.setAside();
    return std::nullopt;
}

/// The file's text for a value of the table.
template <typename Value, std::size_t count>
std::string keptWordText(const std::pair<Value, std::string_view> (&words)[count], Value value) {
    for (const auto& [candidate, word] : words) {
        if (candidate == value)
            return std::string(word) + "\n";
    }
    return {};
}

} // namespace macsim
