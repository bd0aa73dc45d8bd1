#pragma once

#include <memory>

#include "MacSim/SimSharedApplication.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace quorvel {

/// Lets the window server follow the application object, as the platform's window server follows the
/// running application: an activation makes the application the active one there, and the appearance
/// set by name (the theme) becomes the application's appearance, which every window without one of
/// its own takes. The server is held weakly. Main thread only.
void linkApplication(macsim::SimSharedApplication& application,
                     const std::shared_ptr<viewkit::WindowServer>& server);

} // namespace quorvel
