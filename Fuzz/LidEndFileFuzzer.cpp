// The record of lid mode's last end on arbitrary bytes, read as at start-up: never a crash, and a
// record read comes back the same after a save.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "QuorvelCore/Lid/LidEndStore.hpp"
#include "Tests/Support/TemporaryFolder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    static testsupport::TemporaryFolder folder("quorvel-fuzz");
    static auto log = std::make_shared<FileLog>(folder.path / "Logs", FileLog::defaultFileName, 65536);
    LidEndStore store(folder.path, log);
    std::ofstream(store.fileURL(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto record = store.load();
    if (!record)
        return 0;
    if (!store.save(record) || LidEndStore(folder.path, log).load() != record)
        std::abort();
    return 0;
}
