/*
 * Draws the cursor-off tip's card: the shared tip text in subheadline on the window background,
 * with a faint hairline border and a soft shadow. The card is hidden from accessibility.
 */
#include "Quorvel/UI/CursorOffBubble.hpp"

#include <string>

#include "QuorvelCore/Support/CursorOffTip.hpp"

namespace quorvel {

using namespace viewkit;

View CursorOffBubble::body() const {
    // fixedSize lets the text take its ideal size instead of the space it is offered.
    return Text(std::string(CursorOffTip::text))
        .font(Font::style(TextStyle::subheadline))
        .foregroundStyle(SemanticColor::primary)
        .fixedSize()
        .padding(EdgeInsets{5, 9, 5, 9})
        .background(ShapeView(RoundedRect(cornerRadius), SemanticColor::windowBackground))
        .overlay(StrokeBorderView(RoundedRect(cornerRadius), Style(SemanticColor::primary).opacity(0.14), 0.5)
                     .allowsHitTesting(false))
        .shadow(Color::white(0, 0.16), 6, 0, 2)
        .accessibilityHidden();
}

} // namespace quorvel
