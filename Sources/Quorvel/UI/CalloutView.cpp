/*
 * Builds the problem callout. buttonRow picks the buttons from the callout's critical flag, its
 * action and the checking flag. body wraps those buttons, an icon, the title and the text in a
 * rounded box; its accent and fill depend on critical. The box announces its title through
 * `announce` each time it appears.
 */
#include "Quorvel/UI/CalloutView.hpp"

#include <vector>

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "ViewKit/Views/Button.hpp"

namespace quorvel {

using namespace viewkit;

namespace {

using Action = Presentation::Action;

// A critical callout always gets two buttons. Any action other than openSettings, including no
// action at all, gives "Restart".
View buttonRow(const CalloutView& view) {
    const auto& callout = view.callout;
    if (callout.critical) {
        const char* first = callout.action == Action::openSettings ? "Open System Settings" : "Restart";
        return HStack(VerticalAlignment::center, 8.0,
                      {Button(first, view.primary), Button("Show Log", view.showLog)});
    }
    // A caution callout without an action returns an empty View; body tests isEmpty on it and
    // skips the button row.
    if (!callout.action)
        return View();
    std::string title = *callout.action == Action::openSettings ? "Open System Settings"
                        : view.checking                         ? "Checking\u2026"
                                                                : "Check again";
    // The button is disabled while checking whatever its title is, so "Open System Settings" keeps
    // its title but goes inactive.
    return Button(title, view.primary).disabled(view.checking);
}

} // namespace

View CalloutView::body() const {
    const ThemeColor& accent = callout.critical ? Theme::critical : Theme::caution;
    const ThemeColor& fill = callout.critical ? Theme::criticalFill : Theme::cautionFill;
    const Font body = Font::style(TextStyle::body);

    View buttons = buttonRow(*this);
    // The title is semibold and the text regular, both at the body style.
    std::vector<View> column{Text(callout.title).font(body.weighted(FontWeight::semibold)),
                             Text(callout.text).font(body)};
    // "Open System Settings" and "Show Log" at the regular size are wider than the column; a row
    // that does not fit takes the small size, and only that row.
    if (!buttons.isEmpty())
        column.push_back(ViewThatFits(Axis::horizontal, {buttons, buttons.controlSize(ControlSize::small)})
                             .padding(EdgeInsets{6, 0, 0, 0}));

    // The icon's 1 point above lines it up with the title's first line.
    View icon = LucideImage(callout.critical ? Lucide::circleAlert : Lucide::triangleAlert, 16, 2)
                    .body()
                    .foregroundStyle(accent.style())
                    .padding(EdgeInsets{1, 0, 0, 0});
    // Spacer(0) lets the box stretch across the width while the text stays leading. The border
    // overlay takes no hits, so clicks reach the buttons beneath it.
    return HStack(VerticalAlignment::top, 8.0,
                  {icon,
                   VStack(HorizontalAlignment::leading, 2, std::move(column))
                       .foregroundStyle(SemanticColor::primary),
                   Spacer(0)})
        .padding(EdgeInsets{10, 10, 12, 12})
        .background(ShapeView(RoundedRect(cornerRadius), fill.style()))
        .overlay(StrokeBorderView(RoundedRect(cornerRadius), accent.style().opacity(borderOpacity), 0.5)
                     .allowsHitTesting(false))
        .accessibilityElement(AccessibilityChildren::contain)
        .onAppear([announce = announce, title = callout.title] {
            // The closure holds its own copies of announce and the title. An empty announce
            // function is skipped.
            if (announce)
                announce(title);
        });
}

} // namespace quorvel
