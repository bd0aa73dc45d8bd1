#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/App/ShellPlatform.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "Tests/MacSim/SimTestSupport.hpp"

namespace shelltest {

inline const std::string quorvel = "example.quorvel.Quorvel";
inline constexpr macsim::ProcessID selfPID = 4242;

/// A simulated Mac in a fresh sandbox for the steps before the application object: the owner's home
/// is /Users/owner, the log is a real file outside it, processes are only recorded, time is virtual and the
/// process's exit is recorded instead of taken.
class ShellSandbox {
public:
    ShellSandbox() {
        platform.mainBundle = macsim::SimBundle{"/Applications/Quorvel.app", quorvel, std::nullopt};
        platform.runningApps = std::make_shared<macsim::SimRunningApps>(box, selfPID);
        platform.distributedCenter = std::make_shared<macsim::SimDistributedCenter>(box);
        platform.application = std::make_shared<macsim::SimSharedApplication>();
        platform.alerts = std::make_shared<macsim::SimAlerts>();
        platform.files = std::make_shared<macsim::SimFiles>(box, "/Users/owner");
        platform.volumes = std::make_shared<macsim::SimVolumes>(box);
        platform.security = std::make_shared<macsim::SimTranslocation>();
        platform.launcher = std::make_shared<macsim::SimLauncher>(mac, false);
        platform.runLoop = loop;
        platform.exitProcess = [this](int status) { exits.push_back(status); };
    }

    /// The log's lines without their dates: "INFO Moved to …".
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string text = simtest::readFile(log.fileURL());
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            // "2025-03-07 14:05:09.120 +00:00 INFO message": the level follows the third blank.
            std::size_t at = 0;
            for (int blank = 0; blank < 3 && at != std::string::npos; ++blank)
                at = line.find(' ', at + (blank ? 1 : 0));
            lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    simtest::TemporaryFolder folder;
    /// A fresh machine whose owner is "owner"; its sandbox is deleted with it.
    std::shared_ptr<macsim::SimMac> mac = macsim::SimMac::makeTemporary();
    const macsim::Sandbox& box = mac->sandbox();
    quorvel::FileLog log{folder.path / "Logs", quorvel::FileLog::defaultFileName,
                         quorvel::FileLog::defaultMaxBytes, quorvel::Calendar("UTC", "en_US"),
                         [] { return quorvel::Date::fromUnix(1741352709.0); }};
    std::shared_ptr<dispatch::VirtualRunLoop> loop = std::make_shared<dispatch::VirtualRunLoop>();
    quorvel::ShellPlatform platform;
    std::vector<int> exits;
};

} // namespace shelltest
