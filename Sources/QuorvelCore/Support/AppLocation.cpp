/*
 * Classifies a bundle path by ordered, case-sensitive text tests, returning the first that
 * matches.
 */
#include "QuorvelCore/Support/AppLocation.hpp"

#include <string>

namespace quorvel {

AppLocation AppLocation::of(std::string_view bundlePath, std::string_view home) {
    // Tested first, so a translocated copy under /Volumes/ still counts as translocated.
    if (bundlePath.find("/AppTranslocation/") != std::string_view::npos)
        return translocated;
    if (bundlePath.starts_with("/Volumes/"))
        return diskImage;
    if (bundlePath.starts_with("/Applications/"))
        return applications;
    // Matches the Applications folder inside the given home.
    if (bundlePath.starts_with(std::string(home) + "/Applications/"))
        return applications;
    return elsewhere;
}

} // namespace quorvel
