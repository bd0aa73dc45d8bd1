/*
 * Lists AppSettings::lidBatteryOptions as "N%" in a pop-up, marks the one equal to the stored
 * floor, and sends a choice to model->setLidBatteryFloor.
 */
#include "Quorvel/UI/LidBatteryPicker.hpp"

#include <vector>

#include "Quorvel/App/AppModel.hpp"
#include "ViewKit/Views/Picker.hpp"

namespace quorvel {

std::string LidBatteryPicker::optionText(std::int64_t percent) {
    return std::to_string(percent) + "%";
}

viewkit::View LidBatteryPicker::body() const {
    const auto& options = AppSettings::lidBatteryOptions;
    std::vector<std::string> labels;
    // Stays -1 when the stored floor matches none of the options.
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(optionText(options[i]));
        if (options[i] == model->settings->lidBatteryFloor)
            selected = int(i);
    }
    return viewkit::MenuPicker(title, std::move(labels), selected,
                               [model = model](int index) {
                                   // Maps the menu index back to its option; at() throws on an
                                   // index outside the list.
                                   model->setLidBatteryFloor(
                                       AppSettings::lidBatteryOptions.at(std::size_t(index)));
                               })
        .fixedSize();
}

} // namespace quorvel
