// The settings file on arbitrary bytes, read as at start-up: never a crash, and settings read without
// a problem come back the same after a save, under the version number the save gives them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "QuorvelCore/Support/SettingsStore.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    static testsupport::TemporaryFolder folder("quorvel-fuzz");
    static auto log = std::make_shared<FileLog>(folder.path / "Logs", FileLog::defaultFileName, 65536);
    SettingsStore store(folder.path / "Quorvel", log);
    std::filesystem::create_directories(store.folder());
    std::ofstream(store.fileURL(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto first = store.load();
    if (first.problem)
        return 0;
    if (!store.save(first.settings))
        std::abort();
    // A save stamps the settings with this version's number, whatever the file said.
    AppSettings saved = first.settings;
    saved.version = AppSettings::currentVersion;
    const auto second = SettingsStore(store.folder(), log).load();
    if (second.problem || second.settings != saved)
        std::abort();
    return 0;
}
