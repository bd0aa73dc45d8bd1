#include "MacSim/SimUserDefaults.hpp"

#include <system_error>
#include <utility>

#include "MacSim/SimMac.hpp"
#include "MacSim/SimState.hpp"

namespace macsim {

namespace fs = std::filesystem;

SimUserDefaults::SimUserDefaults(fs::path file, std::function<void(const std::string&)> report)
    : path(std::move(file)), report(std::move(report)) {}

std::optional<fs::path> SimUserDefaults::fileFor(const SimMac& mac, const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return mac.libraryFolder() / "Preferences" / (identifier + ".plist");
}

std::optional<fs::path> SimUserDefaults::damagedFile() const {
    if (!path)
        return std::nullopt;
    return fs::path(*path).concat(".bad");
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
    for (auto& [name, entry] : values.dictionary) {
        if (name == key) {
            entry = value;
            replaced = true;
        }
    }
    if (!replaced)
        values.dictionary.emplace_back(key, std::move(value));
    save();
}

void SimUserDefaults::load() {
    if (loaded || !path)
        return;
    loaded = true;
    const std::string name = path->filename().string();
    std::error_code error;
    const auto status = fs::symlink_status(*path, error);
    if (error || !fs::exists(status))
        return;
    const auto text = fs::is_regular_file(*path, error) ? SimState::readFile(*path) : std::nullopt;
    if (!text) {
        unreadable = true;
        tell(name + " could not be read; the defaults are used and the file is left as it is.");
        return;
    }
    if (auto read = PropertyList::fromXml(*text); read && read->kind == PropertyList::Kind::dictionary) {
        values = std::move(*read);
        return;
    }
    // Set aside first, so that the report says where the damaged file really is.
    if (setAside()) {
        tell(name + " is damaged; it is kept as " + damagedFile()->filename().string() +
             " and the defaults are used.");
    } else {
        damagedInPlace = true;
        tell(name + " is damaged; it is left in place and the defaults are used.");
    }
}

void SimUserDefaults::save() {
    if (!path || unreadable)
        return;
    const std::string name = path->filename().string();
    if (damagedInPlace) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(*path, error)) && !setAside()) {
            tell("Could not keep the damaged " + name + " aside; it is not saved.");
            return;
        }
        damagedInPlace = false;
    }
    if (!SimState::writeFile(*path, values.xml()))
        tell("Could not save " + name + ".");
}

bool SimUserDefaults::setAside() {
    std::error_code error;
    fs::rename(*path, *damagedFile(), error);
    return !error;
}

void SimUserDefaults::tell(const std::string& problem) const {
    if (report)
        report(problem);
}

} // namespace macsim
