/*
 * Backs one application's defaults domain with a KeptFile. The values form a property-list
 * dictionary that is loaded lazily on the first get or set, and every set rewrites the whole file
 * through the KeptFile. Without a file, the same code runs on an in-memory dictionary.
 */
#include "MacSim/SimUserDefaults.hpp"

#include <utility>

#include "MacSim/SimMac.hpp"

namespace macsim {

namespace fs = std::filesystem;

SimUserDefaults::SimUserDefaults(fs::path file, StoreReports reports) {
    std::string name = file.filename().string();
    kept.emplace(std::move(file), std::move(name), "the defaults are used", std::move(reports));
}

// Refuses identifiers that would not stay one file name inside Preferences; the two-character view
// lets find_first_of also catch an embedded NUL, so "a/b" gives none.
std::optional<fs::path> SimUserDefaults::fileFor(const SimMac& mac, const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return mac.libraryFolder() / "Preferences" / (identifier + ".plist");
}

std::optional<fs::path> SimUserDefaults::file() const {
    if (!kept)
        return std::nullopt;
    return kept->path();
}

std::optional<fs::path> SimUserDefaults::damagedFile() const {
    if (!kept)
        return std::nullopt;
    return kept->damagedFile();
}

const PropertyList* SimUserDefaults::object(std::string_view key) {
    load();
    return values.find(key);
}

std::optional<bool> SimUserDefaults::boolean(std::string_view key) {
    const PropertyList* value = object(key);
    if (!value || value->kind != PropertyList::Kind::boolean)
        return std::nullopt;
    return value->boolean;
}

std::optional<std::int64_t> SimUserDefaults::dateSeconds(std::string_view key) {
    const PropertyList* value = object(key);
    if (!value || value->kind != PropertyList::Kind::date)
        return std::nullopt;
    return value->dateSeconds;
}

void SimUserDefaults::set(const std::string& key, PropertyList value) {
    load();
    bool replaced = false;
    // Replaces every entry with the key, keeping its place in the order; a new key goes at the
    // end.
    for (auto& [name, entry] : values.dictionary) {
        if (name == key) {
            entry = value;
            replaced = true;
        }
    }
    if (!replaced)
        values.dictionary.emplace_back(key, std::move(value));
    // A save that fails is told by the file; the value holds for as long as the domain lives.
    if (kept)
        kept->save(values.xml());
}

void SimUserDefaults::load() {
    // loaded is set before reading, so a failed read or damaged file is tried only once. Text that
    // does not parse as a dictionary is set aside, and the domain stays empty.
    if (loaded || !kept)
        return;
    loaded = true;
    const auto text = kept->read();
    if (!text)
        return;
    if (auto read = PropertyList::fromXml(*text); read && read->kind == PropertyList::Kind::dictionary) {
        values = std::move(*read);
        return;
    }
    kept->setAside();
}

} // namespace macsim
