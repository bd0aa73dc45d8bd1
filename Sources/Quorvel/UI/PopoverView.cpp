/*
 * Builds the popover's content from an AppModel and keeps it in step with the model. The
 * constructor makes the cursor tip state and subscribes to the model's fields. Every change asks
 * for a rebuild, and changes of settings, snapshot, access and auto-off deadline also post
 * follow-up work to the main loop through guarded, which does nothing once the view's lifetime
 * token is gone. Follow-ups decide whether the cursor tip stays and announce a changed title. A
 * probe behind the content reports window visibility, which hides the tip on leaving and
 * re-announces callouts and notices on reopening.
 */
#include "Quorvel/UI/PopoverView.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/UI/CalloutView.hpp"
#include "Quorvel/UI/CloseButton.hpp"
#include "Quorvel/UI/CursorOffBubble.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/MenuRowButton.hpp"
#include "Quorvel/UI/NoticeView.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Quorvel/UI/SeenTimeline.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "QuorvelCore/Support/CursorOffTip.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Views/PlatformView.hpp"
#include "ViewKit/Views/Toggle.hpp"

namespace quorvel {

using namespace viewkit;

namespace {

using Look = Presentation::Look;

// Visible titles double as the labels of their controls, and the visible copies are hidden from
// accessibility, so each is spoken once.
constexpr const char* cursorMovementTitle = "Cursor movement";
constexpr const char* idleTitle = "Start when you\u2019re inactive for";
constexpr const char* exitTitle = "Get your cursor back";
constexpr const char* lidTitle = "Keep awake with lid closed";
constexpr const char* bagWarning = "Don\u2019t put the Mac in a bag \u2014 it stays on and can overheat.";
constexpr const char* notAdminDetail = "Not available on this Mac: no administrator rights.";

const Style faintFill = Style(SemanticColor::primary).opacity(0.05);

/// Tells the popover whether its window shows it: at once when the window says, and when the view
/// leaves its window.
class WindowVisibilityProbe final : public PlatformObject {
public:
    explicit WindowVisibilityProbe(std::function<void(bool)> changed) : changed(std::move(changed)) {}
    // Each change of window state reports its visible flag.
    void windowStateChanged(const WindowState& state) override { report(state.visible); }
    // Leaving every window counts as hidden; entering one waits for the next state report.
    void didMoveToWindow(Window* window) override {
        if (!window)
            report(false);
    }

private:
    void report(bool visible) {
        // last starts empty, so the first report goes through; a repeat of the last value is
        // dropped. Reports of true, true, false call changed twice.
        if (last == visible)
            return;
        last = visible;
        if (changed)
            changed(visible);
    }

