/*
 * Lists AppSettings::lidTimerOptions in a pop-up, marks the one equal to the stored lid timer, and
 * sends a choice to model->setLidTimer.
 */
#include "Quorvel/UI/LidHoursPicker.hpp"

#include <vector>

#include "Quorvel/App/AppModel.hpp"
#include "ViewKit/Views/Picker.hpp"

namespace quorvel {

// 0 gives "Never", 1 gives "1 hour", 3 gives "3 hours".
std::string LidHoursPicker::optionText(std::int64_t hours) {
    if (hours == 0)
        return "Never";
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

viewkit::View LidHoursPicker::body() const {
    const auto& options = AppSettings::lidTimerOptions;
    std::vector<std::string> labels;
    // Stays -1 when the stored hours match none of the options.
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(optionText(options[i]));
        if (options[i] == model->settings->lidTimerHours)
            selected = int(i);
    }
    return viewkit::MenuPicker(title, std::move(labels), selected,
                               [model = model](int index) {
                                   // Maps the menu index back to its option; at() throws on an
                                   // index outside the list.
                                   model->setLidTimer(AppSettings::lidTimerOptions.at(std::size_t(index)));
                               })
        .fixedSize();
}

} // namespace quorvel
