#pragma once

#include <utility>

namespace dispatch {

/// Runs an action when the scope ends, however it ends: state held while callbacks run (a flag that
/// keeps a queue from being served twice at once, a press under way) is put back also when one of
/// them throws. The action itself must not throw.
template <typename Action> class ScopeExit {
public:
    explicit ScopeExit(Action action) : action(std::move(action)) {}
    ~ScopeExit() { action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action;
};

} // namespace dispatch
