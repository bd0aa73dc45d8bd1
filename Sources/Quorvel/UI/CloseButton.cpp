/*
 * Builds the close button: a plain Button whose face is the x icon on a rounded square. The square
 * fills while the shared HoverState reports the pointer over it.
 */
#include "Quorvel/UI/CloseButton.hpp"

#include "Quorvel/UI/LucideImage.hpp"
#include "Quorvel/UI/MenuRowButton.hpp"
#include "Quorvel/UI/Theme.hpp"
#include "ViewKit/Views/Button.hpp"

namespace quorvel {

using namespace viewkit;

View CloseButton::body() const {
    // Without a hover state the button is never lit.
    const bool lit = hover && hover->on;
    Style fill = lit ? Style(SemanticColor::primary).opacity(MenuRowButton::hoverOpacity) : Style();
    View face = LucideImage(Lucide::x, iconSize, 2)
                    .body()
                    .foregroundStyle(Theme::secondaryText.style())
                    .frame(side, side)
                    .background(ShapeView(RoundedRect(cornerRadius), fill))
                    .contentShape(Rectangle());
    // The Rectangle contentShape on the face makes the whole 24-point square clickable, not only
    // the icon's strokes.
    return Button(face, action, ButtonStyle::plain())
        .onHover([hover = hover](bool on) {
            // With a null hover state, pointer enter and exit are ignored.
            if (hover)
                hover->on = on;
        })
        .accessibilityLabel(label)
        .help(label);
}

} // namespace quorvel
