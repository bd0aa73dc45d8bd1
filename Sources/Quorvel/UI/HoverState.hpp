#pragma once

namespace quorvel {

/// Whether the pointer is over a button or row; the lid-mode panel uses one as its busy flag. The view
/// that owns it makes it once and keeps it; the host builds again after the pointer event that changed
/// it, so reading it in the body is enough.
struct HoverState {
    bool on = false;
};

} // namespace quorvel
