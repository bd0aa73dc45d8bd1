/*
 * Builds a menu-style row: the title and a dimmed key hint in a padded, fixed-height stack with a
 * rounded fill. The fill is faint while the shared hover flag is on, and the whole row sits in a
 * plain button whose hover callback writes that flag.
 */
#include "Quorvel/UI/MenuRowButton.hpp"

#include "Quorvel/UI/Theme.hpp"
#include "ViewKit/Views/Button.hpp"

namespace quorvel {

using namespace viewkit;

View MenuRowButton::body() const {
    // A row without a hover flag never lights and ignores hover.
    const bool lit = hover && hover->on;
    Style fill = lit ? Style(SemanticColor::primary).opacity(hoverOpacity) : Style();
    View label = HStack(VerticalAlignment::center, std::nullopt,
                        {Text(title).foregroundStyle(SemanticColor::primary), Spacer(),
                         Text(keys).foregroundStyle(Theme::secondaryText.style())})
                     .padding(EdgeInsets{0, horizontalPadding, 0, horizontalPadding})
                     .frame(std::nullopt, height)
                     .background(ShapeView(RoundedRect(cornerRadius), fill))
                     .contentShape(Rectangle());
    return Button(label, action, ButtonStyle::plain())
        .onHover([hover = hover](bool on) {
            if (hover)
                hover->on = on;
        })
        .accessibilityLabel(title);
}

} // namespace quorvel
