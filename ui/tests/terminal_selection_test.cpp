#include <gtest/gtest.h>

#include <vector>

#include "ui/src/widgets/split_terminal_pane/terminal_pane/line_stack.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/selection.hpp"

namespace quorle::ui {
namespace {

constexpr std::size_t kEnd = ColumnRange::kEndOfLine;

void expect_bounds(const Selection& selection, TextPoint start, TextPoint end) {
    const auto bounds = selection_bounds(selection);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->start.line, start.line);
    EXPECT_EQ(bounds->start.offset, start.offset);
    EXPECT_EQ(bounds->end.line, end.line);
    EXPECT_EQ(bounds->end.offset, end.offset);
}

TEST(TerminalSelection, PressDragReleaseOrdersTheBoundsAroundTheAnchor) {
    Selection s = pressed_at({12, 3});
    ASSERT_TRUE(std::holds_alternative<Selection::Dragging>(s.value));
    expect_bounds(s, {12, 3}, {12, 3});
    s = dragged_to(s, {10, 5});
    expect_bounds(s, {10, 5}, {12, 3});
    s = dragged_to(s, {12, 1});  // before the anchor on its own line
    expect_bounds(s, {12, 1}, {12, 3});
    s = dragged_to(s, {14, 0});
    expect_bounds(s, {12, 3}, {14, 0});
    s = released(s);
    ASSERT_TRUE(std::holds_alternative<Selection::Selected>(s.value));
    expect_bounds(s, {12, 3}, {14, 0});
    // A finished selection is not moved by the cursor, and a new press starts afresh.
    s = dragged_to(s, {20, 0});
    expect_bounds(s, {12, 3}, {14, 0});
    s = pressed_at({2, 2});
    expect_bounds(s, {2, 2}, {2, 2});
    EXPECT_FALSE(selection_bounds(released(Selection{})));
}

TEST(TerminalSelection, LineRangeCoversFirstFromItsColumnLastUpToItsColumnAndWholeLinesBetween) {
    const Selection s{Selection::Selected{{10, 5}, {12, 3}}};
    struct Case {
        std::size_t line;
        std::optional<ColumnRange> range;
    };
    const Case cases[] = {
        {9, std::nullopt},       {10, ColumnRange{5, kEnd}}, {11, ColumnRange{0, kEnd}},
        {12, ColumnRange{0, 3}}, {13, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(line_range(s, c.line), c.range) << c.line;
    EXPECT_EQ(line_range(Selection{Selection::Selected{{4, 1}, {4, 6}}}, 4), (ColumnRange{1, 6}));
    EXPECT_EQ(line_range(Selection{}, 4), std::nullopt);
}

TEST(TerminalSelection, HeldPartDropsLinesThatLeftTheBuffer) {
    const Selection s{Selection::Selected{{10, 5}, {30, 3}}};
    struct Case {
        const char* name;
        std::size_t oldest;
        std::size_t newest;
        std::optional<std::pair<TextPoint, TextPoint>> held;
    };
    const Case cases[] = {
        {"all held", 1, 40, std::pair{TextPoint{10, 5}, TextPoint{30, 3}}},
        {"first lines gone", 20, 40, std::pair{TextPoint{20, 0}, TextPoint{30, 3}}},
        {"only the last line held", 30, 40, std::pair{TextPoint{30, 0}, TextPoint{30, 3}}},
        {"all gone", 31, 40, std::nullopt},
        {"empty buffer", 1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto held = held_part(s, c.oldest, c.newest);
        ASSERT_EQ(held.has_value(), c.held.has_value()) << c.name;
        if (!held) continue;
        EXPECT_EQ(held->start.line, c.held->first.line) << c.name;
        EXPECT_EQ(held->start.offset, c.held->first.offset) << c.name;
        EXPECT_EQ(held->end.line, c.held->second.line) << c.name;
        EXPECT_EQ(held->end.offset, c.held->second.offset) << c.name;
    }
}

TEST(TerminalLineStack, HitsOnlyTheVisibleRowsOfTheLinesStackedFromTheBottom) {
    // A 100-pixel pane with lines of 20, 40 and 60 pixels from the bottom: the third crosses the top edge.
    const std::vector<int> heights{20, 40, 60};
    struct Case {
        int y;
        std::optional<StackedLine> hit;
    };
    const Case cases[] = {
        {99, StackedLine{0, 80}},
        {80, StackedLine{0, 80}},
        {79, StackedLine{1, 40}},
        {39, StackedLine{2, -20}},
        {0, StackedLine{2, -20}},
        // Above the top edge the third line goes on, but it is not visible there.
        {-1, std::nullopt},
        {-15, std::nullopt},
        {100, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(line_at(heights, 100, 100, c.y), c.hit) << c.y;
    EXPECT_EQ(line_at(std::vector<int>{20}, 100, 100, 50), std::nullopt);  // the empty space above few lines
}

TEST(TerminalLineStack, AStackPinnedAtItsTopHitsItsOldestLineAtTheTopAndNothingBelowThePane) {
    // The same lines with the oldest line's top at the pane's top edge: the bottom line ends at 120, below
    // the 100-pixel pane.
    const std::vector<int> heights{20, 40, 60};
    struct Case {
        int y;
        std::optional<StackedLine> hit;
    };
    const Case cases[] = {
        {0, StackedLine{2, 0}},   {59, StackedLine{2, 0}}, {60, StackedLine{1, 60}},
        {99, StackedLine{1, 60}}, {100, std::nullopt},  // the bottom line lies below the pane
    };
    for (const Case& c : cases) EXPECT_EQ(line_at(heights, 100, 120, c.y), c.hit) << c.y;
}

}  // namespace
}  // namespace quorle::ui
