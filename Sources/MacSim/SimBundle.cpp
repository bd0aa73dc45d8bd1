/*
 * Reads and lays out application bundles. read and main both end in readHost, which parses
 * Contents/Info.plist from a host folder and takes the identifier from it, and make writes that
 * same layout. Callers always deal in Mac paths; the sandbox turns them into host folders for the
 * file work and back for the reported bundle path.
 */
#include "MacSim/SimBundle.hpp"

#include "MacSim/SimState.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

SimBundle readHost(const fs::path& folder, std::string bundlePath) {
    SimBundle bundle{std::move(bundlePath), std::nullopt, std::nullopt};
    // A missing or unparsable Info.plist, or one that is not a dictionary, leaves infoDictionary
    // empty and so also no identifier.
    if (auto text = SimState::readFile(folder / "Contents" / "Info.plist")) {
        auto info = PropertyList::fromXml(*text);
        if (info && info->kind == PropertyList::Kind::dictionary)
            bundle.infoDictionary = std::move(info);
    }
    // Only a string CFBundleIdentifier becomes the identifier; any other kind is ignored.
    if (auto identifier = bundle.object(SimBundle::identifierKey);
        identifier && identifier->kind == PropertyList::Kind::string)
        bundle.bundleIdentifier = identifier->string;
    return bundle;
}

} // namespace

const PropertyList* SimBundle::object(std::string_view key) const {
    return infoDictionary ? infoDictionary->find(key) : nullptr;
}

SimBundle SimBundle::read(const Sandbox& sandbox, const std::string& bundlePath) {
    return readHost(sandbox.hostPath(bundlePath), bundlePath);
}

SimBundle SimBundle::main(const Sandbox& sandbox, const fs::path& executable) {
    // Normalized first so that a relative path or ".." parts still show the layout.
    fs::path file = fs::absolute(executable).lexically_normal();
    fs::path macOS = file.parent_path();
    fs::path contents = macOS.parent_path();
    fs::path bundle = contents.parent_path();
    // /x/Foo.app/Contents/MacOS/Foo gives the bundle /x/Foo.app; /x/bin/tool gives a bare bundle
    // at /x/bin.
    if (macOS.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
        return readHost(bundle, sandbox.macPath(bundle.string()));
    return SimBundle{sandbox.macPath(macOS.string()), std::nullopt, std::nullopt};
}

bool SimBundle::make(const Sandbox& sandbox, const std::string& bundlePath, const PropertyList& info,
                     const std::optional<std::string>& executableText) {
    fs::path contents = fs::path(sandbox.hostPath(bundlePath)) / "Contents";
    std::error_code error;
    // The error is checked together with the Info.plist write; a folder that already exists is no
    // error.
    fs::create_directories(contents / "MacOS", error);
    if (error || !SimState::writeFile(contents / "Info.plist", info.xml()))
        return false;
    if (!executableText)
        return true;
    // Named after the bundle's stem: /Applications/Foo.app gets Contents/MacOS/Foo.
    fs::path program = contents / "MacOS" / fs::path(bundlePath).stem();
    if (!SimState::writeFile(program, *executableText))
        return false;
    // rwxr-xr-x, so the executable can be run.
    fs::permissions(program,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    return !error;
}

} // namespace macsim
