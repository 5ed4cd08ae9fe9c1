#pragma once
// Which laid-out line lies at a height of the pane: lines are stacked upwards from the pane's bottom edge.

#include <cstddef>
#include <optional>
#include <span>

namespace quorle::ui {

struct StackedLine {
    std::size_t index = 0;  // bottom line first
    int top = 0;            // relative to the pane's top edge; negative for a line crossing it
    friend constexpr bool operator==(const StackedLine&, const StackedLine&) = default;
};

// `heights` bottom line first, the bottom line ending at `stack_bottom` (the pane's height, or further down
// when the stack is pinned at its top). Only the visible rows count: a point above the pane's top edge or
// below its bottom edge hits nothing, even where a line crossing the edge goes on.
[[nodiscard]] std::optional<StackedLine> line_at(std::span<const int> heights, int pane_height,
                                                 int stack_bottom, int y) noexcept;

}  // namespace quorle::ui
