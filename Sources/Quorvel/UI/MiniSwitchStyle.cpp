#include "Quorvel/UI/MiniSwitchStyle.hpp"

namespace quorvel {

viewkit::View MiniSwitchStyle::makeBody(const viewkit::ToggleConfiguration& configuration) const {
    using namespace viewkit;
    // The switch is named by the label for VoiceOver; its own label is not drawn.
    return HStack(
        VerticalAlignment::center, std::nullopt,
        {configuration.label, Spacer(minimumGap), configuration.switchView.controlSize(ControlSize::mini)});
}

} // namespace quorvel
