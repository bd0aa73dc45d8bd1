/*
 * Hosts a declarative view tree in a window. Each build resolves the root view into a tree of
 * elements, lays it out in the frame and safe area, and hands it to drawing, hit testing, keyboard
 * focus and accessibility. reconcile compares the new tree's paths with the last build's. It runs
 * appear and disappear actions, times insertion transitions, keeps removed views as ghosts drawn
 * through their removal transition, and detaches platform objects that are gone. Hover, press,
 * focus and chosen options are held by element path, so they survive rebuilds, and the resolver
 * reads them back while building. Deferred callbacks reach the host only while the weak pointer
 * taken from lifetime still locks.
 */
#include "ViewKit/Views/HostingView.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Dispatch/ScopeExit.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/Element.hpp"
#include "ViewKit/Views/Nodes.hpp"
#include "ViewKit/Views/PlatformView.hpp"

namespace viewkit {
namespace {

// Inverts the 2x2 part by its determinant and maps the translation back. For a scale of 2 with tx
// = 10, the inverse has a = d = 0.5 and tx = -5. A nearly singular transform, such as a scale of
// zero, has no inverse.
std::optional<AffineTransform> inverted(const AffineTransform& t) {
    double determinant = t.a * t.d - t.b * t.c;
    if (std::fabs(determinant) < 1e-12)
        return std::nullopt;
    double a = t.d / determinant, b = -t.b / determinant, c = -t.c / determinant, d = t.a / determinant;
    return AffineTransform{a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

// Width and height are clamped at zero, so insets wider than the rect give an empty rect rather
// than a negative size.
Rect insetRect(Rect rect, EdgeInsets insets) {
    return {rect.x + insets.leading, rect.y + insets.top,
            std::max(0.0, rect.width - insets.leading - insets.trailing),
            std::max(0.0, rect.height - insets.top - insets.bottom)};
}

/// A view that ignores the safe area and reaches one of its edges is laid out again out to the bounds
/// on that side; what lies around it keeps its place.
void extendIntoUnsafeArea(Element& element, Rect area, Rect bounds) {
    const Rect frame = element.frame;
    // Half a device pixel: 0.25 points at scale 2. A frame edge within that distance of the
    // safe-area edge counts as touching it.
    const double slack = 0.5 / element.scale();
    // Only an edge that reaches the area is pushed out to the bounds. With area.x = 28, bounds.x =
    // 0 and frame.x = 28, minX becomes 0.
    const double minX = frame.x <= area.x + slack ? std::min(frame.x, bounds.x) : frame.x;
    const double minY = frame.y <= area.y + slack ? std::min(frame.y, bounds.y) : frame.y;
    const double maxX =
        frame.maxX() >= area.maxX() - slack ? std::max(frame.maxX(), bounds.maxX()) : frame.maxX();
    const double maxY =
        frame.maxY() >= area.maxY() - slack ? std::max(frame.maxY(), bounds.maxY()) : frame.maxY();
    const Rect extended{minX, minY, maxX - minX, maxY - minY};
    // A view that reaches no edge of the area keeps its layout and is not measured again.
    if (extended == frame)
        return;
    // The view is measured before it is placed, both with an exact proposal of the extended size,
    // as layout does for the root.
    const Proposal proposal = Proposal::exactly(extended.size());
    element.measure(proposal);
    element.place(extended, proposal);
}

Rect windowFrame(const Element& element) {
    return element.toWindow.apply(element.frame);
}

// Visits in pre-order, parent before children, and skips null children: the slots left where a
// child was moved out into a ghost.
template <class Visit> void forEach(Element& element, const Visit& visit) {
    visit(element);
    for (auto& child : element.children)
        if (child)
            forEach(*child, visit);
}

// Every element that is only measured: the options views that fit pass over, and what is inside them.
template <class Visit> void forEachInStandby(Element& element, const Visit& visit, bool inStandby = false) {
    // The flag passes down, so everything under a standby option is visited, while the element
    // holding the standby itself is not.
    if (inStandby)
        visit(element);
    for (auto& child : element.children)
        if (child)
            forEachInStandby(*child, visit, inStandby);
    for (auto& waiting : element.standby)
        if (waiting)
            forEachInStandby(*waiting, visit, true);
}

// An element's own transform applies only to its children; the element itself gets its parent's.
// Transforms compose from the root down, so call this only after every element is placed.
void computeTransforms(Element& element, const AffineTransform& toWindow) {
    element.toWindow = toWindow;
    auto own = element.node->childTransform(element);
    AffineTransform inner = own ? own->concatenating(toWindow) : toWindow;
    for (auto& child : element.children)
        if (child)
            computeTransforms(*child, inner);
}

// The children that carry the same identity as their parent: the modifiers of one view.
Element* sameIdentityChild(Element& element) {
    // Returns the first such child; a view with modifiers forms a line of elements that share one
    // path.
    for (auto& child : element.children)
        if (child && child->path == element.path)
            return child.get();
    return nullptr;
}

// Searches front to back for the innermost element under a window point. On success, chain holds
// the elements from the root down to the hit one. An element that misses removes itself again, so
// a failed subtree leaves no trace.
bool hitTest(Element& element, Point point, std::vector<Element*>& chain) {
    if (element.isEmptyView() || !element.attributes.hitTesting)
        return false;
    auto inverse = inverted(element.toWindow);
    // An element squashed to nothing cannot be hit, and neither can anything inside it.
    if (!inverse)
        return false;
    Point local = inverse->apply(point);
    const auto& attributes = element.attributes;
    // A clip or content shape that misses rejects the whole subtree, so clipped-away children
    // cannot take the pointer.
    if (attributes.clipShape && !pathContains(attributes.clipShape(element.frame), local))
        return false;
    if (attributes.contentShape && !pathContains(attributes.contentShape(element.frame), local))
        return false;
    // Pushed before the children are tried, so a hit child's chain already holds its ancestors.
    chain.push_back(&element);
    auto order = element.node->drawOrder(element);
    // Children are tried in reverse drawing order, so the one drawn on top wins where children
    // overlap.
    for (auto child = order.rbegin(); child != order.rend(); ++child)
        if (hitTest(**child, point, chain))
            return true;
    // Views that track hover take the pointer over their whole frame, as the platform's tracking
    // areas do.
    if (attributes.contentShape || element.node->hitsContent(element, local) ||
        (!attributes.hover.empty() && element.frame.contains(local)))
        return true;
    chain.pop_back();
    return false;
}

// A control counts only when it has an action or a menu. A focusable control with only a key
// handler is not a click target.
bool isInteractive(const Element& element) {
    const auto& control = element.attributes.control;
    return (control && (control->action || control->menu)) || element.attributes.tap;
}

// The innermost control or tappable view under the pointer: what a click acts on.
Element* interactiveTarget(const std::vector<Element*>& chain) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (isInteractive(**it))
            return *it;
    return nullptr;
}

// Blends linearly. From opacity 0 to 1 at progress 0.25 gives 0.25; progress 0 gives from and 1
// gives to.
TransitionEffect interpolate(const TransitionEffect& from, const TransitionEffect& to, double progress) {
    auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {mix(from.opacity, to.opacity), mix(from.dx, to.dx), mix(from.dy, to.dy),
            mix(from.scale, to.scale)};
}

// A duration of zero or less finishes at once. Otherwise the elapsed fraction goes through the
// curve: 0.05 s into a 0.2 s transition gives curve(0.25).
double progressOf(const Transition& transition, double start, double now) {
    if (transition.duration <= 0)
        return 1;
    return transition.curve.value((now - start) / transition.duration);
}

} // namespace

// Holds a removed view's element subtree while its removal transition plays. It is drawn after the
// children of the element whose path is parentPath.
struct HostingView::Ghost {
    std::unique_ptr<Element> element;
    std::string parentPath;
    double start = 0;
    Transition transition;
};

// Snapshots the host's objects, measuring objects and chosen options on construction, so that
// abandon can roll a build that threw back to them.
class HostingView::HostResolver final : public Resolver {
public:
    explicit HostResolver(HostingView& host)
        : host(host), objectsBefore(host.objects), measuringBefore(host.measuring),
          choicesBefore(host.shownOptions) {}

