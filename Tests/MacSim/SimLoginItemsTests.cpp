#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimMac.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace macsim;
using simtest::readFile;
using simtest::writeFile;

const std::string quorvelIdentifier = "example.quorvel.Quorvel";

TEST(SimLoginItems, RegistrationEnablesOrWaitsForApproval) {
    SimLoginItems service;
    EXPECT_EQ(service.status(), SimLoginItems::Status::notRegistered);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.status(), SimLoginItems::Status::enabled);
    EXPECT_EQ(service.unregisterMainApp(), std::nullopt);

    service.requireApproval(true);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.status(), SimLoginItems::Status::requiresApproval);
}

TEST(SimLoginItems, ScriptedFailureLeavesTheStatusAlone) {
    SimLoginItems service;
    ServiceError refusal{"SMAppServiceErrorDomain", 1, "Operation not permitted"};
    service.failRegistering(refusal);
    EXPECT_EQ(service.registerMainApp(), refusal);
    EXPECT_EQ(service.status(), SimLoginItems::Status::notRegistered);

    service.failRegistering(std::nullopt);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.registerCalls(), 2);
}

// Each start of the application opens the machine afresh on the same folder, as the running
// application does.
TEST(SimLoginItems, TheMacKeepsTheItemWhenTheApplicationEnds) {
    simtest::TemporaryFolder folder;
    const auto root = folder.path / ".quorvel-sim";
    simtest::StoreLog told;
    auto launch = [&] {
        const auto mac = SimMac::open(root);
        EXPECT_TRUE(mac);
        return std::make_unique<SimLoginItems>(*SimLoginItems::fileFor(*mac, quorvelIdentifier),
                                               told.reports());
    };
    auto first = launch();
    EXPECT_EQ(first->status(), SimLoginItems::Status::notRegistered);
    first->requireApproval(true);
    first->registerMainApp();
    first.reset();

    auto second = launch();
    EXPECT_EQ(second->status(), SimLoginItems::Status::requiresApproval);
    second->setStatus(SimLoginItems::Status::enabled); // the owner approves it in the system settings
    second.reset();

    auto third = launch();
    EXPECT_EQ(third->status(), SimLoginItems::Status::enabled);
    third->unregisterMainApp();
    third.reset();
    EXPECT_EQ(launch()->status(), SimLoginItems::Status::notRegistered);

    // Each application has its own; an identifier that names no file of its own keeps nothing.
    const auto mac = SimMac::open(root);
    ASSERT_TRUE(mac);
    EXPECT_EQ(SimLoginItems(*SimLoginItems::fileFor(*mac, "example.other"), {}).status(),
              SimLoginItems::Status::notRegistered);
    for (const std::string name : {"", ".", "..", "../x"})
        EXPECT_EQ(SimLoginItems::fileFor(*mac, name), std::nullopt) << name;
    EXPECT_TRUE(told.lines.empty());
}

