// The command line's test-timing switch on arbitrary arguments (one per line of the input): never a
// crash, and a timing read keeps both values within their bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelCore/Activity/EngineTiming.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments{"/Applications/Quorvel.app/Contents/MacOS/Quorvel"};
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto timing = TestTimingOverride::parse(TestTimingOverride::find(arguments));
    if (!timing)
        return 0;
    const auto within = [](double seconds) {
        return seconds >= TestTimingOverride::minSeconds && seconds <= TestTimingOverride::maxSeconds;
    };
    if (!timing->idleThresholdOverride || !within(*timing->idleThresholdOverride) ||
        !within(timing->pulseInterval))
        std::abort();
    return 0;
}