    /// Puts the objects and the chosen options back as they were before this build, which threw: an
    /// object it brought into the window leaves it.
    void abandon() {
        std::vector<std::shared_ptr<PlatformObject>> leaving;
        // Only objects first brought in by this build and already in a window are collected. They
        // are told of leaving after the maps are restored.
        for (const auto& [path, object] : host.objects)
            if (!objectsBefore.contains(path) && object->currentWindow)
                leaving.push_back(object);
        host.objects = std::move(objectsBefore);
        host.measuring = std::move(measuringBefore);
        host.shownOptions = std::move(choicesBefore);
        for (const auto& object : leaving) {
            object->currentWindow = nullptr;
            object->didMoveToWindow(nullptr);
        }
    }

    ControlState controlState(const std::string& path) const override {
        // A control reads as pressed only while the pointer is still over it, so dragging out of a
        // button un-highlights it.
        return {host.pressedPath == path && host.pressInside, host.hovered.count(path) > 0,
                host.focusedPath == path};
    }

    std::optional<std::size_t> shownOption(const std::string& path) const override {
        const auto found = host.shownOptions.find(path);
        return found != host.shownOptions.end() ? std::optional(found->second) : std::nullopt;
    }

    std::shared_ptr<PlatformObject> platformObject(const std::string& path,
                                                   const PlatformViewFactory& factory) override {
        // Reusing the object by path keeps one platform view across builds, with its native state.
        auto found = host.objects.find(path);
        if (found != host.objects.end())
            return found->second;
        // An option a view that fits takes comes in with the object that measured it, which has had
        // the builds' data and nothing else: as a new one would.
        std::shared_ptr<PlatformObject> object;
        // The object moves from the measuring map to the live one, so the option is not measured
        // once more with a fresh object.
        if (auto measured = host.measuring.find(path); measured != host.measuring.end()) {
            object = std::move(measured->second);
            host.measuring.erase(measured);
        } else {
            object = make(factory);
        }
        if (!object)
            return nullptr;
        host.objects[path] = object;
        // A new object is put in the window and given the window state at once, so it matches the
        // objects that were already there.
        if (host.currentWindow) {
            object->currentWindow = host.currentWindow;
            object->didMoveToWindow(host.currentWindow);
        }
        if (host.state)
            object->windowStateChanged(*host.state);
        return object;
    }

    // Measuring objects are kept by path across builds. They are never put in a window; they
    // follow only scale changes.
    std::shared_ptr<PlatformObject> measuringObject(const std::string& path,
                                                    const PlatformViewFactory& factory) override {
        if (auto found = host.measuring.find(path); found != host.measuring.end())
            return found->second;
        auto object = make(factory);
        if (object)
            host.measuring[path] = object;
        return object;
    }

private:
    std::shared_ptr<PlatformObject> make(const PlatformViewFactory& factory) const {
        auto object = factory.makeObject();
        if (!object)
            return nullptr;
        std::weak_ptr<int> alive = host.lifetime;
        HostingView* owner = &host;
        // The callback holds a raw pointer to the host, so it only uses it while lifetime still
        // has an owner.
        object->needsRebuild = [alive, owner] {
            if (alive.lock())
                owner->setNeedsRebuild();
        };
        // Starting scale only; later changes come through windowStateChanged.
        object->currentScale = host.effectiveEnvironment().backingScale;
        return object;
    }

