#pragma once

#include <string>
#include <vector>

#include "MacSim/SimPathMap.hpp"

namespace macsim {

/// The stand-in `open` and `hdiutil` at /usr/bin of the sandbox: small shell programs that work on
/// the sandbox's files and append what they did to a log of their own.
/// - `open <Mac path of an application>` starts the first executable in its Contents/MacOS.
/// - `hdiutil detach <mount point> [-quiet]` removes the volume's folder under /Volumes and its entry
///   in the volume table, as any detach would, whatever kind of volume it is.
struct SimRelaunchTools {
    /// Writes both programs; false when one could not be written.
    static bool install(const SimPathMap& paths);
    /// What a tool did, one line each: open logs the path it opened, hdiutil "detach <mount point>".
    static std::vector<std::string> log(const SimPathMap& paths, const std::string& tool);
};

} // namespace macsim