TEST(SimLoginItems, ADamagedFileIsSetAsideAndOneThatCannotBeIsLeftAlone) {
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = *SimLoginItems::fileFor(*mac, quorvelIdentifier);
    const auto aside = fs::path(file).concat(".bad");
    const std::string name = file.string();
    // Words the file never holds: none at all, another letter case, more than one line or word.
    for (const std::string damaged : {"", "Enabled\n", "enabled\n\n", "enabled now\n", "\xff"}) {
        SCOPED_TRACE(damaged);
        writeFile(file, damaged);
        writeFile(aside, "an older damaged copy");
        simtest::StoreLog heard;
        SimLoginItems items(file, heard.reports());
        EXPECT_EQ(items.status(), SimLoginItems::Status::notRegistered);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readFile(aside), damaged);
        EXPECT_EQ(heard.lines,
                  std::vector<std::string>{"problem: " + name + " is damaged; it is kept as " +
                                           quorvelIdentifier + ".bad and no login item is registered."});
        items.registerMainApp();
        EXPECT_EQ(readFile(file), "enabled\n");
    }
    {
        // The place aside is taken by a folder that is not empty: the file stays as it is.
        fs::remove(aside);
        writeFile(aside / "kept", "x");
        writeFile(file, "damaged");
        simtest::StoreLog heard;
        SimLoginItems items(file, heard.reports());
        EXPECT_NE(items.registerMainApp(), std::nullopt); // the Mac cannot keep it
        EXPECT_EQ(items.status(), SimLoginItems::Status::notRegistered);
        EXPECT_EQ(readFile(file), "damaged");
        EXPECT_EQ(
            heard.lines,
            (std::vector<std::string>{
                "problem: " + name + " is damaged; it is left in place and no login item is registered.",
                "problem: Could not save " + name +
                    ": the damaged file could not be set aside (Is a directory). What changed is not kept "
                    "for the next start. (Further cases are not logged until it works again.)"}));
    }
    {
        // A file that cannot be read is not written over either.
        fs::remove_all(aside);
        fs::remove(file);
        fs::create_directories(file / "inside");
        simtest::StoreLog heard;
        SimLoginItems items(file, heard.reports());
        EXPECT_NE(items.registerMainApp(), std::nullopt);
        EXPECT_EQ(items.status(), SimLoginItems::Status::notRegistered);
        EXPECT_TRUE(fs::is_directory(file / "inside"));
        EXPECT_FALSE(fs::exists(aside));
        ASSERT_EQ(heard.lines.size(), 2u);
        EXPECT_EQ(heard.lines[0],
                  "problem: " + name +
                      " could not be read (Is a directory); no login item is registered and the file is "
                      "left as it is.");
    }
}

// As on a Mac, registering or unregistering fails when the system cannot record the change.
TEST(SimLoginItems, AChangeTheMacCannotKeepIsRefusedAndTheStatusStays) {
    const ServiceError notRecorded{SimLoginItems::errorDomain, SimLoginItems::notRecordedError,
                                   "The login items could not be saved."};
    auto mac = SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    const auto file = *SimLoginItems::fileFor(*mac, quorvelIdentifier);
    const auto folder = file.parent_path();
    const std::string name = file.string();
    auto blockFolder = [&] {
        fs::remove_all(folder);
        writeFile(folder, "a file where the folder should be");
    };

    // Looking for the item fails from the start: told, and never taken for an item that is not there.
    blockFolder();
    simtest::StoreLog heard;
    auto items = std::make_unique<SimLoginItems>(file, heard.reports());
    EXPECT_EQ(items->registerMainApp(), notRecorded);
    EXPECT_EQ(items->status(), SimLoginItems::Status::notRegistered);
    EXPECT_EQ(readFile(folder), "a file where the folder should be");
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{
                  "problem: " + name +
                      " could not be read (Not a directory); no login item is registered and the file is "
                      "left as it is.",
                  "problem: Could not save " + name +
                      ": it could not be read, so it is left as it is. What changed is not kept for the next "
                      "start. (Further cases are not logged until it works again.)"}));

    // The way is clear again: the item is registered and kept.
    fs::remove(folder);
    EXPECT_EQ(items->registerMainApp(), std::nullopt);
    EXPECT_EQ(readFile(file), "enabled\n");
    EXPECT_EQ(heard.lines.back(), "recovery: Saved " + name + " again.");

    // The folder is taken while the item is registered: neither the application nor the owner in the
    // system settings can remove it.
    blockFolder();
    EXPECT_EQ(items->unregisterMainApp(), notRecorded);
    items->setStatus(SimLoginItems::Status::notRegistered);
    EXPECT_EQ(items->status(), SimLoginItems::Status::enabled);
    EXPECT_EQ(heard.lines.back(), "problem: Could not save " + name +
                                      ": Not a directory. What changed is not kept for the next start. "
                                      "(Further cases are not logged until it works again.)");
}

} // namespace
