#include "plyx_jsx/src/widget/widget_node.hpp"

#include <algorithm>
#include <utility>

namespace quorle::jsx {

ViewFn make_view_fn(LinearNode node) {
    WidgetNode made;
    std::uint32_t deepest = 0;
    std::uint64_t elements = 1;
    bool child_fills_width = false;
    bool child_fills_height = false;
    for (const ViewFn& child : node.children) {
        deepest = std::max(deepest, child->depth);
        // Saturates rather than wraps, so that a tree of shared parts can never count as small.
        elements = std::min(elements + child->elements, kMaxWidgetElements + 1);
        child_fills_width = child_fills_width || child->fills_width;
        child_fills_height = child_fills_height || child->fills_height;
    }
    made.depth = deepest + 1;
    made.elements = elements;
    made.fills_width = !node.width && child_fills_width;
    made.fills_height = !node.height && child_fills_height;
    made.kind = std::move(node);
    return std::make_shared<const WidgetNode>(std::move(made));
}

ViewFn make_view_fn(TextNode node) {
    WidgetNode made;
    made.kind = std::move(node);
    return std::make_shared<const WidgetNode>(std::move(made));
}

ViewFn make_view_fn(ProgressBarNode node) {
    WidgetNode made;
    // A bar without a length fills along itself; its thickness always has a size.
    made.fills_width = !node.vertical && !node.length;
    made.fills_height = node.vertical && !node.length;
    made.kind = node;
    return std::make_shared<const WidgetNode>(std::move(made));
}

}  // namespace quorle::jsx
