#pragma once

namespace dispatch {

/// The platform's qualities of service for queues. On Linux they are informative only: every queue's
/// threads run at the normal priority.
enum class QualityOfService {
    userInteractive,
    userInitiated,
    /// The platform's default quality.
    standard,
    utility,
    background,
    unspecified,
};

} // namespace dispatch
