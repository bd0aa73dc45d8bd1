#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "MacSim/KeptFile.hpp"
#include "MacSim/PropertyList.hpp"

namespace macsim {

class SimMac;

/// The user defaults of one application, as the system keeps them: the domain of its bundle
/// identifier, a property list in the owner's ~/Library/Preferences named after it. The file is read
/// when the domain is first asked for a value or given one, and written whole (a new file renamed over
/// it) at every change. A file that is no property-list dictionary is set aside as "<name>.bad" and the
/// domain starts empty; one that cannot be set aside, or cannot be read at all, is never written over,
/// and the domain's values then last as long as it does. Used on the main thread only.
class SimUserDefaults {
public:
    /// A domain kept in memory only.
    SimUserDefaults() = default;
    /// The domain kept in `file`; `reports` hear, in a sentence, of a file that was damaged or
    /// unreadable, of a change that could not be saved and of the first save that works after that.
    SimUserDefaults(std::filesystem::path file, StoreReports reports);

    /// Where a Mac keeps an application's domain: ~/Library/Preferences/<identifier>.plist. None for an
    /// identifier that cannot name a file of that folder (empty, "." or "..", or holding a slash).
    static std::optional<std::filesystem::path> fileFor(const SimMac& mac, const std::string& identifier);

    /// The value for a key; none when the domain has none.
    const PropertyList* object(std::string_view key);
    /// The value when it is of that kind; none otherwise.
    std::optional<bool> boolean(std::string_view key);
    std::optional<std::int64_t> dateSeconds(std::string_view key);
    /// Sets the key's value and saves the domain.
    void set(const std::string& key, PropertyList value);

    std::optional<std::filesystem::path> file() const;
    /// Where a damaged file is set aside: the file's name followed by ".bad".
    std::optional<std::filesystem::path> damagedFile() const;

private:
    void load();

    std::optional<KeptFile> kept;
    PropertyList values = PropertyList::dict({});
    bool loaded = false;
};

} // namespace macsim
