#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Dispatch/RunLoop.hpp"
#include "Quorvel/App/Published.hpp"
#include "ViewKit/Views/PlatformView.hpp"
#include "ViewKit/Windows/Window.hpp"

namespace quorvel {

/// An invisible view placed behind a surface: it reports through `changed` whether the window it sits
/// in can be seen (on screen and not covered, displays awake, session unlocked), once with the first
/// known value and then each change, always on a later turn of the main run loop.
struct SeenReader {
    class SeenView;

    std::function<void(bool)> changed;

    explicit SeenReader(std::function<void(bool)> changed) : changed(std::move(changed)) {}

    /// Draws nothing and takes no input.
    viewkit::View body() const;
};

/// The reader's object: one per reader's place in the tree, made by the reader only. It follows its
/// window's occlusion and `DisplayPresence::shared()`, and reports only changes.
class SeenReader::SeenView final : public viewkit::PlatformObject,
                                   public std::enable_shared_from_this<SeenView> {
    struct Private {
        explicit Private() = default;
    };

public:
    explicit SeenView(Private) {}
    ~SeenView() override;
    SeenView(const SeenView&) = delete;
    SeenView& operator=(const SeenView&) = delete;

    /// The callback of the reader that owns the view now.
    void setChanged(std::function<void(bool)> callback) { changed = std::move(callback); }
    /// Works out whether the window can be seen; a change is reported on a later turn.
    void update();
    /// The last value reported (or about to be); none before the first.
    std::optional<bool> last() const { return reported; }

    // PlatformObject
    using viewkit::PlatformObject::update;
    void update(const viewkit::Environment& environment) override;
    void didMoveToWindow(viewkit::Window* window) override;

private:
    friend struct SeenReader;
    static std::shared_ptr<SeenView> make() { return std::make_shared<SeenView>(Private{}); }
    void observe(viewkit::Window* window);
    void post(std::function<void()> work);

    std::function<void(bool)> changed;
    std::weak_ptr<viewkit::Window> observed;
    std::optional<viewkit::Window::ObserverToken> occlusion;
    std::optional<Subscription> presence;
    std::optional<bool> reported;
    std::shared_ptr<dispatch::RunLoop> loop;
    /// A move to a window came before the run loop was known.
    bool pending = false;
};

} // namespace quorvel
