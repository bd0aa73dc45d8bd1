/*
 * Builds a prominent button's look from its configuration: the label in the body font and on-jade
 * colour, padded sideways over a jade capsule that dims while pressed, with everything faded when
 * disabled.
 */
#include "Quorvel/UI/ProminentButtonStyle.hpp"

#include "Quorvel/UI/Theme.hpp"

namespace quorvel {

using namespace viewkit;

View ProminentButtonStyle::makeBody(const ButtonConfiguration& configuration) {
    // Only the fill dims on press, to 0.85; the label keeps its full strength.
    Style fill = Theme::jade.style().opacity(configuration.isPressed ? pressedFillOpacity : 1);
    return configuration.label.font(Font::style(TextStyle::body))
        .foregroundStyle(Theme::onJade.style())
        .padding(EdgeInsets{0, horizontalPadding, 0, horizontalPadding})
        .frame(FrameLimits{.minHeight = minHeight})
        .background(ShapeView(Capsule(), fill))
        // Clicks in the padding count, as far as the capsule reaches.
        .contentShape(Capsule())
        .opacity(configuration.isEnabled ? 1 : disabledOpacity);
}

} // namespace quorvel
