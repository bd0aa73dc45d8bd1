/*
 * Builds the first-run window's tree again from the model each time body() is called: the orb, the
 * title and idle sentence, the Accessibility card, the menu-bar, shortcut and login rows, and the
 * buttons, stacked with fixed gaps. The constructor subscribes to the model's settings and
 * accessGranted, and any change calls onNeedsRebuild, so the host rebuilds and the card and
 * buttons switch between asking and confirming. The static helpers turn settings into text and key
 * glyphs for the body.
 */
#include "Quorvel/UI/FirstRunView.hpp"

#include <utility>

#include "Quorvel/UI/AccessibilityPicture.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/MenuBarPicture.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Quorvel/UI/ProminentButtonStyle.hpp"
#include "Quorvel/UI/SeenTimeline.hpp"
#include "Quorvel/UI/StepNumber.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "QuorvelCore/Support/Presentation.hpp"
#include "QuorvelCore/Support/SystemNames.hpp"
#include "ViewKit/Views/Button.hpp"

namespace quorvel {

namespace {

using namespace viewkit;

// Primary colour at the given opacity; the card's fill and border use it at very low values.
Style primary(double opacity) {
    return Style(SemanticColor::primary).opacity(opacity);
}

Font semibold() {
    return Font::style(TextStyle::body).weighted(FontWeight::semibold);
}

// Adds space on top only: the stacks that use it have zero spacing, so each row sets its own gap.
View above(View view, double space) {
    return view.padding(EdgeInsets{space, 0, 0, 0});
}

} // namespace

View Step::body() const {
    return HStack(VerticalAlignment::center, 8, {StepNumber{number}.body(), Text(text)});
}

// The 22 × 22 minimum keeps a one-glyph key square; the side padding widens longer labels, and the
// faint shadow gives the raised edge.
View KeyCap::body() const {
    return Text(text)
        .font(Font::system(12, FontWeight::medium))
        .frame(FrameLimits{.minWidth = 22, .minHeight = 22})
        .padding(EdgeInsets{0, 4, 0, 4})
        .background(ShapeView(RoundedRect(6), SemanticColor::controlBackground)
                        .shadow(Color::white(0, 0.18), 0.5, 0, 0.5));
}

FirstRunView::FirstRunView(std::shared_ptr<AppModel> model, Date startedAt, std::function<void()> close,
                           std::filesystem::path resources)
    : model(std::move(model)), startedAt(startedAt), close(std::move(close)),
      resources(std::move(resources)) {
    // Ignores the new value, since the whole tree is rebuilt from the model; with no
    // onNeedsRebuild set, the change is dropped.
    auto changed = [this](const auto&) {
        if (onNeedsRebuild)
            onNeedsRebuild();
    };
    // Goes through this->model because the parameter of the same name was moved from in the
    // initialiser list.
    observations.push_back(this->model->settings.subscribe(changed));
    observations.push_back(this->model->accessGranted.subscribe(changed));
}

// 1 gives "After 1 minute without input, …" and 5 gives "After 5 minutes …"; 0 is plural too, "0
// minutes".
std::string FirstRunView::sentence(std::int64_t minutes) {
    return "After " + std::to_string(minutes) + " minute" + (minutes == 1 ? "" : "s") +
           " without input, the cursor moves around the screen like a person. Click or press a key to get it "
           "back. Your screen stays on.";
}

// The prefix follows whether the running system uses the renamed Accessibility wording;
// whySentence follows either prefix.
std::string FirstRunView::whyText() {
    return std::string(SystemNames::accessibilityRenamed() ? renamedPrefix : askingPrefix) + whySentence;
}

// Modifier glyphs come first and "M" last, so the chips read left to right like the shortcut.
std::vector<std::string> FirstRunView::keycaps(ShortcutChoice shortcut) {
    switch (shortcut) {
    case ShortcutChoice::optionShiftM:
        return {"⌥", "⇧", "M"};
    case ShortcutChoice::controlOptionM:
        return {"⌃", "⌥", "M"};
    case ShortcutChoice::controlOptionCommandM:
        return {"⌃", "⌥", "⌘", "M"};
    case ShortcutChoice::none:
        return {};
    }
    // Reached only by a value outside the enumerators; it gets no chips, like none.
    return {};
}

View FirstRunView::body() const {
    const AppSettings& settings = model->settings.get();
    View menuBarRow =
        HStack(VerticalAlignment::center, 14,
               {MenuBarPicture{resources}.body(), Text("Quorvel lives in the menu bar."), Spacer(0)});
    View loginRow = HStack(VerticalAlignment::center, std::nullopt,
                           {Text("Starts at login. Change it in Settings.")
                                .font(Font::style(TextStyle::subheadline))
                                .foregroundStyle(Theme::secondaryText.style()),
                            Spacer()});
    // Gaps below the orb: 4 under the title, then 14, 16, 14, 10 and 20. The width stays at
    // `width`, and fixedSize lets the height follow the content.
    return VStack(HorizontalAlignment::center, 0,
                  {orb(), Text(title).font(Font::system(26, FontWeight::semibold)),
                   above(Text(sentence(settings.idleThresholdMinutes))
                             .foregroundStyle(Theme::secondaryText.style())
                             .multilineTextAlignment(TextAlignment::center),
                         4),
                   above(card(), 14), above(menuBarRow, 16), above(shortcutRow(), 14), above(loginRow, 10),
                   above(buttons(), 20)})
        .padding(EdgeInsets{0, 24, 20, 24})
        .frame(width, std::nullopt)
        .fixedSize(false, true)
        .tint(Theme::jade.style());
}

// The closure captures startedAt by value, so it does not read the view. Clicks pass through the
// orb, and accessibility skips it.
View FirstRunView::orb() const {
    // A picture here, not a button: it counts the time since start-up once a second while seen.
    return SeenTimeline(
               1,
               [startedAt = startedAt](Date now) {
                   return OrbView(OrbView::Look::running, Presentation::elapsed(startedAt, now)).body();
               })
        .body()
        .allowsHitTesting(false)
        .accessibilityHidden();
}

View FirstRunView::card() const {
    const std::string pane = SystemNames::accessibility();
    View content;
    // With access granted, a jade check badge and "<pane> is on" replace the request, the picture
    // and the steps.
    if (model->accessGranted.get()) {
        View badge =
            ZStack(Alignment::center,
                   {ShapeView(Circle(), Theme::jade.style()).frame(22, 22),
                    LucideImage(Lucide::check, 14, 2).body().foregroundStyle(Theme::onJade.style())});
        content = HStack(VerticalAlignment::top, 10,
                         {badge, VStack(HorizontalAlignment::leading, 3,
                                        {Text(pane + " is on").font(semibold()),
                                         Text(whyText()).foregroundStyle(Theme::secondaryText.style())})});
    } else {
        // Step 1 names the same button that buttons() shows while access is missing.
        View steps = VStack(
            HorizontalAlignment::leading, 8,
            {Step{1,
                  {TextSpan("Click "), TextSpan("Open System Settings", std::nullopt, FontWeight::semibold),
                   TextSpan(".")}}
                 .body(),
             Step{2,
                  {TextSpan("Turn on "), TextSpan("Quorvel", std::nullopt, FontWeight::semibold),
                   TextSpan(" under " + pane + ".")}}
                 .body()});
        content = VStack(HorizontalAlignment::leading, 0,
                         {Text("Allow " + pane).font(semibold()),
                          above(Text(whyText()).foregroundStyle(Theme::secondaryText.style()), 3),
                          above(AccessibilityPicture().body(), 12), above(steps, 12)});
    }
    // The extra stack lets the padding and the full-width, leading-aligned frame sit inside the
    // rounded fill and its 1-point border.
    return VStack(HorizontalAlignment::leading, 0, {content})
        .padding(EdgeInsets{14, 16, 14, 16})
        .frame(FrameLimits{.maxWidth = infinity}, Alignment::leading)
        .background(ZStack(Alignment::center, {ShapeView(RoundedRect(12), primary(0.035)),
                                               StrokeBorderView(RoundedRect(12), primary(0.06), 1)}));
}

View FirstRunView::shortcutRow() const {
    const ShortcutChoice shortcut = model->settings.get().shortcut;
    std::vector<View> items;
    for (const auto& glyph : keycaps(shortcut))
        items.push_back(KeyCap{glyph}.body().id(glyph));
    items.push_back(Text("Pause or resume from any app").padding(EdgeInsets{0, 8, 0, 0}));
    items.push_back(Spacer(0));
    // Without a shortcut the row is invisible but keeps a line of text, so the rows below stay put.
    return HStack(VerticalAlignment::center, 6, std::move(items))
        .opacity(shortcut == ShortcutChoice::none ? 0 : 1)
        .accessibilityHidden(shortcut == ShortcutChoice::none);
}

// The leading Spacer pushes the buttons to the trailing edge.
View FirstRunView::buttons() const {
    std::vector<View> row{Spacer()};
    if (model->accessGranted.get()) {
        row.push_back(
            Button("Done", close, ProminentButtonStyle()).keyboardShortcut(KeyEquivalent::defaultAction()));
    } else {
        // Copies the shared pointer so the button's action keeps the model and does not reach
        // through this.
        auto model = this->model;
        row.push_back(
            Button("Later", close, ButtonStyle::bordered()).keyboardShortcut(KeyEquivalent::cancelAction()));
        row.push_back(Button(
                          "Open System Settings", [model] { model->requestAccess(); }, ProminentButtonStyle())
                          .keyboardShortcut(KeyEquivalent::defaultAction()));
    }
    return HStack(VerticalAlignment::center, 10, std::move(row));
}

} // namespace quorvel
