#include "MacSim/SimBundle.hpp"

#include <fstream>
#include <sstream>

namespace macsim {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    return static_cast<bool>(stream.flush());
}

std::string macPathOf(const SimPathMap& paths, const fs::path& real) {
    return paths.mac(real).value_or(fs::absolute(real).lexically_normal().generic_string());
}

std::string bundleName(const std::string& bundlePath) {
    return fs::path(bundlePath).stem().string();
}

} // namespace

const PropertyValue* SimBundle::object(const std::string& key) const {
    if (!infoDictionary)
        return nullptr;
    auto entry = infoDictionary->find(key);
    return entry == infoDictionary->end() ? nullptr : &entry->second;
}

SimBundle SimBundle::read(const SimPathMap& paths, const std::string& bundlePath) {
    SimBundle bundle{bundlePath, std::nullopt, std::nullopt};
    if (auto text = readText(paths.real(bundlePath) / "Contents" / "Info.plist"))
        bundle.infoDictionary = SimPropertyList::parse(*text);
    if (auto identifier = bundle.object(identifierKey)) {
        if (auto text = std::get_if<std::string>(identifier))
            bundle.bundleIdentifier = *text;
    }
    return bundle;
}

SimBundle SimBundle::main(const SimPathMap& paths, const fs::path& executable) {
    fs::path file = fs::absolute(executable).lexically_normal();
    fs::path macOS = file.parent_path();
    fs::path contents = macOS.parent_path();
    fs::path bundle = contents.parent_path();
    if (macOS.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app") {
        std::string bundlePath = macPathOf(paths, bundle);
        if (paths.mac(bundle))
            return read(paths, bundlePath);
        // A bundle outside the sandbox is still read from where it is.
        SimBundle outside = read(SimPathMap("/"), bundle.generic_string());
        outside.bundlePath = bundlePath;
        return outside;
    }
    return SimBundle{macPathOf(paths, macOS), std::nullopt, std::nullopt};
}

bool SimBundle::make(const SimPathMap& paths, const std::string& bundlePath, const PropertyDictionary& info,
                     const std::optional<std::string>& executableText) {
    fs::path contents = paths.real(bundlePath) / "Contents";
    std::error_code error;
    fs::create_directories(contents / "MacOS", error);
    if (error || !writeText(contents / "Info.plist", SimPropertyList::xml(info)))
        return false;
    if (!executableText)
        return true;
    fs::path program = contents / "MacOS" / bundleName(bundlePath);
    if (!writeText(program, *executableText))
        return false;
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    return !error;
}

} // namespace macsim
