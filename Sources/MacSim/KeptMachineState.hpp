#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "MacSim/KeptFile.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "MacSim/SimMac.hpp"
#include "MacSim/SimSession.hpp"

namespace macsim {

/// What the simulated Mac keeps of the state its owner left it in when an application ends, as a Mac
/// keeps it: the appearance and the display options, the lid, the internal battery's charge and the
/// power source, the built-in display's brightness, the screen lock, post-event access and
/// accessibility trust. A property list in the state folder, written whole at each change, on the
/// thread that made it, and read when an application starts. Any thread may save.
class KeptMachineState {
public:
    static constexpr const char* fileName = "machine.plist";

    /// The state kept on `mac`; `reports` hear of a file that is damaged or unreadable (the Mac then
    /// starts as new) and of a change that could not be saved, on the thread that saved.
    KeptMachineState(const SimMac& mac, StoreReports reports);

    /// Puts what was kept back into the Mac and the parts of it the engine's adapters call; with
    /// nothing kept, both stay as they are.
    void restore(SimMac& mac, const SimEngineWorld& world);
    /// Keeps what the Mac and its session hold now.
    void save(const SimMac& mac, const SimSession& session);
    /// From now on, what changes the Mac's hardware without the console (the display's brightness set
    /// through display services, by the lid's queue as well) is kept too, saved at once on the thread
    /// that changed it: also while the application quits, when its main loop runs no more.
    static void keepHardwareChanges(const std::shared_ptr<KeptMachineState>& kept,
                                    const std::shared_ptr<SimMac>& mac,
                                    const std::shared_ptr<SimSession>& session);

private:
    std::mutex lock;
    KeptFile file;
    /// What the last save that worked wrote: a command's save and the hardware observer's may both
    /// come for one change, and the second need not write the file again.
    std::string saved;
};

} // namespace macsim
