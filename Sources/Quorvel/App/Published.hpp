#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

/// Keeps an observation alive: destroying or resetting it ends the observation, so an observer that
/// keeps its subscriptions as members is never called after it is gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel(std::move(cancel)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept : cancel(std::exchange(other.cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel = std::exchange(other.cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset() {
        if (auto done = std::exchange(cancel, nullptr))
            done();
    }

private:
    std::function<void()> cancel;
};

/// A value that announces every assignment to its observers, equal or not, in the order they
/// subscribed. Confined to one thread, like the model that holds it.
template <class T> class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T initial) : current(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return current; }
    const T& operator*() const { return current; }
    const T* operator->() const { return &current; }

    /// Stores the value, then tells every observer. An observer may subscribe, unsubscribe or assign
    /// again from inside; observers added meanwhile hear only later assignments.
    void set(T value) {
        current = std::move(value);
        auto snapshot = observers->entries;
        for (const auto& entry : snapshot) {
            if (isSubscribed(entry.id))
                entry.observer(current);
        }
    }

    [[nodiscard]] Subscription subscribe(Observer observer) {
        auto id = observers->next++;
        observers->entries.push_back({id, std::move(observer)});
        return Subscription([weak = std::weak_ptr<List>(observers), id] {
            if (auto list = weak.lock())
                std::erase_if(list->entries, [id](const Entry& entry) { return entry.id == id; });
        });
    }

    std::size_t observerCount() const { return observers->entries.size(); }

private:
    struct Entry {
        std::uint64_t id = 0;
        Observer observer;
    };
    struct List {
        std::vector<Entry> entries;
        std::uint64_t next = 1;
    };

    bool isSubscribed(std::uint64_t id) const {
        for (const auto& entry : observers->entries) {
            if (entry.id == id)
                return true;
        }
        return false;
    }

    T current{};
    std::shared_ptr<List> observers = std::make_shared<List>();
};

} // namespace quorvel