    HostingView& host;
    std::map<std::string, std::shared_ptr<PlatformObject>> objectsBefore;
    std::map<std::string, std::shared_ptr<PlatformObject>> measuringBefore;
    std::map<std::string, std::size_t> choicesBefore;
};

// Builds nothing yet: the first tree comes from ensureTree or from a posted rebuild.
HostingView::HostingView(std::shared_ptr<dispatch::RunLoop> runLoop, std::function<View()> root,
                         Environment environment)
    : runLoop(std::move(runLoop)), rootBuilder(std::move(root)), base(std::move(environment)) {}

HostingView::~HostingView() {
    // Objects still in a window are told they have left, so their platform views do not outlive
    // the host there.
    for (auto& [path, object] : objects) {
        if (object->currentWindow) {
            object->currentWindow = nullptr;
            object->didMoveToWindow(nullptr);
        }
    }
}

// Several requests before the run loop turns post a single rebuild. The flag is cleared before
// building, so a request made during that build posts another.
void HostingView::setNeedsRebuild() {
    if (rebuildPosted)
        return;
    rebuildPosted = true;
    std::weak_ptr<int> alive = lifetime;
    runLoop->post([alive, this] {
        if (!alive.lock())
            return;
        rebuildPosted = false;
        rebuildNow();
    });
}

void HostingView::setRoot(std::function<View()> root) {
    rootBuilder = std::move(root);
    setNeedsRebuild();
}

void HostingView::setBaseEnvironment(Environment environment) {
    base = std::move(environment);
    setNeedsRebuild();
}

// The window state overrides the base environment's appearance, and the run loop is always the
// host's own.
Environment HostingView::effectiveEnvironment() const {
    Environment environment = base;
    environment.runLoop = runLoop;
    if (state) {
        environment.dark = state->dark;
        environment.increasedContrast = state->increasedContrast;
        environment.reduceMotion = state->reduceMotion;
        environment.keyboardNavigation = state->keyboardNavigation;
        environment.backingScale = state->backingScale;
    }
    return environment;
}

void HostingView::ensureTree() {
    if (!tree)
        rebuildNow();
}

void HostingView::rebuildNow() {
    // Reentrant calls come from actions run during reconcile; they are deferred to the run loop
    // instead of nesting a build.
    if (building) {
        // A handler asked for a build while one runs: build again once this one is done.
        setNeedsRebuild();
        return;
    }
    building = true;
    // A root function or view that throws ends this build, not every later one.
    const dispatch::ScopeExit built([this] { building = false; });
    Environment environment = effectiveEnvironment();
    environment.now = runLoop->now();
    // With no root builder, an empty view is built.
    const View view = rootBuilder ? rootBuilder() : View();
    // The tree shown stays until the new one is laid out: after a build that threw, the next one
    // still sees what leaves and what comes.
    auto next = laidOutTree(view, std::move(environment));
    // The old slice ranges point into the tree about to be replaced, so they must be counted
    // again.
    slicesSettled = false;
    // The tree is replaced only once laidOutTree has returned; if it throws, the old tree and its
    // state stay.
    auto previous = std::exchange(tree, std::move(next));
    // On the first build nothing is animated in; appear actions still run.
    const bool firstBuild = !previous;
    reconcile(std::move(previous), firstBuild);
    // Cleared before hover handlers run, so a rebuild they ask for happens at once. Actions run
    // inside reconcile still see the flag and get a posted rebuild.
    building = false;
    updateAnimationTimer();
    updateHover();
    settleFittingSize();
    if (onNeedsDisplay)
        onNeedsDisplay();
}

std::unique_ptr<Element> HostingView::laidOutTree(const View& view, Environment environment) {
    HostResolver resolver(*this);
    // Every path in the tree grows from this root scope, so the paths match from one build to the
    // next.
    const Scope root{std::make_shared<const Environment>(std::move(environment)), "root", {}, {}};
    try {
        auto next = resolver.resolve(view, root);
        layout(*next);
        // A view that fits shows an option for real once its layout has chosen it: then the tree is
        // resolved again. A view that fits inside an option of another takes a round more; a few at
        // most.
        for (int round = 0; round < 8 && rememberChoices(*next); ++round) {
            next = resolver.resolve(view, root);
            layout(*next);
        }
        return next;
    } catch (...) {
        // The host's maps are restored before the exception goes on; the ScopeExit in rebuildNow
        // clears building.
        resolver.abandon();
        throw;
    }
}

void HostingView::layout(Element& root) {
    // The tree is laid out in the safe area; views that ignore it reach out to the bounds.
    Rect bounds({0, 0}, fixedFrame ? *fixedFrame : fittingSizeOf(root));
    Rect area = insetRect(bounds, safeArea);
    Proposal proposal = Proposal::exactly(area.size());
    Size own = root.measure(proposal);
    // The root is measured against the area and centred in it. With a 400x300 frame and a top
    // inset of 28, the area is 0,28,400,272.
    root.place(Rect(alignedOrigin(own, area, Alignment::center), own), proposal);
    if (safeArea != EdgeInsets{})
        forEach(root, [&](Element& element) {
            if (element.attributes.ignoresSafeArea)
                extendIntoUnsafeArea(element, area, bounds);
        });
    // Transforms are computed after every frame is final, including those extended into the unsafe
    // area.
    computeTransforms(root, AffineTransform{});
    forEach(root, [](Element& element) {
        if (!element.platformObject)
            return;
        Rect frame = windowFrame(element);
        // A platform view is laid out only when its window frame changes or it has never been laid
        // out.
        if (frame != element.platformObject->currentFrame || !element.platformObject->laidOut) {
            element.platformObject->currentFrame = frame;
            element.platformObject->laidOut = true;
            element.platformObject->layout(frame);
        }
    });
}

// Records, by path, each option a view that fits has chosen but holds only in standby. It returns
// true when any was found, meaning the tree must be resolved again to show them for real.
bool HostingView::rememberChoices(Element& root) {
    bool anew = false;
    forEach(root, [&](Element& element) {
        // An option in standby is one not shown for real.
        if (!element.chosenOption || *element.chosenOption >= element.standby.size() ||
            !element.standby[*element.chosenOption])
            return;
        shownOptions[element.path] = *element.chosenOption;
        anew = true;
    });
    return anew;
}

void HostingView::reconcile(std::unique_ptr<Element> previous, bool firstBuild) {
    // An empty view holds a place, not a view: where one stands, the view there is gone.
    std::set<std::string> next;
    forEach(*tree, [&](Element& element) {
        if (!element.isEmptyView())
            next.insert(element.path);
    });
    const double now = runLoop->now();

    std::vector<std::function<void()>> disappearing, appearing;
    if (previous) {
        // Disappear actions are gathered now but run only at the end, once all of the host's state
        // matches the new tree.
        forEach(*previous, [&](Element& element) {
            if (!element.isEmptyView() && !next.count(element.path))
                for (const auto& action : element.attributes.disappear)
                    disappearing.push_back(action);
        });
        // Ghosts are moved out of the previous tree before it is destroyed further down.
        extractGhosts(*previous, next, now);
    }
    std::set<std::string> live;
    forEach(*tree, [&](Element& element) {
        if (element.isEmptyView())
            return;
        // New means absent from the last build, not merely absent from the previous tree.
        const bool isNew = !paths.count(element.path);
        if (isNew)
            for (const auto& action : element.attributes.appear)
                appearing.push_back(action);
        if (isNew && !firstBuild && element.attributes.transition)
            insertedAt[element.path] = now;
        // An insertion is forgotten once its transition has run out: inserted at 10.0 with a 0.3 s
        // duration, it is dropped at 10.3.
        if (auto found = insertedAt.find(element.path);
            found != insertedAt.end() && element.attributes.transition &&
            now >= found->second + element.attributes.transition->duration)
            insertedAt.erase(found);
        // Paths whose elements hold a platform object in this tree; every other object is detached
        // below.
        if (element.platformObject)
            live.insert(element.path);
    });
    // Insertion times and chosen options of paths that left are dropped, so a view that comes back
    // later starts afresh.
    std::erase_if(insertedAt, [&](const auto& entry) { return !next.count(entry.first); });
    std::erase_if(shownOptions, [&](const auto& entry) { return !next.count(entry.first); });
    // An object that measures stays while its option is still only measured.
    std::set<std::string> measured;
    forEachInStandby(*tree, [&](Element& element) {
        if (element.platformObject)
            measured.insert(element.path);
    });
    std::erase_if(measuring, [&](const auto& entry) { return !measured.count(entry.first); });
    // A leaving view that came back is there for real again.
    std::erase_if(ghosts, [&](const auto& ghost) {
        return now >= ghost->start + ghost->transition.duration || next.count(ghost->element->path);
    });
    for (auto it = objects.begin(); it != objects.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        auto object = it->second;
        it = objects.erase(it);
        if (object->currentWindow) {
            object->currentWindow = nullptr;
            object->didMoveToWindow(nullptr);
        }
    }
    // Focus is dropped once its control has gone or can no longer take focus.
    if (!focusedPath.empty()) {
        auto focusables = focusableControls();
        if (std::none_of(focusables.begin(), focusables.end(),
                         [&](Element* e) { return e->path == focusedPath; }))
            focusedPath.clear();
    }
    if (!pressedPath.empty() && !next.count(pressedPath))
        pressedPath.clear();
    // paths must be updated before the actions run, since they may start a build that compares
    // against it.
    paths = std::move(next);
    previous.reset();
    // Disappear actions run before appear actions.
    for (const auto& action : disappearing)
        if (action)
            action();
    for (const auto& action : appearing)
        if (action)
            action();
}

// Finds the children of parent whose path left the tree. Each is kept as a ghost if it or one of
// its modifiers has a transition with a positive duration and parent is still there. The rest are
// skipped. Children that share parent's path are modifiers of the same view and are searched
// instead.
void HostingView::extractGhosts(Element& parent, const std::set<std::string>& next, double now) {
    for (auto& child : parent.children) {
        if (!child)
            continue;
        if (child->path != parent.path && !next.count(child->path)) {
            // A view that left: it lingers for its removal transition, drawn where it was, when the
            // view it was in is still there.
            std::optional<Transition> transition;
            for (Element* current = child.get(); current && !transition;
                 current = sameIdentityChild(*current))
                transition = current->attributes.transition;
            if (transition && transition->duration > 0 && next.count(parent.path))
                ghosts.push_back(
                    std::make_unique<Ghost>(Ghost{std::move(child), parent.path, now, *transition}));
            continue;
        }
        extractGhosts(*child, next, now);
    }
}

// Returns the latest time any animation, insertion transition or ghost runs until, or minus
// infinity when nothing moves.
double HostingView::motionEnd() {
    double until = -std::numeric_limits<double>::infinity();
    if (tree)
        forEach(*tree, [&](Element& element) {
            until = std::max(until, element.attributes.animatingUntil);
            if (element.attributes.transition)
                if (auto found = insertedAt.find(element.path); found != insertedAt.end())
                    until = std::max(until, found->second + element.attributes.transition->duration);
        });
    for (const auto& ghost : ghosts)
        until = std::max(until, ghost->start + ghost->transition.duration);
    return until;
}

// While motion lasts past now and the window is visible, a 60 Hz timer rebuilds on every frame.
// The first build after the motion ends stops it.
void HostingView::updateAnimationTimer() {
    const double now = runLoop->now();
    const double until = motionEnd();
    const bool visible = state && state->visible;
    // Frame times add up in floating point: an end within a microsecond counts as reached.
    if (until > now + 1e-6 && visible) {
        if (!frameTimer.isValid()) {
            std::weak_ptr<int> alive = lifetime;
            frameTimer = runLoop->scheduleRepeating(1.0 / 60, [alive, this] {
                if (alive.lock())
                    rebuildNow();
            });
        }
    } else {
        frameTimer.invalidate();
    }
}

std::vector<Element*> HostingView::hitChain(Point point) {
    std::vector<Element*> chain;
    if (tree)
        hitTest(*tree, point, chain);
    return chain;
}

// Works out which views are under the pointer and calls their hover handlers, leaving ones before
// entering ones. It returns whether the set of hovered paths changed. Controls are tracked even
// without handlers, because controlState reads hovered.
bool HostingView::updateHover() {
    std::map<std::string, std::vector<std::function<void(bool)>>> now;
    if (pointer && tree)
        for (Element* element : hitChain(*pointer))
            if (!element->attributes.hover.empty() || element->attributes.control) {
                auto& handlers = now[element->path];
                handlers.insert(handlers.end(), element->attributes.hover.begin(),
                                element->attributes.hover.end());
            }
    std::vector<std::function<void(bool)>> leaving, entering;
    for (const auto& [path, handlers] : hovered)
        if (!now.count(path)) {
            // The handlers of the view as it is now, if it is still there.
            std::vector<std::function<void(bool)>> current;
            bool found = false;
            if (tree)
                forEach(*tree, [&](Element& element) {
                    if (element.path != path)
                        return;
                    found = true;
                    current.insert(current.end(), element.attributes.hover.begin(),
                                   element.attributes.hover.end());
                });
            // Closures from the current tree are preferred, since they capture the current state;
            // the stored ones serve views that left.
            const auto& chosen = found ? current : handlers;
            leaving.insert(leaving.end(), chosen.begin(), chosen.end());
        }
    for (const auto& [path, handlers] : now)
        if (!hovered.count(path))
            entering.insert(entering.end(), handlers.begin(), handlers.end());
    // Both maps have unique keys, so equal sizes with no new key mean the same set.
    const bool changed =
        now.size() != hovered.size() ||
        std::any_of(now.begin(), now.end(), [&](const auto& e) { return !hovered.count(e.first); });
    hovered = std::move(now);
    // Leaving first: moving from one row to the next never has both lit.
    for (const auto& handler : leaving)
        if (handler)
            handler(false);
    for (const auto& handler : entering)
        if (handler)
            handler(true);
    return changed;
}

void HostingView::settleFittingSize() {
    if (!tree)
        return;
    Size fitting = fittingSize();
    // The first measurement is only recorded; onSizeChanged fires on later changes.
    const bool changed = lastFitting && *lastFitting != fitting;
    lastFitting = fitting;
    if (changed && onSizeChanged)
        onSizeChanged();
}

Size HostingView::fittingSize() {
    ensureTree();
    return fittingSizeOf(*tree);
}

Size HostingView::fittingSizeOf(Element& root) const {
    // An unconstrained proposal gives the ideal size, and the safe-area insets are added back
    // around it.
    Size size = root.measure(Proposal{});
    return {size.width + safeArea.leading + safeArea.trailing, size.height + safeArea.top + safeArea.bottom};
}

Size HostingView::frameSize() {
    return fixedFrame ? *fixedFrame : fittingSize();
}

void HostingView::setFrameSize(Size size) {
    // Setting the same size again does no layout.
    if (fixedFrame == size)
        return;
    fixedFrame = size;
    relayout();
}

void HostingView::setSafeAreaInsets(EdgeInsets insets) {
    if (insets == safeArea)
        return;
    safeArea = insets;
    relayout();
}

// Lays the current tree out again without building it, for a new frame or safe area.
void HostingView::relayout() {
    if (!tree)
        return;
    layout(*tree);
    // An option a view that fits takes now is made for real, in a build.
    if (rememberChoices(*tree)) {
        rebuildNow();
        return;
    }
    // Views may have moved under a pointer that stayed where it was, so hover is worked out again.
    updateHover();
    settleFittingSize();
    if (onNeedsDisplay)
        onNeedsDisplay();
}

bool HostingView::showsFocus() const {
    // With no window state, focus is shown; otherwise only while the window is key.
    return !focusedPath.empty() && (!state || state->key);
}

void HostingView::draw(Painter& painter) {
    ensureTree();
    drawTree(painter, std::nullopt);
}

// Splits the drawing order into slices at each platform object with layers, so host drawing can go
// between those layers. Each such element gets the range [p, p], and whatever comes after it
// starts slice p + 1. Other elements get the range from the slice they start in to the slice they
// end in, so a container is drawn in each slice it spans. Text, layered view, text gives slices 0
// and 1, each with content.
void HostingView::settleSlices() {
    if (slicesSettled)
        return;
    slicesSettled = true;
    sliceRanges.clear();
    sliceContent.assign(1, false);
    std::size_t position = 0;
    auto visit = [&](auto& self, const Element& element) -> void {
        if (element.isEmptyView())
            return;
        const std::size_t first = position;
        if (element.platformObject && !element.platformObject->layers().empty()) {
            // It may draw under its layers; what comes after it goes over them.
            sliceRanges[&element] = {position, position};
            sliceContent[position] = sliceContent[position] || element.platformObject->drawsContent();
            ++position;
            sliceContent.push_back(false);
            return;
        }
        // A leaf draws something, so its slice has content; empty containers alone do not mark
        // one.
        if (element.children.empty())
            sliceContent[position] = true;
        for (Element* child : element.node->drawOrder(element))
            self(self, *child);
        sliceRanges[&element] = {first, position};
    };
    if (tree)
        visit(visit, *tree);
}

std::size_t HostingView::sliceCount() {
    ensureTree();
    settleSlices();
    return sliceContent.size();
}

bool HostingView::sliceHasContent(std::size_t slice) {
    ensureTree();
    settleSlices();
    // Leaving views are drawn with the piece their parent ends in, wherever that is.
    return slice < sliceContent.size() && (sliceContent[slice] || !ghosts.empty());
}

void HostingView::drawSlice(Painter& painter, std::size_t slice) {
    ensureTree();
    settleSlices();
    // With one slice, the tree is drawn without filtering by slice.
    if (sliceContent.size() == 1) {
        if (slice == 0)
            drawTree(painter, std::nullopt);
        return;
    }
    if (slice < sliceContent.size())
        drawTree(painter, slice);
}

// Draws the tree, or only the parts of one slice. Elements without a slice range, such as those
// inside ghosts, pass both filters, so a ghost is drawn whole. Ghosts are drawn after their
// parent's children, only in the slice where the parent ends. drawn keeps a ghost from being drawn
// twice.
void HostingView::drawTree(Painter& painter, std::optional<std::size_t> slice) {
    const double now = runLoop->now();
    DrawContext context{painter, now, showsFocus() ? focusedPath : std::string(), {}, {}, {}, {}};
    std::set<const Ghost*> drawn;
    context.afterChildren = [this, &drawn, slice](const Element& element, DrawContext& inner) {
        if (!slice || !inner.endsInSlice || inner.endsInSlice(element))
            drawGhosts(element, inner, drawn);
    };
    if (slice) {
        const std::size_t current = *slice;
        context.drawsInSlice = [this, current](const Element& element) {
            auto found = sliceRanges.find(&element);
            return found == sliceRanges.end() ||
                   (found->second.first <= current && current <= found->second.second);
        };
        context.endsInSlice = [this, current](const Element& element) {
            auto found = sliceRanges.find(&element);
            return found == sliceRanges.end() || found->second.second == current;
        };
    }
    // A new view blends from its insertion effect to no effect as its transition progresses.
    context.insertionEffect = [this, now](const Element& element) {
        auto found = insertedAt.find(element.path);
        if (found == insertedAt.end() || !element.attributes.transition)
            return TransitionEffect{};
        const Transition& transition = *element.attributes.transition;
        return interpolate(transition.insertion, TransitionEffect{},
                           progressOf(transition, found->second, now));
    };
    drawElement(*tree, context);
}

// Draws the ghosts of parent, blending from no effect to the removal effect. Each is offset, then
// scaled about its frame's centre, and drawn as one group at the effect's opacity. A ghost that
// has faded out is skipped.
void HostingView::drawGhosts(const Element& parent, DrawContext& context, std::set<const Ghost*>& drawn) {
    for (const auto& ghost : ghosts) {
        if (ghost->parentPath != parent.path || drawn.count(ghost.get()))
            continue;
        drawn.insert(ghost.get());
        const Transition& transition = ghost->transition;
        TransitionEffect effect = interpolate(TransitionEffect{}, transition.removal,
                                              progressOf(transition, ghost->start, context.now));
        if (effect.opacity <= 0)
            continue;
        Painter& painter = context.painter;
        auto saved = painter.saved();
        painter.translate(effect.dx, effect.dy);
        Point center = ghost->element->frame.center();
        painter.translate(center.x, center.y);
        painter.scaleBy(effect.scale, effect.scale);
        painter.translate(-center.x, -center.y);
        painter.beginGroup();
        drawElement(*ghost->element, context);
        painter.endGroup(effect.opacity);
    }
}

// Move, enter and drag events rebuild only when hover or the press changed. Down and up events
// always rebuild, since press and focus state change with them. The return tells whether the event
// was used.
bool HostingView::mouseEvent(const Event& event) {
    ensureTree();
    const Point location = event.locationInWindow;
    switch (event.type) {
    case EventType::mouseMoved:
    case EventType::mouseEntered:
    case EventType::leftMouseDragged: {
        pointer = location;
        auto chain = hitChain(location);
        bool pressChanged = false;
        if (!pressedPath.empty()) {
            Element* target = interactiveTarget(chain);
            bool inside = target && target->path == pressedPath;
            // Dragging off a pressed control lights it down, and dragging back lights it up again.
            pressChanged = inside != pressInside;
            pressInside = inside;
        }
        if (updateHover() || pressChanged)
            rebuildNow();
        return !chain.empty();
    }
    case EventType::mouseExited:
        pointer.reset();
        pressInside = false;
        if (updateHover() || !pressedPath.empty())
            rebuildNow();
        return false;
    case EventType::leftMouseDown: {
        pointer = location;
        bool handled = pointerDown(location);
        rebuildNow();
        return handled;
    }
    case EventType::leftMouseUp: {
        pointer = location;
        // A release is used only when a press began in this view.
        bool handled = !pressedPath.empty();
        pointerUp(location);
        rebuildNow();
        return handled;
    }
    default:
        return false;
    }
}

// Clears focus, then finds the control under the point. A hit on nothing interactive, or on a
// disabled control, is still used, so clicks do not fall through. A control that acts on press
// runs at once; any other starts a press that pointerUp completes.
bool HostingView::pointerDown(Point point) {
    // A click ends moving through the controls with the keyboard.
    focusedPath.clear();
    auto chain = hitChain(point);
    if (chain.empty())
        return false;
    Element* target = interactiveTarget(chain);
    if (!target || !target->environment->enabled)
        return true;
    if (target->attributes.control && target->attributes.control->actsOnPress) {
        perform(*target);
        return true;
    }
    pressedPath = target->path;
    pressInside = true;
    return true;
}

// The action runs only if the release lands on the same enabled control; releasing elsewhere
// cancels it. The press is cleared before the action runs, so it sees no press.
void HostingView::pointerUp(Point point) {
    if (pressedPath.empty())
        return;
    std::string path = std::move(pressedPath);
    pressedPath.clear();
    pressInside = false;
    Element* target = interactiveTarget(hitChain(point));
    if (target && target->path == path && target->environment->enabled)
        perform(*target);
}

// A menu takes the place of an action, and a control's action that of a tap.
void HostingView::perform(Element& element) {
    // The action may change the model and rebuild the tree: take what is needed first.
    const auto& control = element.attributes.control;
    if (control && control->menu) {
        openMenu(element);
        return;
    }
    // The action is copied, since running it may rebuild and destroy element.
    std::function<void()> action = control && control->action ? control->action : element.attributes.tap;
    if (action)
        action();
}

// The request is anchored to the control's frame in window coordinates. After a choice, the view
// is rebuilt if it still exists. With no onPopUpMenu handler, the request is kept as the pending
// menu for chooseMenuItem and dismissMenu.
void HostingView::openMenu(Element& element) {
    const MenuDefinition& definition = *element.attributes.control->menu;
    PopUpMenuRequest request;
    request.items = definition.items;
    request.selected = definition.selected;
    request.anchor = windowFrame(element);
    if (definition.titleInset)
        request.titleInset = definition.titleInset(element.environment->controlSize);
    std::weak_ptr<int> alive = lifetime;
    request.choose = [alive, this, choose = definition.choose](int index) {
        if (choose)
            choose(index);
        if (alive.lock())
            rebuildNow();
    };
    if (onPopUpMenu)
        onPopUpMenu(std::move(request));
    else
        menu = std::move(request);
}

// Chooses the first item with exactly this title: "Large" in {"Small", "Large"} gives index 1. The
// pending menu is cleared before choose runs, so the choice may open another one.
bool HostingView::chooseMenuItem(const std::string& title) {
    if (!menu)
        return false;
    auto found = std::find(menu->items.begin(), menu->items.end(), title);
    if (found == menu->items.end())
        return false;
    PopUpMenuRequest request = std::move(*menu);
    menu.reset();
    request.choose(int(found - request.items.begin()));
    return true;
}

void HostingView::dismissMenu() {
    menu.reset();
}

// Controls in tree order, which is the order Tab moves through. Only enabled ones that can act or
// take keys are included.
std::vector<Element*> HostingView::focusableControls() {
    std::vector<Element*> found;
    if (!tree)
        return found;
    forEach(*tree, [&](Element& element) {
        const auto& control = element.attributes.control;
        if (control && control->focusable && element.environment->enabled &&
            (control->action || control->menu || control->keyHandler))
            found.push_back(&element);
    });
    return found;
}

Element* HostingView::findControl(const std::string& path) {
    if (path.empty())
        return nullptr;
    for (Element* element : focusableControls())
        if (element->path == path)
            return element;
    return nullptr;
}

// Moves focus with wrapping. Backwards adds count - 1 modulo count, so with 3 controls it goes
// from 0 to 2. With nothing focused, forwards starts at the first control and backwards at the
// last.
bool HostingView::moveFocus(bool backwards) {
    auto controls = focusableControls();
    if (controls.empty())
        return false;
    auto current =
        std::find_if(controls.begin(), controls.end(), [&](Element* e) { return e->path == focusedPath; });
    std::size_t count = controls.size();
    std::size_t index;
    if (current == controls.end())
        index = backwards ? count - 1 : 0;
    else
        index = (std::size_t(current - controls.begin()) + (backwards ? count - 1 : 1)) % count;
    focusedPath = controls[index]->path;
    return true;
}

// Handling follows a fixed order: Escape closes a pending menu, and Tab moves focus (with shift,
// backwards). Otherwise the focused control's key handler gets the key first, then a plain space
// activates it. Failing that, the first enabled interactive element in tree order whose shortcut
// matches acts. A handled key always rebuilds.
bool HostingView::keyEvent(const Event& event) {
    ensureTree();
    if (event.type != EventType::keyDown)
        return false;
    bool handled = false;
    const bool plain = !event.modifiers.command && !event.modifiers.control && !event.modifiers.option;
    if (menu && event.keyCode == KeyCode::escape) {
        menu.reset();
        handled = true;
    } else if (event.keyCode == KeyCode::tab || event.characters == "\t") {
        handled = moveFocus(event.modifiers.shift);
    } else {
        if (Element* focused = findControl(focusedPath)) {
            // The handler may rebuild the tree that holds it: call a copy.
            auto keyHandler = focused->attributes.control->keyHandler;
            const bool acts = focused->attributes.control->action || focused->attributes.control->menu;
            if (keyHandler && keyHandler(event)) {
                handled = true;
            } else if (plain && (event.keyCode == KeyCode::space || event.characters == " ") && acts) {
                // The control is found again, because the key handler may already have rebuilt the
                // tree.
                if (Element* still = findControl(focusedPath))
                    perform(*still);
                handled = true;
            }
        }
        if (!handled) {
            Element* match = nullptr;
            forEach(*tree, [&](Element& element) {
                if (!match && element.attributes.shortcut && element.environment->enabled &&
                    isInteractive(element) && element.attributes.shortcut->matches(event))
                    match = &element;
            });
            if (match) {
                perform(*match);
                handled = true;
            }
        }
    }
    if (handled)
        rebuildNow();
    return handled;
}

// Sends a move, a press and a release at one point, so a synthetic click passes through hover and
// press tracking as real input does.
void HostingView::click(Point point) {
    Event event;
    event.locationInWindow = point;
    event.timestamp = runLoop->now();
    event.type = EventType::mouseMoved;
    mouseEvent(event);
    event.type = EventType::leftMouseDown;
    mouseEvent(event);
    event.type = EventType::leftMouseUp;
    mouseEvent(event);
}

// Clicks the first enabled accessibility element whose label matches exactly.
bool HostingView::press(const std::string& label) {
    for (const auto& element : accessibilityElements()) {
        if (element.label == label && element.enabled) {
            click(element.frame.center());
            return true;
        }
    }
    return false;
}

std::optional<std::string> HostingView::focusedLabel() {
    ensureTree();
    Element* focused = findControl(focusedPath);
    if (!focused)
        return std::nullopt;
    std::vector<AccessibilityElement> elements;
    collectAccessibility(*focused, elements);
    // A focused control that yields no accessibility element gives an empty label rather than
    // none.
    if (elements.empty())
        return std::string();
    return elements.front().label;
}

std::vector<AccessibilityElement> HostingView::accessibilityElements() {
    ensureTree();
    std::vector<AccessibilityElement> elements;
    collectAccessibility(*tree, elements);
    return elements;
}

// Makes one accessibility element per view, merging the attributes of the view and its modifiers.
// For label, value, hint, help, children mode and role, the first one set wins; traits are
// unioned. Hidden anywhere hides the whole subtree. The children mode then decides: contain adds a
// group and then the children, and ignore gives one element from its label or own text. combine,
// or any interactive view, gives one element labelled with the nested labels. A button holding
// "Save" and "All" reads "Save All".
void HostingView::collectAccessibility(Element& element, std::vector<AccessibilityElement>& out) {
    if (element.isEmptyView())
        return;
    // One view is a line of elements with the same identity (the view and its modifiers); their
    // attributes make one accessibility element.
    std::vector<Element*> chain{&element};
    while (Element* next = sameIdentityChild(*chain.back()))
        chain.push_back(next);
    std::optional<std::string> label, value, hint;
    std::string help;
    bool hidden = false;
    std::optional<AccessibilityChildren> children;
    std::optional<AccessibilityRole> role;
    Traits traits;
    Element* interactive = nullptr;
    Element* labelled = nullptr;
    for (Element* current : chain) {
        const auto& a = current->attributes;
        if (!label && a.label) {
            label = a.label;
            labelled = current;
        }
        if (!value && a.value)
            value = a.value;
        if (!hint && a.hint)
            hint = a.hint;
        if (help.empty())
            help = a.help;
        hidden = hidden || a.hidden;
        if (!children && a.children)
            children = a.children;
        if (!role && a.role)
            role = a.role;
        traits = traits | a.traits;
        if (!interactive && isInteractive(*current))
            interactive = current;
    }
    if (hidden)
        return;
    std::vector<Element*> inside;
    // The children that are separate views: the modifiers' own line is already merged above.
    for (Element* current : chain)
        for (auto& child : current->children)
            if (child && child->path != current->path)
                inside.push_back(child.get());
    std::vector<std::string> ownText;
    chain.back()->node->appendText(ownText);
    const bool isText = dynamic_cast<const TextNode*>(chain.back()->node.get()) != nullptr;

    // The frame is the control's, else that of the view that was labelled (inside its padding or
    // offset), else the whole view's.
    Element* framed = interactive ? interactive : labelled ? labelled : &element;
    auto make = [&](AccessibilityRole fallback, std::string text) {
        AccessibilityElement made;
        made.role = role.value_or(fallback);
        made.traits = traits;
        made.label = std::move(text);
        made.value = value.value_or("");
        made.hint = hint.value_or("");
        made.help = help;
        made.frame = windowFrame(*framed);
        made.enabled = framed->environment->enabled;
        std::weak_ptr<int> alive = lifetime;
        Point center = made.frame.center();
        // The press captures the centre point, not the element, since the element may be gone by
        // the time it is pressed.
        made.press = [alive, this, center] {
            if (alive.lock())
                click(center);
        };
        return made;
    };
    auto joinedInside = [&](const char* separator) {
        std::vector<AccessibilityElement> nested;
        for (Element* child : inside)
            collectAccessibility(*child, nested);
        std::string joined;
        for (const auto& nestedElement : nested) {
            if (nestedElement.label.empty())
                continue;
            if (!joined.empty())
                joined += separator;
            joined += nestedElement.label;
        }
        return joined;
    };
    const AccessibilityRole inferred = interactive     ? AccessibilityRole::button
                                       : traits.header ? AccessibilityRole::heading
                                       : isText        ? AccessibilityRole::staticText
                                       : traits.image  ? AccessibilityRole::image
                                                       : AccessibilityRole::group;
    if (children == AccessibilityChildren::contain) {
        out.push_back(make(AccessibilityRole::group, label.value_or("")));
        for (Element* child : inside)
            collectAccessibility(*child, out);
        return;
    }
    if (children == AccessibilityChildren::ignore) {
        out.push_back(make(inferred, label.value_or(isText && !ownText.empty() ? ownText.front() : "")));
        return;
    }
    if (children == AccessibilityChildren::combine || interactive) {
        out.push_back(make(inferred, label ? *label : joinedInside(interactive ? " " : ", ")));
        return;
    }
    if (isText) {
        out.push_back(make(inferred, label.value_or(ownText.empty() ? "" : ownText.front())));
        for (Element* child : inside)
            collectAccessibility(*child, out);
        return;
    }
    if (label)
        out.push_back(make(inferred, *label));
    for (Element* child : inside)
        collectAccessibility(*child, out);
}

// Puts every live object in the new window, or takes it out with nullptr. Detaching also stops the
// frame timer.
void HostingView::attached(Window* window) {
    currentWindow = window;
    slicesSettled = false;
    for (auto& [path, object] : objects) {
        object->currentWindow = window;
        object->didMoveToWindow(window);
    }
    if (!window)
        frameTimer.invalidate();
}

void HostingView::windowStateChanged(const WindowState& newState) {
    std::optional<WindowState> old = state;
    state = newState;
    // The first state counts as a scale change, so objects get their scale from it.
    const bool scaleChanged = !old || old->backingScale != newState.backingScale;
    for (auto& [path, object] : objects) {
        object->windowStateChanged(newState);
        if (scaleChanged) {
            object->currentScale = newState.backingScale;
            object->backingScaleChanged();
        }
    }
    // Measuring objects follow scale as well, so what they measure matches the live object they
    // may become.
    if (scaleChanged)
        for (auto& [path, object] : measuring) {
            object->currentScale = newState.backingScale;
            object->backingScaleChanged();
        }
    // A change in visibility alone does not rebuild; it only starts or stops the frame timer.
    const bool looksChanged =
        !old || old->dark != newState.dark || old->increasedContrast != newState.increasedContrast ||
        old->reduceMotion != newState.reduceMotion ||
        old->keyboardNavigation != newState.keyboardNavigation || scaleChanged || old->key != newState.key;
    if (looksChanged)
        rebuildNow();
    else
        updateAnimationTimer();
}

// Walks in drawing order and counts slices exactly as settleSlices does, so each layer carries the
// slice drawn under it. Opacity multiplies down the tree.
void HostingView::collectLayers(std::vector<PlacedLayer>& layers) {
    ensureTree();
    // In drawing order, as settleSlices counts the pieces.
    std::size_t slice = 0;
    auto visit = [&](auto& self, const Element& element, double opacity) -> void {
        if (element.isEmptyView())
            return;
        opacity *= element.node->layerOpacity();
        if (element.platformObject) {
            auto own = element.platformObject->layers();
            if (!own.empty()) {
                for (auto& layer : own)
                    layers.push_back({layer, element.frame, element.toWindow, opacity, slice});
                ++slice;
                return;
            }
        }
        for (Element* child : element.node->drawOrder(element))
            self(self, *child, opacity);
    };
    visit(visit, *tree, 1);
}

std::vector<std::shared_ptr<PlatformObject>> HostingView::platformObjects() {
    ensureTree();
    std::vector<std::shared_ptr<PlatformObject>> found;
    forEach(*tree, [&](Element& element) {
        if (element.platformObject)
            found.push_back(element.platformObject);
    });
    return found;
}

Image HostingView::render(std::optional<Color> background) {
    ensureTree();
    // The image has the frame's size in points and the backing scale's pixel density. An invalid
    // image is returned undrawn.
    Size size = frameSize();
    Image image = Image::make(size, effectiveEnvironment().backingScale);
    if (!image.isValid())
        return image;
    Painter painter(image);
    if (background)
        painter.fillRect(Rect({0, 0}, size), *background);
    draw(painter);
    return image;
}

} // namespace viewkit
