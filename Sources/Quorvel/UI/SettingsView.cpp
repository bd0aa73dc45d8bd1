/*
 * Builds the settings window's tree from the model's and the updater's current values each time
 * body() runs, and asks for a rebuild whenever they change. The constructor subscribes to six
 * published values of the model and to the updater, and each change reaches onNeedsRebuild through
 * needsRebuild. body() stacks form(), an optional notice and bottomBar(), and form() gathers its
 * sections from the helpers here and from lidRows(), loginRow() and updatesSection(). Each
 * control's callback captures its own shared_ptr copy of the model or the updater and calls one
 * operation on it. Drawn labels are hidden from accessibility, and the control beside them is
 * named and hinted with the same words.
 */
#include "Quorvel/UI/SettingsView.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quorvel/App/AppPaths.hpp"
#include "Quorvel/App/LoginItem.hpp"
#include "Quorvel/App/SystemLinks.hpp"
#include "Quorvel/UI/LidBatteryPicker.hpp"
#include "Quorvel/UI/LidHoursPicker.hpp"
#include "Quorvel/UI/MiniSwitchStyle.hpp"
#include "Quorvel/UI/NoticeView.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "ViewKit/Views/Button.hpp"
#include "ViewKit/Views/Form.hpp"
#include "ViewKit/Views/Picker.hpp"
#include "ViewKit/Views/PlatformView.hpp"
#include "ViewKit/Views/Toggle.hpp"

namespace quorvel {

namespace {

using namespace viewkit;

// The text style shared by every note and by the link in the blocked login row.
Font subheadline() {
    return Font::style(TextStyle::subheadline);
}

// Small secondary text, used for row notes and for the version in the bottom bar.
View note(std::string text) {
    return Text(std::move(text)).font(subheadline()).foregroundStyle(Theme::secondaryText.style());
}

// A row's label: its title, and under it a note in smaller secondary text.
View titleAndNote(std::string title, std::string text) {
    return VStack(HorizontalAlignment::leading, 1, {Text(std::move(title)), note(std::move(text))});
}

// The label drawn beside a control that carries the same words for VoiceOver: the control is named
// by the title and hints with the note.
View drawnLabel(const std::string& title, const std::optional<std::string>& noteText) {
    // With no note the label is the title alone.
    return (noteText ? titleAndNote(title, *noteText) : Text(title)).accessibilityHidden();
}

// Only the hint comes from here; the control's name comes from its own title, Text(title) for a
// toggle and the title argument for a menu.
View named(View control, const std::optional<std::string>& noteText) {
    return noteText ? control.accessibilityHint(*noteText) : control;
}

// A switch of the form in the mini style.
View miniSwitch(const std::string& title, const std::optional<std::string>& noteText, bool isOn,
                std::function<void(bool)> set) {
    // `set` is copied into the Toggle here before it is moved into makeBody on the next line, so
    // this order must stay. makeBody receives the hidden drawn label, the state, the setter and
    // the accessible toggle together.
    View switchView = named(Toggle(Text(title), isOn, set), noteText);
    return MiniSwitchStyle().makeBody({drawnLabel(title, noteText), isOn, std::move(set), switchView});
}

// A pop-up menu of `labels` at the trailing edge of its row, the choice given by its index.
View menuRow(const std::string& title, const std::optional<std::string>& noteText,
             std::vector<std::string> labels, int selected, std::function<void(int)> choose) {
    // The picker's own title names it for VoiceOver while the drawn label beside it is hidden.
    return LabeledContent(drawnLabel(title, noteText),
                          named(MenuPicker(title, std::move(labels), selected, std::move(choose)), noteText));
}

// Linear search giving the first index whose element equals `value`, or -1 when none does, for
// example a stored value that is not among the menu's options.
template <class T, std::size_t N> int indexOf(const std::array<T, N>& options, const T& value) {
    for (std::size_t i = 0; i < N; ++i)
        if (options[i] == value)
            return static_cast<int>(i);
    return -1;
}

// A menu index is mapped back through `at` on this array, and the labels are built from it, so
// both keep the same order.
constexpr std::array<ShortcutChoice, 4> shortcutChoices{
    ShortcutChoice::optionShiftM, ShortcutChoice::controlOptionM, ShortcutChoice::controlOptionCommandM,
    ShortcutChoice::none};
// Must keep the order of the literal labels "Auto", "Light", "Dark" in form(), because the chosen
// index is looked up here.
constexpr std::array<AppTheme, 3> themes{AppTheme::auto_, AppTheme::light, AppTheme::dark};

// Runs its action each time the window it is in comes on screen again after being off it; the tree's
// first appearance is the view's own onAppear.
class OnScreenAgain final : public PlatformObject {
public:
    // The first visible report does not run the action, because seenOff is still false when it is
    // checked. A hidden report sets seenOff, and since it never goes back to false, every later
    // visible report runs the action.
    void windowStateChanged(const WindowState& state) override {
        if (state.visible && seenOff && action)
            action();
        seenOff = seenOff || !state.visible;
    }
    // Takes no space in the layout; it exists only to receive window state.
    Size sizeThatFits(const Proposal&) override { return {0, 0}; }

