/*
 * Interpolates along the curve, or jumps at the start time when the duration is not positive.
 */
#include "ViewKit/Views/Animatable.hpp"

namespace viewkit {

double Animatable::value(double now) const {
    if (duration <= 0)
        return now < startTime ? from : to;
    double progress = curve.value((now - startTime) / duration);
    return from + (to - from) * progress;
}

} // namespace viewkit
