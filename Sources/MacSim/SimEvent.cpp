/*
 * Event field access: an unset field reads as 0, and setting a field replaces any earlier value.
 */
#include "MacSim/SimEvent.hpp"

namespace macsim {

std::int64_t Event::integerValueField(EventField field) const {
    auto found = fields.find(field);
    return found == fields.end() ? 0 : found->second;
}

void Event::setIntegerValueField(EventField field, std::int64_t value) {
    fields[field] = value;
}

} // namespace macsim
