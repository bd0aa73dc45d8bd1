#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ViewKit/Geometry.hpp"
#include "ViewKit/Views/ContentView.hpp"
#include "ViewKit/Views/Environment.hpp"
#include "ViewKit/Views/Proposal.hpp"
#include "ViewKit/Views/View.hpp"

namespace viewkit {

class Layer;
class Painter;
class Window;

/// A persistent object behind a platform view: made once for its identity in the tree and kept
/// while the view stays there, told of each rebuild, its window, its frame and its scale. It may
/// draw into the content and own layers that the window draws over the content at its frame.
/// Where the view is only measured (in an option a view that fits passes over) an object is made
/// for that: it has each rebuild's data and is asked its size, but is in no window and never laid
/// out until the option is taken, when it becomes the one shown.
class PlatformObject {
public:
    virtual ~PlatformObject() = default;

    /// Each rebuild of the tree the object is in, after the view handed it its data.
    virtual void update(const Environment&) {}
    /// Put in a window, moved to another or taken out (nullptr).
    virtual void didMoveToWindow(Window*) {}
    /// The window's visibility, appearance or scale changed.
    virtual void windowStateChanged(const WindowState&) {}
    virtual void backingScaleChanged() {}
    /// Its frame after layout, in the window's coordinates.
    virtual void layout(Rect) {}
    /// Its size for a proposal; by default what is offered (nothing where nothing is).
    virtual Size sizeThatFits(const Proposal& proposal) { return proposal.replacingUnspecified({0, 0}); }
    /// Draws into the content under its frame; most objects draw nothing there.
    virtual void draw(Painter&, Rect, const Environment&) {}
    /// Whether `draw` paints anything: an object that draws says so, and an object with layers that
    /// does not costs its window no picture of its own under them.
    virtual bool drawsContent() const { return false; }
    /// Layers the window draws over the content, in the object's frame.
    virtual std::vector<std::shared_ptr<Layer>> layers() const { return {}; }

    Window* window() const { return currentWindow; }
    /// The frame of the last layout, in the window's coordinates.
    Rect frame() const { return currentFrame; }
    double backingScale() const { return currentScale; }
    /// Asks the host to build the tree again (its state changed).
    void setNeedsRebuild() const {
        if (needsRebuild)
            needsRebuild();
    }

private:
    friend class HostingView;
    Window* currentWindow = nullptr;
    Rect currentFrame;
    double currentScale = 1;
    bool laidOut = false;
    std::function<void()> needsRebuild;
};

/// The view value behind a platform view: makes its object the first time and hands each rebuild's
/// data to it.
class PlatformViewFactory {
public:
    virtual ~PlatformViewFactory() = default;
    virtual std::shared_ptr<PlatformObject> makeObject() const = 0;
    /// Hands this value's data (callbacks, settings) to the object, before its update().
    virtual void updateObject(PlatformObject&) const {}
};

View PlatformView(std::shared_ptr<const PlatformViewFactory> factory);

/// A platform view from two functions: one makes the object, the other hands it this build's data.
template <class Object>
View PlatformView(std::function<std::shared_ptr<Object>()> make, std::function<void(Object&)> update = {}) {
    struct Factory final : PlatformViewFactory {
        std::function<std::shared_ptr<Object>()> make;
        std::function<void(Object&)> update;
        std::shared_ptr<PlatformObject> makeObject() const override { return make(); }
        void updateObject(PlatformObject& object) const override {
            if (update)
                update(static_cast<Object&>(object));
        }
    };
    auto factory = std::make_shared<Factory>();
    factory->make = std::move(make);
    factory->update = std::move(update);
    return PlatformView(std::shared_ptr<const PlatformViewFactory>(std::move(factory)));
}

} // namespace viewkit
