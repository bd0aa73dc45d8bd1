#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/RunLoop.hpp"
#include "MacSim/SimApplicationObject.hpp"
#include "MacSim/SimBundle.hpp"
#include "MacSim/SimLoginItems.hpp"
#include "MacSim/SimWorkspace.hpp"
#include "Quorvel/UI/InterfaceServices.hpp"
#include "QuorvelCore/Activity/EngineState.hpp"
#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidHolder.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "QuorvelCore/Support/FileLog.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

class AppModel;
class Updater;

/// The snapshot tool mode: the model put into a fixed series of sample states, the screen of each
/// drawn light and dark in off-screen windows and written as PNG files into a folder. It writes the
/// samples straight into the model's published fields, so nothing is saved and neither the engine
/// nor lid mode hears of them. Main thread only; no state of its own.
struct Snapshots {
    static constexpr const char* flag = "--snapshots=";
    /// How long each image's window lives on the main run loop before it is drawn.
    static constexpr double settleSeconds = 0.3;
    /// When, in that time, the window first draws its content.
    static constexpr double prepareSeconds = 0.05;
    /// Where the windows go: far off every screen, so nobody sees them and nothing animates.
    static constexpr double offscreenOrigin = -10000;

    using Services = InterfaceServices;

    /// The sample engine states.
    enum class Sample {
        active,
        ring,
        paused,
        locked,
        keepAwakeFailed,
        accessMissing,
        problemUnknown,
        cursorOff
    };

    /// What a scene writes into the model, in the order `stage` writes it; each left out takes its
    /// default.
    struct Stage {
        bool cursorMovement = true;
        std::optional<LidEnd> lidEnd;
        /// Another application keeping the lid awake; none previews that nobody does.
        std::optional<LidHolder> holder;
        bool lidOn = false;
        std::optional<Date> stoppedAt;
        std::optional<Date> deadline;
        bool rating = false;
        bool offer = false;
        /// With a snapshot, `settings.enabled` follows it (false only when paused).
        std::optional<EngineSnapshot> snapshot;
        std::optional<Date> lidUntil;
        /// Left as the model has it unless given.
        std::optional<bool> access;
    };

    /// What a scene draws.
    enum class Screen { popover, popoverWithCursorOffTip, settings, firstRun, lidPanel, menuBarLidPreview };

    /// Draws a scene's screen under its name over the model as staged.
    using Draw = std::function<void(const std::string& scene, Screen screen)>;

    /// The folder named after "--snapshots=" by the last argument that begins with it (exactly, in
    /// this letter case), taken as a directory; relative to the working directory unless absolute.
    /// None without such an argument.
    static std::optional<std::filesystem::path> folder(const std::vector<std::string>& arguments);

    /// Creates the folder with its parents, activates the application, draws the 25 scenes into it
    /// and logs how many images it wrote. A folder that cannot be made is logged and ends the run
    /// without an image. It neither starts nor stops the model, and leaves terminating to its caller.
    /// False when it logged an error: no folder, or an image that was not written.
    [[nodiscard]] static bool run(const std::shared_ptr<AppModel>& model, const std::filesystem::path& folder,
                                  FileLog& log, const Services& services);

    /// Writes the inputs into the model's published fields one by one, each publication announced;
    /// settings fields are changed in place in the published record, never through the settings road.
    static void stage(AppModel& model, const Stage& inputs);

    /// The 25 scenes in order: each stages the model (and the updater's preview), then draws.
    static void scenes(AppModel& model, Updater& updater, Date start, const Draw& draw);

    /// The sample engine state, its dates counted from `start`.
    static EngineSnapshot sample(Sample which, Date start);
    /// The sample of lid mode's last end: the battery ran down three hours before `start`.
    static LidEnd sampleLidEnd(Date start);
};

} // namespace quorvel
