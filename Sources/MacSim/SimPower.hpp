#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace macsim {

/// The power-management calls' result codes (the kernel's 32-bit return codes).
using IOReturn = std::int32_t;
inline constexpr IOReturn ioReturnSuccess = 0;
inline constexpr IOReturn ioReturnError = static_cast<IOReturn>(0xe00002bc);
inline constexpr IOReturn ioReturnNotPrivileged = static_cast<IOReturn>(0xe00002c1);
inline constexpr IOReturn ioReturnBadArgument = static_cast<IOReturn>(0xe00002c2);

using AssertionID = std::uint32_t;
inline constexpr std::uint32_t assertionLevelOn = 255;

struct PowerAssertion {
    AssertionID id = 0;
    std::string type;
    std::uint32_t level = 0;
    std::string name;

    bool operator==(const PowerAssertion&) const = default;
};

/// The power assertions the simulated Mac holds for the application.
class SimPower {
public:
    struct Creation {
        IOReturn result = ioReturnSuccess;
        /// 0 unless the result is success.
        AssertionID assertion = 0;
    };

    // The platform's calls.

    Creation assertionCreateWithName(const std::string& type, std::uint32_t level, const std::string& name);
    /// Releasing an identifier that is not held gives the bad-argument code.
    IOReturn assertionRelease(AssertionID assertion);

    // The simulated machine.

    /// The assertions held, oldest first.
    const std::vector<PowerAssertion>& assertions() const { return held; }
    /// From now on creations fail with this code; none lets them succeed again.
    void failCreation(std::optional<IOReturn> code) { creationFailure = code; }
    /// From now on releases fail with this code and the assertion stays held.
    void failRelease(std::optional<IOReturn> code) { releaseFailure = code; }
    int creationCalls() const { return creations; }
    int releaseCalls() const { return releases; }

private:
    std::vector<PowerAssertion> held;
    AssertionID nextID = 1;
    std::optional<IOReturn> creationFailure;
    std::optional<IOReturn> releaseFailure;
    int creations = 0;
    int releases = 0;
};

} // namespace macsim
