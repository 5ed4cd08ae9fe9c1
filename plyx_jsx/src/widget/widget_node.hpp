#pragma once
// What a script widget draws: an immutable tree built on the session thread by the widget ops and read on the
// GUI thread. Every number is kept as the script gave it; the layout sanitises sizes before using them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorle::jsx {

// Red, green, blue and alpha in 0..1.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WidgetNode;

// A view function: an immutable element tree that may be shared by several parents and snapshots and read
// from any thread.
using ViewFn = std::shared_ptr<const WidgetNode>;

enum class Axis { Vertical, Horizontal };

// A column (children top to bottom) or a row (left to right).
struct LinearNode {
    Axis axis = Axis::Vertical;
    std::vector<ViewFn> children;
    std::optional<float> width;
    std::optional<float> height;
    std::optional<float> spacing;
    std::optional<float> padding;
};

struct TextNode {
    std::string text;
    // None: the default text colour of the surroundings.
    std::optional<Rgba> color;
};

struct ProgressBarNode {
    // min <= max and value inside [min, max] as the op builds them.
    float min = 0;
    float max = 100;
    float value = 0;
    std::optional<Rgba> background;
    std::optional<Rgba> bar;
    // Along the bar and across it; a vertical bar fills from the bottom.
    std::optional<float> length;
    std::optional<float> thickness;
    bool vertical = false;
};

// The deepest nesting and the most elements, shared ones counted at every place they appear, that the ops
// build: the layout walks every such place.
inline constexpr std::uint32_t kMaxWidgetDepth = 256;
inline constexpr std::uint64_t kMaxWidgetElements = 65536;

struct WidgetNode {
    std::variant<LinearNode, TextNode, ProgressBarNode> kind;
    // Facts about the subtree, worked out once from the children's when the node is made, so that a layout
    // never looks below a child for them.
    std::uint32_t depth = 1;
    std::uint64_t elements = 1;
    // Whether the element takes all the room it is given in that direction when no size is given.
    bool fills_width = false;
    bool fills_height = false;
};

[[nodiscard]] ViewFn make_view_fn(LinearNode node);
[[nodiscard]] ViewFn make_view_fn(TextNode node);
[[nodiscard]] ViewFn make_view_fn(ProgressBarNode node);

}  // namespace quorle::jsx
