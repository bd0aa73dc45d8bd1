/*
 * Gives googletest a PrintTo overload for each record, found by argument-dependent lookup in
 * quorvel, so failed expectations show coordinates and timings as numbers rather than raw bytes.
 */
#pragma once

#include <iomanip>
#include <ostream>
#include <string>

#include "QuorvelCore/Activity/MotionStep.hpp"
#include "QuorvelCore/Activity/Platform.hpp"

// Readable failure messages for the engine's records, with every digit that tells doubles apart.
namespace quorvel {

inline void PrintTo(const ScreenPoint& p, std::ostream* out) {
    *out << std::setprecision(17) << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << std::setprecision(17) << "(" << r.minX << ", " << r.minY << ", " << r.width << ", " << r.height
         << ")";
}

inline void PrintTo(const OwnerSignals& s, std::ostream* out) {
    *out << std::setprecision(17) << "{clicked " << s.clicked << ", wheel " << s.wheel << ", travel "
         << s.travel << "}";
}

// Sets no precision itself: the point printers below set 17 digits first, and since precision
// sticks to the stream, duration, pause, bend and scrollBy also print with 17 digits.
inline void PrintTo(const MotionStep& s, std::ostream* out) {
    *out << std::string(toText(s.kind)) << " ";
    PrintTo(s.from, out);
    *out << " -> ";
    PrintTo(s.to, out);
    *out << " duration " << s.duration << ", pause " << s.pause << ", bend " << s.bend << ", ease "
         << (s.ease == MotionStep::Ease::inOut ? "inOut" : "out") << ", scrollBy " << s.scrollBy;
}

} // namespace quorvel
