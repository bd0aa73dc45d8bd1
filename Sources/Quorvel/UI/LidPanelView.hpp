#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Published.hpp"
#include "Quorvel/UI/HoverState.hpp"
#include "Quorvel/UI/Lucide.hpp"
#include "Quorvel/UI/MacModel.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// The lid-mode permission panel's content: before the administrator prompt comes up for the first
/// time it says in five short lines what happens and what lid mode does, then "Continue" hands over
/// to the installation and "Cancel" gives up. A new view is made for every panel; once "Continue" is
/// pressed it stays busy for the panel's life. Main thread only.
class LidPanelView {
public:
    static constexpr double width = 440;
    static constexpr const char* title = "Keep awake with the lid closed";
    static constexpr const char* passwordText =
        "macOS asks for your administrator password once. It lets Quorvel turn sleep off and back on — "
        "nothing else.";
    static constexpr const char* microphoneText = "The built-in microphone is off while the lid is closed.";
    static constexpr const char* bagText = "Don’t put the Mac in a bag — it stays on and can overheat.";
    /// The kernel value that is 1 on Apple silicon.
    static constexpr const char* appleSiliconKey = "hw.optional.arm64";

    /// Observes the model's settings; a change calls `onNeedsRebuild`.
    LidPanelView(std::shared_ptr<AppModel> model, std::function<void()> cancel,
                 std::function<void()> proceed);
    LidPanelView(const LidPanelView&) = delete;
    LidPanelView& operator=(const LidPanelView&) = delete;

    viewkit::View body() const;
    bool isBusy() const { return busy->on; }

    /// What the timer row says for lid mode's duration in hours (0: until turned off).
    static std::string timerText(std::int64_t hours);
    /// What the battery row says for the battery floor in percent.
    static std::string batteryText(std::int64_t percent);
    /// The current Mac reports Apple silicon through the by-name kernel query.
    static bool isAppleSilicon();
    /// The built-in microphone is cut off while the lid is closed: Apple silicon, else a T2 chip.
    bool showsMicrophone() const;

    /// Whether the Mac has a T2 chip: the process's one check unless replaced.
    std::function<bool()> hasT2 = [] { return MacModel::hasT2(); };
    /// Asks the view's host to build the tree again.
    std::function<void()> onNeedsRebuild;

private:
    static viewkit::View item(Lucide icon, std::string text);

    std::shared_ptr<AppModel> model;
    std::function<void()> cancel;
    std::function<void()> proceed;
    /// Set by "Continue" and never cleared: the panel is handed over for good.
    std::shared_ptr<HoverState> busy = std::make_shared<HoverState>();
    Subscription settingsWatch;
};

} // namespace quorvel
