#pragma once
// The split of a session's terminal into a scrollback view and a live view: the scroll state that persists
// across repaints, the scroll range it is measured in, and how the wheel, the scrollbar and the widget's
// size change it. Plain arithmetic, no widgets.

#include <cstddef>

#include "ui/src/widgets/split_terminal_pane/terminal_pane/scrollbar_geometry.hpp"

namespace quorle::ui {

inline constexpr float kLineHeight = 20;
inline constexpr int kLiveViewHeight = 200;
inline constexpr float kPixelWheelDivisor = 10;

struct SplitState {
    // The widget's height in lines; refreshed at every layout.
    float lines_per_page = 0;
    // The absolute number of the line at which the scrollback view ends; fractional after pixel wheel
    // steps and thumb drags.
    float split_line = 0;
    // The user has scrolled back: `split_line` lies above the newest line.
    bool split_active = false;
};

// [top_end_line, newest line], a page of `lines_per_page`, at `split_line` while split. `top_end_line` is
// the end line at which the oldest held lines fill the scrollback view from its top, so that no position
// of the range shows an empty view; it is kept inside [oldest held line - 1, newest line].
[[nodiscard]] ScrollRange scroll_range(const SplitState& state, std::size_t lines_added,
                                       std::size_t lines_held, std::size_t top_end_line) noexcept;

// `top_end_line` when every line takes one row: the oldest held lines that fill `view_height` pixels.
// Exact unless lines wrap, and cheap while lines leave the buffer at every frame.
[[nodiscard]] std::size_t estimated_top_end_line(std::size_t lines_added, std::size_t lines_held,
                                                 int view_height) noexcept;

// While split, moves `split_line` back into the range, after lines left the buffer or the view grew; at
// the newest line the split closes.
void clamp_to_range(SplitState& state, const ScrollRange& range) noexcept;

// A wheel step: whole lines (a notch), or pixels from a touchpad.
struct WheelDelta {
    enum class Unit { Lines, Pixels };
    Unit unit = Unit::Lines;
    // Positive moves back to older lines.
    float dy = 0;
};

void apply_wheel(SplitState& state, const WheelDelta& delta, const ScrollRange& range) noexcept;

// The scrollbar was dragged to `value`; `max` and `page` are those the scrollbar was built with. With less
// than a page of lines the split cannot be opened this way.
void apply_thumb_scroll(SplitState& state, float value, float max, float page) noexcept;

// The absolute line number the scrollback view ends at.
[[nodiscard]] std::size_t scrollback_end_line(const SplitState& state) noexcept;

struct PaneRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PaneRect&, const PaneRect&) = default;
};

// Where the three children go inside a widget of that size. The scrollback view is empty unless split.
struct SplitGeometry {
    PaneRect scrollback;
    PaneRect live;
    PaneRect scrollbar;
    friend constexpr bool operator==(const SplitGeometry&, const SplitGeometry&) = default;
};

[[nodiscard]] SplitGeometry split_geometry(int width, int height, bool split_active) noexcept;

}  // namespace quorle::ui
