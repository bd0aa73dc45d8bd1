/*
 * Builds the panel shown before lid mode starts: rows for the password, the timer, the battery
 * floor, maybe the microphone, and the bag, then Cancel and Continue. The settings subscription
 * calls onNeedsRebuild, so the timer and battery rows follow the settings. The busy flag guards
 * Continue: the first press sets it, asks for a rebuild so the button shows disabled, and then
 * calls proceed.
 */
#include "Quorvel/UI/LidPanelView.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "MacSim/Foundation.hpp"
#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/ProminentButtonStyle.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "ViewKit/Views/Button.hpp"

namespace quorvel {

using namespace viewkit;

LidPanelView::LidPanelView(std::shared_ptr<AppModel> model, std::function<void()> cancel,
                           std::function<void()> proceed)
    : model(std::move(model)), cancel(std::move(cancel)), proceed(std::move(proceed)) {
    settingsWatch = this->model->settings.subscribe([this](const AppSettings&) {
        if (onNeedsRebuild)
            onNeedsRebuild();
    });
}

// 0 gives the stays-on text; 1 gives "Turns off after 1 hour."; 4 gives "… 4 hours."
std::string LidPanelView::timerText(std::int64_t hours) {
    if (hours == 0)
        return "Stays on until you turn it off. You can set a time in Settings.";
    return "Turns off after " + std::to_string(hours) + " hour" + (hours == 1 ? "" : "s") +
           ". You can change it in Settings.";
}

std::string LidPanelView::batteryText(std::int64_t percent) {
    return "Lets the Mac sleep at " + std::to_string(percent) +
           "% battery or if it gets hot. You can change the level in Settings.";
}

bool LidPanelView::isAppleSilicon() {
    std::int32_t value = 0;
    std::size_t size = sizeof value;
    // True only if the call succeeds, fills exactly four bytes, and reports 1; any failure counts
    // as not Apple silicon.
    return macsim::sysctlbyname(appleSiliconKey, &value, &size, nullptr, 0) == 0 && size == sizeof value &&
           value == 1;
}

bool LidPanelView::showsMicrophone() const {
    // Apple silicon answers at once; only an Intel Mac waits for the profiler's answer.
    return isAppleSilicon() || (hasT2 && hasT2());
}

View LidPanelView::item(Lucide icon, std::string text) {
    return HStack(VerticalAlignment::top, 10,
                  {LucideImage(icon, 18, 2).body().foregroundStyle(Theme::secondaryText.style()),
                   Text(std::move(text)).frame(FrameLimits{.maxWidth = infinity}, Alignment::leading)});
}

View LidPanelView::body() const {
    const AppSettings& settings = model->settings.get();
    std::vector<View> rows{item(Lucide::keyRound, passwordText),
                           item(Lucide::timer, timerText(settings.lidTimerHours)),
                           item(Lucide::batteryLow, batteryText(settings.lidBatteryFloor))};
    if (showsMicrophone())
        rows.push_back(item(Lucide::micOff, microphoneText));
    rows.push_back(item(Lucide::briefcase, bagText));

    // Locals copied for the button so its action does not capture this; the busy copy points at
    // the same flag.
    auto busy = this->busy;
    auto proceed = this->proceed;
    auto rebuild = onNeedsRebuild;
    View cancelButton =
        Button("Cancel", cancel, ButtonStyle::bordered()).keyboardShortcut(KeyEquivalent::cancelAction());
    View continueButton = Button(
                              "Continue",
                              [busy, proceed, rebuild] {
                                  // A second press while busy does nothing.
                                  if (busy->on)
                                      return;
                                  busy->on = true;
                                  // Asks for a rebuild before proceed runs, so the next tree shows
                                  // Continue disabled.
                                  if (rebuild)
                                      rebuild();
                                  if (proceed)
                                      proceed();
                              },
                              ProminentButtonStyle())
                              .keyboardShortcut(KeyEquivalent::defaultAction())
                              .disabled(busy->on);
    // The title, the rows 11 points apart and 14 below it, then the right-aligned buttons 18
    // below, in a frame of fixed width whose height follows the content.
    return VStack(HorizontalAlignment::leading, 0,
                  {Text(title).font(Font::system(17, FontWeight::semibold)),
                   VStack(HorizontalAlignment::leading, 11, std::move(rows)).padding(EdgeInsets{14, 0, 0, 0}),
                   HStack(VerticalAlignment::center, 10, {Spacer(), cancelButton, continueButton})
                       .padding(EdgeInsets{18, 0, 0, 0})})
        .padding(EdgeInsets{22, 24, 20, 24})
        .frame(width, std::nullopt)
        .fixedSize(false, true)
        .tint(Theme::jade.style());
}

} // namespace quorvel
