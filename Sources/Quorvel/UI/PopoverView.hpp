#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/App/Published.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/CursorOffTipState.hpp"
#include "Quorvel/UI/HoverState.hpp"
#include "Quorvel/UI/RatingView.hpp"
#include "QuorvelCore/Lid/LidHolder.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

class AppModel;

/// The popover's content, and the main window's when the menu-bar icon is hidden: the orb, the state
/// in words, the problem callout, the notice, the everyday controls, the lid-mode note, the shortcut
/// offer or the rating strip, and the Settings and Quit rows. It reads the model, changes it only
/// through its operations and keeps no settings of its own.
///
/// Made once by its host and kept for the host's life, so the cursor-off tip and the hover flags
/// survive closing the popover; the host builds `body()` into its hosting view and sets
/// `onNeedsRebuild`. Main thread only.
class PopoverView {
public:
    static constexpr double width = 320;

    /// `quit` is the application's terminate; `previewCursorOffTip` shows the cursor-off tip from the
    /// start, without a timer or an announcement (the snapshot's picture of it).
    PopoverView(std::shared_ptr<AppModel> model, std::function<void()> openSettings,
                std::function<void()> showLog, std::function<void()> quit,
                std::shared_ptr<AnnouncementCenter> announcements, bool previewCursorOffTip = false);
    ~PopoverView();
    PopoverView(const PopoverView&) = delete;
    PopoverView& operator=(const PopoverView&) = delete;

    viewkit::View body();

    /// The orb's action: restarts the engine when the look is stopped, else pauses or resumes.
    void orbTapped();
    /// Hides the cursor-off tip when its statement no longer holds.
    void keepCursorOffTipHonest();
    /// The model in words, as the popover shows it now.
    Presentation presentation() const;
    const std::shared_ptr<CursorOffTipState>& offTip() const { return tip; }

    /// Asks the host to build `body()` again; set by the host.
    std::function<void()> onNeedsRebuild;

private:
    viewkit::View orb(const Presentation& p);
    viewkit::View titleBlock(const Presentation& p);
    viewkit::View callout(const Presentation& p);
    viewkit::View notice();
    viewkit::View controls(const Presentation& p);
    viewkit::View cursorRow();
    viewkit::View idleBlock();
    viewkit::View exitBlock();
    viewkit::View lidRows();
    viewkit::View lidRow(const std::optional<LidHolder>& holder);
    viewkit::View lidEndNote();
    viewkit::View shortcutOffer();
    viewkit::View ratingStrip();
    viewkit::View menuRows();
    viewkit::View visibilityProbe();

    void observeModel();
    void needsRebuild();
    /// An action that runs `work` on this view while it exists.
    std::function<void()> guarded(std::function<void(PopoverView&)> work);
    /// Runs `reaction` on a later turn of the main loop, once every field of the change is stored.
    void later(std::function<void(PopoverView&)> reaction);
    void cursorMovementChanged(bool wasOn, bool isOn);
    void titleMayHaveChanged();
    void windowVisibilityChanged(bool visible);
    /// Speaks through the application's centre, except while the window is known to be hidden.
    void speak(const std::string& text);
    std::function<void(const std::string&)> speaker();

    std::shared_ptr<AppModel> model;
    std::function<void()> openSettings;
    std::function<void()> showLog;
    std::function<void()> quit;
    std::shared_ptr<AnnouncementCenter> announcements;
    std::shared_ptr<CursorOffTipState> tip;

    std::shared_ptr<HoverState> noticeCloseHover = std::make_shared<HoverState>();
    std::shared_ptr<HoverState> lidEndCloseHover = std::make_shared<HoverState>();
    std::shared_ptr<HoverState> offerCloseHover = std::make_shared<HoverState>();
    std::shared_ptr<HoverState> bagCloseHover = std::make_shared<HoverState>();
    std::shared_ptr<HoverState> settingsHover = std::make_shared<HoverState>();
    std::shared_ptr<HoverState> quitHover = std::make_shared<HoverState>();
    std::shared_ptr<RatingHover> rating = std::make_shared<RatingHover>();

    std::string lastTitle;
    bool lastCursorMovement = false;
    bool lastEnabled = false;
    /// Whether the window shows the popover; unknown until a window says.
    std::optional<bool> windowVisible;
    std::vector<Subscription> subscriptions;
    /// Lets work posted to the run loop know whether the view still exists.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace quorvel
