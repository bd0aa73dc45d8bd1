#include "QuorvelCore/Activity/SeededRandom.hpp"

namespace quorvel {

double SeededRandom::next() {
    // Unsigned operands throughout: the additions and products wrap instead of overflowing.
    state += 0x6D2B79F5u;
    std::uint32_t z = state;
    z = (z ^ (z >> 15)) * (z | 1u);
    z = z ^ (z + (z ^ (z >> 7)) * (z | 61u));
    z = z ^ (z >> 14);
    return static_cast<double>(z) / 4294967296.0;
}

} // namespace quorvel