    std::function<void(bool)> changed;
    std::optional<bool> last;
};

// Maps the presentation look to the orb's; active draws as running.
OrbView::Look orbLook(Look look) {
    switch (look) {
    case Look::active:
        return OrbView::Look::running;
    case Look::paused:
        return OrbView::Look::paused;
    case Look::locked:
        return OrbView::Look::locked;
    case Look::stopped:
        return OrbView::Look::stopped;
    }
    // Reached only for a value outside the listed cases.
    return OrbView::Look::running;
}

std::string joinedLines(std::string text) {
    // Spoken text stays on one line: a line break becomes a space.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

PopoverView::PopoverView(std::shared_ptr<AppModel> model, std::function<void()> openSettings,
                         std::function<void()> showLog, std::function<void()> quit,
                         std::shared_ptr<AnnouncementCenter> announcements, bool previewCursorOffTip)
    : model(std::move(model)), openSettings(std::move(openSettings)), showLog(std::move(showLog)),
      quit(std::move(quit)), announcements(std::move(announcements)) {
    tip = std::make_shared<CursorOffTipState>(this->model->mainLoop(), this->announcements,
                                              previewCursorOffTip);
    // Tip changes rebuild the popover, but only while the view is alive.
    tip->onChange = guarded([](PopoverView& view) { view.needsRebuild(); });
    // The last seen title and switches are seeded from the current state, so the first
    // notifications compare against it and react only to a real change.
    lastTitle = presentation().title();
    lastCursorMovement = this->model->settings->cursorMovement;
    lastEnabled = this->model->settings->enabled;
    observeModel();
}

PopoverView::~PopoverView() = default;

Presentation PopoverView::presentation() const {
    const auto& settings = model->settings.get();
    return Presentation(model->snapshot.get(), settings, model->autoOffDeadline.get(),
                        settings.autoOffStoppedAt, model->calendar());
}

// Wraps work so it runs only while the lifetime token still exists. Callbacks posted earlier or
// held by child views then skip a view that is gone.
std::function<void()> PopoverView::guarded(std::function<void(PopoverView&)> work) {
    return [alive = std::weak_ptr<int>(lifetime), this, work = std::move(work)] {
        if (alive.lock())
            work(*this);
    };
}

void PopoverView::needsRebuild() {
    if (onNeedsRebuild)
        onNeedsRebuild();
}

void PopoverView::later(std::function<void(PopoverView&)> reaction) {
    // Reactions run on a later turn of the main loop instead of inside the notification that
    // triggered them.
    model->mainLoop()->post(guarded(std::move(reaction)));
}

void PopoverView::observeModel() {
    AppModel& m = *model;
    auto rebuild = [this](const auto&) { needsRebuild(); };
    subscriptions.push_back(m.settings.subscribe([this](const AppSettings& settings) {
        // std::exchange stores the new movement setting and returns the old one, so the posted
        // reaction keeps this switch from wasOn to isOn even if settings change again before it
        // runs.
        if (settings.cursorMovement != lastCursorMovement) {
            const bool wasOn = std::exchange(lastCursorMovement, settings.cursorMovement);
            later([wasOn, isOn = settings.cursorMovement](PopoverView& view) {
                view.cursorMovementChanged(wasOn, isOn);
            });
        }
        // A change of enabled can end the conditions the cursor tip relies on.
        if (settings.enabled != lastEnabled) {
            lastEnabled = settings.enabled;
            later([](PopoverView& view) { view.keepCursorOffTipHonest(); });
        }
        needsRebuild();
    }));
    subscriptions.push_back(m.snapshot.subscribe([this](const EngineSnapshot&) {
        // A snapshot can change both the tip's conditions and the title, so both are checked after
        // it.
        later([](PopoverView& view) {
            view.keepCursorOffTipHonest();
            view.titleMayHaveChanged();
        });
        needsRebuild();
    }));
    subscriptions.push_back(m.accessGranted.subscribe([this](bool) {
        later([](PopoverView& view) { view.keepCursorOffTipHonest(); });
        needsRebuild();
    }));
    subscriptions.push_back(m.autoOffDeadline.subscribe([this](const std::optional<Date>&) {
        later([](PopoverView& view) { view.titleMayHaveChanged(); });
        needsRebuild();
    }));
    subscriptions.push_back(m.surfaceCloses.subscribe([this](std::int64_t) {
        // Hiding happens at once here, not through a posted reaction.
        tip->hide();
        needsRebuild();
    }));
    // These fields need only a rebuild.
    subscriptions.push_back(m.notice.subscribe(rebuild));
    subscriptions.push_back(m.lidOn.subscribe(rebuild));
    subscriptions.push_back(m.lidUntil.subscribe(rebuild));
    subscriptions.push_back(m.showRating.subscribe(rebuild));
    subscriptions.push_back(m.showShortcutOffer.subscribe(rebuild));
    subscriptions.push_back(m.lidEndRecord.subscribe(rebuild));
    subscriptions.push_back(m.previewLidHolder.subscribe(rebuild));
}

void PopoverView::cursorMovementChanged(bool wasOn, bool isOn) {
    // CursorOffTip::shows decides from the old and new switch, whether the screen stays awake, and
    // accessibility access. When it says no and movement is on, the tip is hidden; switching off
    // without a show leaves the tip as it was.
    if (CursorOffTip::shows(wasOn, isOn, presentation().screenStaysAwake(), model->accessGranted.get()))
        tip->show();
    else if (isOn)
        tip->hide();
}

void PopoverView::keepCursorOffTipHonest() {
    // Acts only on a shown tip, hiding it once CursorOffTip::stays no longer holds.
    if (!tip->shown())
        return;
    if (CursorOffTip::stays(model->settings->cursorMovement, presentation().screenStaysAwake(),
                            model->accessGranted.get()))
        return;
    tip->hide();
}

void PopoverView::titleMayHaveChanged() {
    std::string title = presentation().title();
    // A title equal to the last one is not spoken again.
    if (title == lastTitle)
        return;
    lastTitle = title;
    speak(title);
}

void PopoverView::windowVisibilityChanged(bool visible) {
    // windowVisible starts unknown, so the first report that the window shows is neither a
    // reopening nor a leave, and nothing is re-announced then. Only visible after a known hidden
    // counts as reopened, and only hidden after a known visible counts as left.
    const bool reopened = visible && windowVisible == false;
    const bool left = !visible && windowVisible == true;
    windowVisible = visible;
    if (!visible) {
        // Only a group that was on screen can leave it: a window drawn off every screen keeps the tip
        // it was made with.
        if (left)
            tip->hide();
        return;
    }
    // Callouts and notices speak each time the popover opens with them in it.
    if (reopened) {
        const Presentation p = presentation();
        if (p.callout())
            speak(p.callout()->title);
        if (const auto& text = model->notice.get())
            speak(*text);
        if (auto line = model->lidEndLine())
            speak(*line);
    }
}

void PopoverView::speak(const std::string& text) {
    // Speech goes out while the window is visible or its state is still unknown, and only when an
    // announcement center was given.
    if (windowVisible != false && announcements)
        announce(*announcements, text);
}

std::function<void(const std::string&)> PopoverView::speaker() {
    // Like guarded, the returned speaker is silent once the lifetime token is gone.
    return [alive = std::weak_ptr<int>(lifetime), this](const std::string& text) {
        if (alive.lock())
            speak(text);
    };
}

void PopoverView::orbTapped() {
    // A stopped orb restarts the engine instead of toggling pause.
    if (presentation().look() == Look::stopped) {
        model->restartEngine();
        return;
    }
    // Turning the application on also starts visible movement by hand: the model does both.
    model->togglePause();
}

View PopoverView::body() {
    const Presentation p = presentation();
    // The shortcut offer and the rating strip never show together; the offer wins.
    const bool offer = model->showShortcutOffer.get();
    std::vector<View> children{
        orb(p),
        titleBlock(p),
        callout(p),
        notice(),
        controls(p).padding(EdgeInsets{14, 0, 0, 0}),
        lidEndNote(),
        offer ? shortcutOffer() : View(),
        !offer && model->showRating.get() ? ratingStrip() : View(),
        Divider().padding(EdgeInsets{10, 4, 0, 4}),
        menuRows().padding(EdgeInsets{5, 0, 0, 0}),
    };
    // The width is fixed, and the height follows the content.
    return VStack(HorizontalAlignment::center, 0, std::move(children))
        .padding(EdgeInsets{6, 12, 6, 12})
        .frame(width, std::nullopt)
        .tint(Theme::jade.style())
        .background(visibilityProbe());
}

View PopoverView::orb(const Presentation& p) {
    const auto& settings = model->settings.get();
    const auto& snapshot = model->snapshot.get();
    // The spoken label is Restart when stopped, else Pause or Resume by enabled.
    const std::string label = p.look() == Look::stopped ? "Restart" : settings.enabled ? "Pause" : "Resume";
    // The tooltip follows `enabled` alone: a stopped orb still offers to pause while enabled.
    const std::string help = std::string(settings.enabled ? "Pause (" : "Resume (") +
                             std::string(symbols(settings.shortcut)) + ")";
    // The face captures plain values and a guarded action, not the view. It takes a Date to format
    // the elapsed time and the spoken value, and the spoken value is empty while disabled.
    auto face = [look = orbLook(p.look()), label, help, enabled = settings.enabled,
                 since = snapshot.activeSince, startsAt = snapshot.motionStartsAt,
                 action = guarded([](PopoverView& view) { view.orbTapped(); })](Date now) {
        return Button(View(), action, OrbButtonStyle(look, Presentation::elapsed(since, now), startsAt))
            .focusEffectDisabled()
            .accessibilityLabel(label)
            .accessibilityValue(enabled ? Presentation::spoken(since, now) : "")
            .help(help);
    };
    return SeenTimeline(1, face).body();
}

View PopoverView::titleBlock(const Presentation& p) {
    const Transition fade = Transition::opacity().animation(TimingCurve::easeOut, 0.12);
    const Transition titleChange =
        Transition::asymmetric(Transition::opacity(),
                               Transition::offset(0, -3).combined(Transition::opacity()))
            .animation(TimingCurve::easeOut, 0.12);
    // The id includes the title, so a new title is a new view: it fades in while the old one fades
    // and moves up 3 points over 0.12 s.
    View title = Text(p.title())
                     .font(Font::system(26, FontWeight::semibold))
                     .foregroundStyle(SemanticColor::primary)
                     .transition(titleChange)
                     .id("title-" + p.title());
    View line = Text(p.line())
                    .font(Font::style(TextStyle::body))
                    .foregroundStyle(Theme::secondaryText.style())
                    .multilineTextAlignment(TextAlignment::center)
                    .transition(fade)
                    .id("line-" + p.line());
    return VStack(HorizontalAlignment::center, 2, {title, line});
}

View PopoverView::callout(const Presentation& p) {
    if (!p.callout())
        return View();
    const auto action = p.callout()->action;
    // The callout's action picks what its main button does: check again, ask for access, or else
    // restart the engine.
    auto primary = [action, model = model] {
        if (action == Presentation::Action::checkAgain)
            model->checkNow();
        else if (action == Presentation::Action::openSettings)
            model->requestAccess();
        else
            model->restartEngine();
    };
    // The snapshot's checking flag is passed to the callout.
    return CalloutView{*p.callout(), model->snapshot->checking, primary, showLog, speaker()}.body().padding(
        EdgeInsets{12, 0, 0, 0});
}

View PopoverView::notice() {
    const auto& text = model->notice.get();
    if (!text)
        return View();
    // Dismissing clears the notice, and the notice subscription then rebuilds the popover.
    auto dismiss = [model = model] { model->notice.set(std::nullopt); };
    return NoticeView{*text, "Dismiss the notice", dismiss, noticeCloseHover, speaker()}.body().padding(
        EdgeInsets{12, 0, 0, 0});
}

View PopoverView::controls(const Presentation& p) {
    // Any look other than active tints the controls with the paused ink.
    const bool grey = p.look() != Look::active;
    std::vector<View> rows{cursorRow(), Divider(), idleBlock(), Divider(), exitBlock()};
    if (model->hasLid()) {
        rows.push_back(Divider());
        rows.push_back(lidRows());
    }
    return VStack(HorizontalAlignment::center, 0, std::move(rows))
        .padding(EdgeInsets{0, 10, 0, 10})
        .background(ShapeView(RoundedRect(12), faintFill))
        .tint(grey ? Theme::pausedInk.style() : Theme::jade.style());
}

View PopoverView::cursorRow() {
    const bool on = model->settings->cursorMovement;
    // The bubble hangs 30 points below the row's bottom trailing corner and lets the pointer
    // through. zIndex 1 lifts the row so the bubble draws over the rows after it.
    View bubble = tip->shown() ? CursorOffBubble{}.body().offset(0, 30).allowsHitTesting(false).transition(
                                     Transition::opacity().animation(TimingCurve::easeOut, 0.15))
                               : View();
    // Switching movement on also starts it by hand: the model does both.
    auto set = [model = model](bool value) { model->setCursorMovement(value); };
    // The visible title repeats the switch's label; the switch speaks for both.
    return HStack(VerticalAlignment::center, std::nullopt,
                  {Text(cursorMovementTitle).font(Font::style(TextStyle::body)).accessibilityHidden(),
                   Spacer(12),
                   Toggle(cursorMovementTitle, on, set, ToggleStyle::switchStyle(), ControlSize::mini)
                       .accessibilityHint(std::string(CursorOffTip::spokenHelp))})
        .frame(FrameLimits{.minHeight = 36})
        .overlay(bubble, Alignment::bottomTrailing)
        .zIndex(1);
}

View PopoverView::idleBlock() {
    const bool on = model->settings->cursorMovement;
    const auto& options = AppSettings::idleThresholdOptions;
    std::vector<std::string> labels;
    // selected stays −1 when the current threshold is not among the options.
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(std::to_string(options[i]) + " min");
        if (options[i] == model->settings->idleThresholdMinutes)
            selected = int(i);
    }
    auto set = [model = model](int index) {
        // at() checks the picked index against the options.
        model->setIdleThreshold(AppSettings::idleThresholdOptions.at(std::size_t(index)));
    };
    return VStack(HorizontalAlignment::leading, 7,
                  {Text(idleTitle).font(Font::style(TextStyle::body)).accessibilityHidden(),
                   SegmentedPicker(idleTitle, std::move(labels), selected, set)})
        .frame(FrameLimits{.maxWidth = infinity}, Alignment::leading)
        .padding(EdgeInsets{9, 0, 10, 0})
        .disabled(!on)
        .opacity(on ? 1 : 0.5);
}

View PopoverView::exitBlock() {
    const bool on = model->settings->cursorMovement;
    // Segment 0 is Click; any other exit setting selects Move the mouse.
    const int selected = model->settings->cursorExit == CursorExit::click ? 0 : 1;
    auto set = [model = model](int index) {
        model->setCursorExit(index == 0 ? CursorExit::click : CursorExit::move);
    };
    return VStack(HorizontalAlignment::leading, 7,
                  {Text(exitTitle).font(Font::style(TextStyle::body)).accessibilityHidden(),
                   SegmentedPicker(exitTitle, {"Click", "Move the mouse"}, selected, set)})
        .frame(FrameLimits{.maxWidth = infinity}, Alignment::leading)
        .padding(EdgeInsets{9, 0, 10, 0})
        .disabled(!on)
        .opacity(on ? 1 : 0.5);
}

View PopoverView::lidRows() {
    const auto& settings = model->settings.get();
    View warning;
    // The bag warning shows while lid mode is on, until it is dismissed.
    if (model->lidOn.get() && !settings.lidWarningDismissed) {
        auto dismiss = [model = model] { model->dismissLidWarning(); };
        warning = HStack(VerticalAlignment::top, 6.0,
                         {LucideImage(Lucide::triangleAlert, 13, 2)
                              .body()
                              .foregroundStyle(Theme::caution.style())
                              .padding(EdgeInsets{2, 0, 0, 0}),
                          Text(bagWarning)
                              .font(Font::style(TextStyle::subheadline))
                              .foregroundStyle(Theme::secondaryText.style())
                              .frame(FrameLimits{.maxWidth = infinity}, Alignment::leading),
                          CloseButton{"Close the bag warning", dismiss, bagCloseHover}.body()})
                      .padding(EdgeInsets{0, 0, 6, 0});
    }
    // Another application may start or stop holding the lid without the model hearing of it.
    auto row = [alive = std::weak_ptr<int>(lifetime), this](Date) {
        // The holder is read from the model again each time the timeline calls the row; once the
        // view is gone, the row is an empty view.
        return alive.lock() ? lidRow(model->lidHolder()) : View();
    };
    return VStack(HorizontalAlignment::center, 0, {SeenTimeline(2, row).body(), warning});
}

View PopoverView::lidRow(const std::optional<LidHolder>& holder) {
    const auto& settings = model->settings.get();
    const auto& unavailable = model->lidUnavailable();
    std::optional<std::string> detail;
    // Detail priority is: no admin rights, then the end time while lid mode is on with an end set,
    // then the line of whoever holds the lid. With lid mode on and an end set, the detail reads
    // Ends at that short time.
    if (unavailable == LidUnavailable::notAdmin)
        detail = notAdminDetail;
    else if (model->lidOn.get() && model->lidUntil.get())
        detail = "Ends at " + model->calendar().shortTime(*model->lidUntil.get()) + ".";
    else if (holder)
        detail = holder->line(!unavailable && !settings.lidModeOn);

    // The switch speaks the title and the detail together, with line breaks in the detail turned
    // to spaces.
    std::string spoken = std::string(lidTitle) + ".";
    if (detail)
        spoken += " " + joinedLines(*detail);
    // A detail with a line break gets 5 points above and below, and any detail raises the minimum
    // height from 36 to 48.
    const bool twoLines = detail && detail->find('\n') != std::string::npos;

    View texts = VStack(HorizontalAlignment::leading, 1,
                        {Text(lidTitle).font(Font::style(TextStyle::body)).accessibilityHidden(),
                         detail ? Text(*detail)
                                      .font(Font::style(TextStyle::subheadline))
                                      .foregroundStyle(Theme::secondaryText.style())
                                      .accessibilityHidden()
                                : View()});
    auto set = [model = model](bool on) { model->setLid(on); };
    // Any reason of unavailability disables the switch.
    View toggle = Toggle(lidTitle, settings.lidModeOn, set, ToggleStyle::switchStyle(), ControlSize::mini)
                      .accessibilityLabel(spoken)
                      .disabled(unavailable.has_value());
    const double padding = twoLines ? 5 : 0;
    return HStack(VerticalAlignment::center, std::nullopt, {texts, Spacer(12), toggle})
        .padding(EdgeInsets{padding, 0, padding, 0})
        .frame(FrameLimits{.minHeight = detail ? 48.0 : 36.0});
}

View PopoverView::lidEndNote() {
    auto line = model->lidEndLine();
    // With no line there is no note.
    if (!line)
        return View();
    auto dismiss = [model = model] { model->dismissLidEnd(); };
    return NoticeView{*line, "Dismiss the lid mode note", dismiss, lidEndCloseHover, speaker()}
        .body()
        .padding(EdgeInsets{10, 0, 0, 0});
}

View PopoverView::shortcutOffer() {
    // Only the first span is tinted, and the content shape makes the whole block a hit area.
    View text = Text(std::vector<TextSpan>{TextSpan("Set a keyboard shortcut", Theme::jadeText.style()),
                                           TextSpan(" to turn on or pause without opening this panel.")})
                    .font(Font::style(TextStyle::callout))
                    .foregroundStyle(Theme::secondaryText.style())
                    .multilineTextAlignment(TextAlignment::leading)
                    .frame(FrameLimits{.maxWidth = infinity}, Alignment::leading)
                    .contentShape(Rectangle());
    auto dismiss = [model = model] { model->dismissShortcutOffer(); };
    return HStack(
               VerticalAlignment::top, 4.0,
               {Button(text, openSettings, ButtonStyle::plain()).accessibilityAddTraits(Traits{.link = true}),
                CloseButton{"Close the shortcut offer", dismiss, offerCloseHover}.body()})
        .padding(EdgeInsets{8, 10, 0, 0});
}

View PopoverView::ratingStrip() {
    auto rate = [model = model](std::int64_t stars) { model->rate(stars); };
    auto close = [model = model] { model->closeRating(); };
    // The rating state is a member of the view. Its changes rebuild the popover while the view is
    // alive.
    return RatingView{rate, close, rating, guarded([](PopoverView& view) { view.needsRebuild(); })}
        .body()
        .padding(EdgeInsets{8, 0, 0, 0});
}

View PopoverView::menuRows() {
    return VStack(
        HorizontalAlignment::center, 0,
        {MenuRowButton{"Settings\u2026", "\u2318,", openSettings, settingsHover}.body().keyboardShortcut(
             KeyEquivalent::command(",")),
         MenuRowButton{"Quit Quorvel", "\u2318Q", quit, quitHover}.body().keyboardShortcut(
             KeyEquivalent::command("q"))});
}

View PopoverView::visibilityProbe() {
    // Visibility reports reach the view only while its lifetime token exists.
    auto changed = [alive = std::weak_ptr<int>(lifetime), this](bool visible) {
        if (alive.lock())
            windowVisibilityChanged(visible);
    };
    // Each probe is made with this callback, and its reports flow into windowVisibilityChanged.
    return PlatformView<WindowVisibilityProbe>(
        [changed] { return std::make_shared<WindowVisibilityProbe>(changed); });
}

} // namespace quorvel
