/*
 * Compares each look with the last one admitted and stores it whenever it differs.
 */
#include "QuorvelCore/Support/MenuBarIconGate.hpp"

namespace quorvel {

bool MenuBarIconGate::admit(const MenuBarIconLook& look) {
    if (shown == look)
        return false;
    shown = look;
    return true;
}

} // namespace quorvel
