#include "Quorvel/UI/NoticeView.hpp"

#include "Quorvel/UI/CloseButton.hpp"

namespace quorvel {

using namespace viewkit;

View NoticeView::body() const {
    // The close button takes 20 × 20 points of the row; its face reaches into the top and trailing
    // padding, so its glyph lines up with the text's first line.
    View close = CloseButton{closeLabel, dismiss, closeHover}.body().padding(EdgeInsets{-4, 0, 0, -4});
    return HStack(
               VerticalAlignment::top, 8.0,
               {Text(text).font(Font::style(TextStyle::subheadline)).foregroundStyle(SemanticColor::primary),
                Spacer(0), close})
        .padding(padding)
        .background(ShapeView(RoundedRect(cornerRadius), Style(SemanticColor::primary).opacity(fillOpacity)))
        .onAppear([announce = announce, text = text] {
            if (announce)
                announce(text);
        });
}

} // namespace quorvel
