#include "Quorvel/UI/StepNumber.hpp"

#include <string>

#include "Quorvel/UI/Theme.hpp"

namespace quorvel {

viewkit::View StepNumber::body() const {
    using namespace viewkit;
    return ZStack(Alignment::center, {ShapeView(Circle(), Theme::jade.style()).frame(diameter, diameter),
                                      Text(std::to_string(number))
                                          .font(Font::system(11, FontWeight::semibold))
                                          .foregroundStyle(Theme::onJade.style())})
        .accessibilityHidden();
}

} // namespace quorvel
