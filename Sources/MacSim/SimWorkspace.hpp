#pragma once

#include <string>
#include <vector>

namespace macsim {

/// The shared workspace's way of opening an address in the application that handles its scheme.
/// Nothing is opened for real: every address handed over is recorded.
class SimWorkspace {
public:
    /// False for an address without a scheme, or while opening is made to fail.
    bool open(const std::string& url);

    /// The addresses that were opened, in order (failed ones are left out).
    const std::vector<std::string>& openedURLs() const { return opened; }

    // The world around the application.

    /// No handler answers: every later open fails until this is switched off.
    void failOpening(bool fail) { failing = fail; }

private:
    std::vector<std::string> opened;
    bool failing = false;
};

} // namespace macsim
