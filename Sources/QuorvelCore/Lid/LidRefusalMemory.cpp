/*
 * Refusals are compared by their kind text alone, so two refusals of one kind with different
 * details count as repeats.
 */
#include "QuorvelCore/Lid/LidRefusalMemory.hpp"

namespace quorvel {

bool LidRefusalMemory::shouldShow(const LidStartRefusal& refusal) {
    std::string key = refusal.kind();
    if (lastShown == key)
        return false;
    lastShown = std::move(key);
    return true;
}

} // namespace quorvel
