#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "QuorvelCore/Lid/LidEnd.hpp"
#include "QuorvelCore/Lid/LidMode.hpp"
#include "QuorvelCore/Lid/LidQueue.hpp"
#include "QuorvelCore/Lid/LidTypes.hpp"

namespace quorvel {

/// Owns the lid mode and runs every operation on it on the lid queue; after every change of the mode
/// it hands a snapshot of its state to the main thread.
///
/// Lid work holds the mode strongly, so queued work still runs after the worker has gone, and never
/// holds the worker or the queue: the worker is released only on the main thread, and the queue runs
/// its work only while it exists.
class LidWorker {
    struct Private {
        explicit Private() = default;
    };

public:
    /// The mode's state as the main thread sees it, copied after each change.
    struct Snapshot {
        LidMode::State state;
        std::optional<LidStopReason> lastStop;
        bool restorePending = false;
        bool guardMissing = false;
        std::optional<LidEnd> lastEnd;

        bool operator==(const Snapshot&) const = default;
    };

    /// Takes over the mode: its `onChange` is set as the first work on the queue, so that the mode is
    /// touched only there from now on.
    static std::shared_ptr<LidWorker> create(std::shared_ptr<LidMode> mode, std::shared_ptr<LidQueue> queue);
    LidWorker(Private, std::shared_ptr<LidMode> mode, std::shared_ptr<LidQueue> queue);
    /// Lets go of the mode on the lid queue, behind all queued work, so that a mode that outlives the
    /// worker no longer publishes through a queue that may be gone.
    ~LidWorker();
    LidWorker(const LidWorker&) = delete;
    LidWorker& operator=(const LidWorker&) = delete;

    /// Runs work(mode) later on the lid queue.
    template <class Work> void run(Work work) {
        queue->async([mode = mode, work = std::move(work)]() mutable { work(*mode); });
    }

    /// Runs work(mode) later on the lid queue, then hands its result (if any) to `then` on the main
    /// thread, behind every snapshot the work published.
    template <class Work, class Then> void run(Work work, Then then) {
        LidQueue* lidQueue = queue.get();
        queue->async([mode = mode, lidQueue, work = std::move(work), then = std::move(then)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, LidMode&>>) {
                work(*mode);
                lidQueue->main(std::move(then));
            } else {
                lidQueue->main(
                    [then = std::move(then), result = work(*mode)]() mutable { then(std::move(result)); });
            }
        });
    }

    /// Runs work(mode) on the lid queue behind everything queued before it and returns its result.
    template <class Work> auto runAndWait(Work work) -> std::invoke_result_t<Work&, LidMode&> {
        using Result = std::invoke_result_t<Work&, LidMode&>;
        if constexpr (std::is_void_v<Result>) {
            queue->sync([&] { work(*mode); });
        } else {
            std::optional<Result> result;
            queue->sync([&] { result.emplace(work(*mode)); });
            return std::move(*result);
        }
    }

    /// Called on the main thread with every snapshot, in the order the changes happened.
    std::function<void(const Snapshot&)> onSnapshot;

private:
    std::shared_ptr<LidQueue> queue;
    std::shared_ptr<LidMode> mode;
};

} // namespace quorvel
