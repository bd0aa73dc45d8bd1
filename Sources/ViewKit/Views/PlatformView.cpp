#include "ViewKit/Views/PlatformView.hpp"

#include "ViewKit/Views/Nodes.hpp"

namespace viewkit {
namespace {

class PlatformViewNode final : public ViewNode {
public:
    explicit PlatformViewNode(std::shared_ptr<const PlatformViewFactory> factory)
        : factory(std::move(factory)) {
        // The object decides its size, and it may change between rebuilds.
        settlePurity(false);
    }

    std::unique_ptr<Element> resolve(Resolver& resolver, const Scope& scope) const override {
        auto element = ViewNode::resolve(resolver, scope);
        if (factory) {
            // Where the view is only measured, an object of its own answers for it with this build's
            // data: the size an option would really take.
            element->platformObject = scope.standby ? resolver.measuringObject(scope.path, *factory)
                                                    : resolver.platformObject(scope.path, *factory);
            if (element->platformObject) {
                factory->updateObject(*element->platformObject);
                element->platformObject->update(*scope.environment);
            }
        }
        return element;
    }

    Size sizeThatFits(Element& element, const Proposal& proposal) const override {
        return element.platformObject ? element.platformObject->sizeThatFits(proposal) : Size{};
    }

    void draw(const Element& element, DrawContext& context) const override {
        if (!element.platformObject)
            return;
        auto saved = context.painter.saved();
        element.platformObject->draw(context.painter, element.frame, *element.environment);
    }

private:
    std::shared_ptr<const PlatformViewFactory> factory;
};

} // namespace

View PlatformView(std::shared_ptr<const PlatformViewFactory> factory) {
    return View(std::make_shared<PlatformViewNode>(std::move(factory)));
}

} // namespace viewkit
