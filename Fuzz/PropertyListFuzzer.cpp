// The property-list reader on arbitrary bytes: it must never crash, and whatever it reads, it must
// read again from its own writing as the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MacSim/PropertyList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = macsim::PropertyList::fromXml(text);
    if (!read)
        return 0;
    const std::string written = read->xml();
    const auto again = macsim::PropertyList::fromXml(written);
    if (!again || again->xml() != written)
        std::abort();
    return 0;
}
