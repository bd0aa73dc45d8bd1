// A stand-in for the application's own start-up steps, run as a real process by the tests, on the
// simulated Mac whose sandbox is MAC; MARKERS is a folder for what it reports, and its log:
//   ShellHelper observe MARKERS MAC   lists itself as a running Quorvel and waits (up to 60 s) for a
//                                     show request; writes MARKERS/ready once it listens and
//                                     MARKERS/shown when asked, then stays listed until
//                                     MARKERS/done appears, as a real copy stays after showing.
//   ShellHelper handover MARKERS MAC  a second launch of /Applications/Quorvel.app: exits 0 after
//                                     handing over to a running copy, 1 when it would go on starting.
//   ShellHelper move MARKERS MAC PATH a launch of the bundle at PATH that accepts the move; writes its
//                                     process identifier to MARKERS/old.pid first and takes 1.5 s to
//                                     end after the move; exits 1 when nothing moved.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "Dispatch/AsioRunLoop.hpp"
#include "MacSim/SimMac.hpp"
#include "Quorvel/App/MoveToApplications.hpp"
#include "Quorvel/App/SingleInstance.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

void writeMarker(const fs::path& file, const std::string& text) {
    fs::path partial = file.string() + ".partial";
    std::ofstream(partial, std::ios::trunc) << text;
    fs::rename(partial, file);
}

int observe(const fs::path& root, const macsim::Sandbox& sandbox) {
    auto loop = std::make_shared<dispatch::AsioRunLoop>();
    macsim::SimRunningApps apps(sandbox);
    auto registration = apps.registerCurrentProcess(std::string(SingleInstance::bundleIdentifier),
                                                    std::string("/Applications/Quorvel.app"));
    macsim::SimDistributedCenter center(sandbox,
                                        [loop](std::function<void()> work) { loop->post(std::move(work)); });
    bool shown = false;
    auto observer =
        center.addObserver(SingleInstance::showRequest(), std::string(SingleInstance::bundleIdentifier),
                           [&](const macsim::SimDistributedNotification&) {
                               shown = true;
                               writeMarker(root / "shown", std::to_string(::getpid()));
                           });
    if (!registration || !observer)
        return 3;
    writeMarker(root / "ready", std::to_string(::getpid()));
    auto finish = loop->scheduleRepeating(0.02, [&] {
        if (fs::exists(root / "done"))
            loop->stop();
    });
    loop->runFor(60);
    return shown ? 0 : 2;
}

int launch(const fs::path& root, const std::shared_ptr<macsim::SimMac>& mac, const std::string& mode,
           const std::string& bundle) {
    auto loop = std::make_shared<dispatch::AsioRunLoop>();
    auto platform = ShellPlatform::make(mac, macsim::SimBundle::read(mac->sandbox(), bundle), loop);
    // The system lists every application it launches.
    auto registration = platform.runningApps->registerCurrentProcess(platform.mainBundle.bundleIdentifier,
                                                                     platform.mainBundle.bundlePath);
    FileLog log(root / "Logs", FileLog::defaultFileName, FileLog::defaultMaxBytes);
    if (mode == "handover")
        return SingleInstance::handOverToRunningInstance(log, platform) ? 0 : 1;
    writeMarker(root / "old.pid", std::to_string(::getpid()));
    // This process takes longer than a second to end, so a new copy started on a timer would meet it.
    platform.exitProcess = [](int status) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::exit(status);
    };
    MoveToApplications::offerIfNeeded(log, platform);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 64;
    std::string mode = argv[1];
    fs::path root = argv[2];
    auto mac = macsim::SimMac::open(argv[3]);
    if (!mac)
        return 65;
    if (mode == "observe")
        return observe(root, mac->sandbox());
    if (mode == "handover")
        return launch(root, mac, mode, "/Applications/Quorvel.app");
    if (mode == "move" && argc == 5)
        return launch(root, mac, mode, argv[4]);
    return 64;
}