    // Set by body() on every build to the login-item refresh.
    std::function<void()> action;

private:
    bool seenOff = false;
};

// Label of one auto-off option: 0 reads "Never" and 8 reads "8 hours".
std::string autoOffText(std::int64_t hours) {
    return hours == 0 ? "Never" : std::to_string(hours) + " hours";
}

} // namespace

// feedHost's default member initializer reads services.bundle, which works because feedHost is
// declared after services and is therefore initialised after it.
SettingsView::SettingsView(std::shared_ptr<AppModel> model, std::shared_ptr<Updater> updater,
                           Services services)
    : model(std::move(model)), updater(std::move(updater)), services(std::move(services)) {
    // A generic lambda, so the same callback fits each published value whatever its type; any
    // change only asks for a rebuild.
    auto changed = [this](const auto&) { needsRebuild(); };
    observations.push_back(this->model->settings.subscribe(changed));
    observations.push_back(this->model->notice.subscribe(changed));
    observations.push_back(this->model->lidRuleInstalled.subscribe(changed));
    observations.push_back(this->model->loginItem.subscribe(changed));
    observations.push_back(this->model->shortcutTaken.subscribe(changed));
    observations.push_back(this->model->shortcutRejected.subscribe(changed));
    // Without an updater there is nothing to observe here, and updatesSection returns no rows
    // either.
    if (this->updater)
        observations.push_back(this->updater->subscribe([this] { needsRebuild(); }));
}

// A change that comes before the host sets onNeedsRebuild is dropped.
void SettingsView::needsRebuild() const {
    if (onNeedsRebuild)
        onNeedsRebuild();
}

std::string SettingsView::updateHost(const macsim::SimBundle& bundle) {
    const macsim::PropertyList* feed = bundle.object(macsim::SimUpdateFramework::feedAddressKey);
    if (feed && feed->kind == macsim::PropertyList::Kind::string) {
        std::string_view address = feed->string;
        if (auto scheme = address.find("://"); scheme != std::string_view::npos) {
            address.remove_prefix(scheme + 3);
            // When none of "/?#" occurs, find_first_of gives npos and substr keeps the whole rest.
            address = address.substr(0, address.find_first_of("/?#"));
            if (auto user = address.rfind('@'); user != std::string_view::npos)
                address.remove_prefix(user + 1);
            // Without a ':' the find gives npos and the host is kept whole.
            address = address.substr(0, address.find(':'));
            if (!address.empty())
                return std::string(address);
        }
    }
    return AppModel::webSiteHost;
}

View SettingsView::body() const {
    // Captures copies rather than this so the closure can run later, on appear and when the window
    // comes back. Without a loginItems service the model's loginItem keeps its value.
    auto refresh = [model = model, loginItems = services.loginItems] {
        if (loginItems)
            model->loginItem.set(LoginItem::status(loginItems->status()));
    };
    const auto& noticeText = model->notice.get();
    View notice;
    if (noticeText) {
        // Clearing the notice publishes, so the next rebuild leaves it out.
        auto dismiss = [model = model] { model->notice.set(std::nullopt); };
        // With no announcement center the notice is shown but not spoken.
        auto speak = [center = services.announcements](const std::string& text) {
            if (center)
                announce(*center, text);
        };
        // noticeCloseHover is a member passed on every build, so each rebuilt notice gets the same
        // hover-state object.
        notice = NoticeView{*noticeText, dismissNoticeLabel, dismiss, noticeCloseHover, speak}.body().padding(
            EdgeInsets{0, 20, 12, 20});
    }
    // With no notice, the default View fills the slot between the form and the bottom bar. The
    // width is fixed, and the height is fitted to the content.
    return VStack(HorizontalAlignment::center, 0,
                  {form(), notice, bottomBar().padding(EdgeInsets{0, 20, 16, 20})})
        .frame(width, std::nullopt)
        .fixedSize(false, true)
        .tint(Theme::jade.style())
        .background(
            PlatformView<OnScreenAgain>([] { return std::make_shared<OnScreenAgain>(); },
                                        [refresh](OnScreenAgain& watcher) { watcher.action = refresh; }))
        .onAppear(refresh);
}

View SettingsView::form() const {
    // Each row reads this same published value. The local `model` that follows shadows the member,
    // so the callbacks capture the shared_ptr and not this.
    const AppSettings& settings = model->settings.get();
    auto model = this->model;

    std::vector<std::string> autoOffLabels;
    for (auto hours : AppSettings::autoOffOptions)
        autoOffLabels.push_back(autoOffText(hours));
    // The chosen index maps back through autoOffOptions.at, so a menu index and an option share
    // the same position.
    FormSection general{
        std::nullopt,
        {menuRow("Turn off after", "Counts from when you turn it on.", autoOffLabels,
                 indexOf(AppSettings::autoOffOptions, settings.autoOffHours),
                 [model](int index) { model->setAutoOff(AppSettings::autoOffOptions.at(index)); }),
         miniSwitch("Keep screen on while locked",
                    "When off, the screen turns off at the lock screen; the Mac stays awake.",
                    settings.keepScreenOnWhileLocked,
                    [model](bool on) { model->setKeepScreenOnWhileLocked(on); })}};

    FormSection lid{"With lid closed", {}};
    // Rows appear when the Mac has a lid, or while the permission is still installed so that it
    // can be removed; otherwise the titled section is passed with no rows.
    if (model->hasLid() || model->lidRuleInstalled.get())
        lid.rows = lidRows();

    FormSection presence{
        std::nullopt,
        {loginRow(),
         miniSwitch("Show menu bar icon",
                    "When it’s hidden, open Quorvel from Applications to get back here.",
                    settings.showMenuBarIcon, [model](bool on) { model->setShowMenuBarIcon(on); })}};

    std::vector<std::string> shortcutLabels;
    for (auto choice : shortcutChoices)
        shortcutLabels.emplace_back(symbols(choice));
    // Either failure shows the same shortcutNote, as the row's drawn note and as the menu's hint.
    const bool shortcutFailed = model->shortcutTaken.get() || model->shortcutRejected.get();
    FormSection keys{
        std::nullopt,
        {menuRow("Keyboard shortcut",
                 shortcutFailed ? std::optional<std::string>(shortcutNote) : std::nullopt, shortcutLabels,
                 indexOf(shortcutChoices, settings.shortcut),
                 [model](int index) { model->setShortcut(shortcutChoices.at(index)); }),
         menuRow("Theme", std::nullopt, {"Auto", "Light", "Dark"}, indexOf(themes, settings.theme),
                 [model](int index) { model->setTheme(themes.at(index)); })}};

    // The Updates section is empty when updatesSection returns no rows.
    return Form({general, lid, presence, keys, FormSection{"Updates", updatesSection()}});
}

// The lid options come first, only on a Mac with a lid; the permission row is always added.
std::vector<View> SettingsView::lidRows() const {
    const AppSettings& settings = model->settings.get();
    auto model = this->model;
    std::vector<View> rows;
    if (model->hasLid()) {
        // Shown but inert while lid mode cannot be offered (the owner is no administrator).
        const bool unavailable = model->lidUnavailable().has_value();
        rows.push_back(LabeledContent(drawnLabel("Ends after", std::nullopt), LidHoursPicker{model}.body())
                           .disabled(unavailable));
        rows.push_back(
            LabeledContent(drawnLabel("Sleep at battery", std::nullopt), LidBatteryPicker{model}.body())
                .disabled(unavailable));
        rows.push_back(
            miniSwitch("Dim screen with lid closed", std::nullopt, settings.lidDimScreen, [model](bool on) {
                model->setLidDimScreen(on);
            }).disabled(unavailable));
    }
    // Remove is offered only while the rule is installed; otherwise an empty View stands beside
    // the status.
    const bool installed = model->lidRuleInstalled.get();
    View status =
        Text(installed ? "Installed" : "Not installed").foregroundStyle(Theme::secondaryText.style());
    View remove = installed ? Button("Remove", [model] { model->removeLidRule(); }) : View();
    rows.push_back(
        LabeledContent(Text("Lid mode permission"), HStack(VerticalAlignment::center, 10, {status, remove})));
    return rows;
}

// Only the blockedBySystem status replaces the plain switch with the inert one and a link; any
// other status shows the switch, which is on only when the status is enabled.
View SettingsView::loginRow() const {
    auto model = this->model;
    const LoginItem::Status status = model->loginItem.get();
    if (status != LoginItem::Status::blockedBySystem)
        return miniSwitch("Start at login", std::nullopt, status == LoginItem::Status::enabled,
                          [model](bool on) { model->setStartAtLogin(on); });
    // The system waits for the owner's approval: the switch stays off and inert, the link leads there.
    auto workspace = services.workspace;
    // Hidden title and note above a visible link button, 3 points apart.
    View label = VStack(HorizontalAlignment::leading, 3,
                        {drawnLabel("Start at login", std::nullopt),
                         note("Turned off in System Settings.").accessibilityHidden(),
                         Button(
                             "Open Login Items",
                             [workspace] {
                                 // Without a workspace the link does nothing.
                                 if (workspace)
                                     workspace->open(SystemLinks::loginItems());
                             },
                             ButtonStyle::link())
                             .font(subheadline())
                             .foregroundStyle(Theme::jadeText.style())});
    // Disabled and with no setter; its hint repeats the hidden note's words.
    View switchView = Toggle(Text("Start at login"), false, nullptr)
                          .accessibilityHint("Turned off in System Settings.")
                          .disabled(true);
    // The state false and a null setter are passed to match the inert toggle.
    return MiniSwitchStyle().makeBody({label, false, nullptr, switchView});
}

std::vector<View> SettingsView::updatesSection() const {
    // There are no rows without an updater, or when it is neither available nor a preview.
    if (!updater || !(updater->isAvailable() || updater->isPreview()))
        return {};
    // The local copy shadows the member, so the callbacks capture the shared_ptr itself.
    auto updater = this->updater;
    auto application = services.application;
    const auto lastCheck = updater->lastCheckDate();
    View check = Button(updater->buttonTitle(), [updater, application] {
                     // Without a controller (checks off, or a preview) there is nobody to ask.
                     if (!updater->controller())
                         return;
                     if (application)
                         application->activate(true);
                     updater->controller()->checkForUpdates();
                 }).disabled(!(updater->canCheckForUpdates() || updater->updateAvailable()));
    // feedHost was worked out from the bundle at construction, so the note names the feed's host.
    return {miniSwitch("Check for updates automatically", "Asks " + feedHost + " once a day.",
                       updater->automaticallyChecks(),
                       [updater](bool on) { updater->setAutomaticallyChecks(on); }),
            LabeledContent(
                titleAndNote("Last checked",
                             lastCheck ? model->calendar().abbreviatedDateShortTime(*lastCheck) : "Never")
                    .accessibilityElement(AccessibilityChildren::combine),
                check)};
}

View SettingsView::bottomBar() const {
    auto application = services.application;
    // Quit sits at the leading edge, and the Spacer pushes the version to the trailing edge.
    return HStack(VerticalAlignment::center, std::nullopt,
                  {Button("Quit Quorvel",
                          [application] {
                              // Without an application object, Quit does nothing.
                              if (application)
                                  application->terminate();
                          })
                       .controlSize(ControlSize::regular),
                   Spacer(), note("Version " + AppPaths::shortVersion(services.bundle))});
}

} // namespace quorvel
