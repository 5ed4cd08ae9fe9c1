#pragma once
// One buffered line laid out as a paragraph: wrapped to the pane's width into rows of exactly 20 pixels,
// with the selected part of the line ready to be highlighted. A pane keeps these from one paint to the
// next and reuses one while its line object, its selection range and the width stay the same. What a line
// keeps for drawing is bounded by the pane's width and height, however long the line is.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QTextLayout>
#include <cstddef>
#include <memory>
#include <optional>

#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/selection.hpp"

namespace quorle::ui {

inline constexpr int kRowHeight = 20;

// Shaped glyphs of one colour, ready to draw without going through the paragraph's formats again.
struct ColouredRun {
    QGlyphRun glyphs;
    QColor colour;
};

struct LineLayout {
    // The stored line it was built from; holding it keeps its address from being reused by a new line.
    core::SharedStyledLine line;
    std::optional<ColumnRange> selection_range;
    // The text's own colours and the selected ranges, in UTF-16 positions.
    QList<QTextLayout::FormatRange> formats;
    QList<QTextLayout::FormatRange> highlights;
    std::unique_ptr<QTextLayout> paragraph;
    int wrap_width = 0;
    int rows = 1;
    // The glyphs of an unselected line, made at its first draw after a wrap.
    std::vector<ColouredRun> runs;
    bool runs_made = false;
    // The line as drawn, as wide as it was wrapped, made at its second draw after a wrap so that a repaint
    // only copies pixels.
    QImage picture;
    int draws_since_wrap = 0;

    [[nodiscard]] int height() const noexcept { return rows * kRowHeight; }
};

// The terminal's font: Geist Mono, 16 pixels.
[[nodiscard]] QFont terminal_font();

[[nodiscard]] std::unique_ptr<LineLayout> build_line_layout(const core::BufferedLine& entry,
                                                            const std::optional<ColumnRange>& range,
                                                            const QFont& font, int width);

// Breaks the paragraph into rows again for a new width.
void wrap_line_layout(LineLayout& layout, int width);

// The byte column under `point`, relative to the paragraph's top-left corner; a point beside a row's text
// gives the nearest position on that row.
[[nodiscard]] std::size_t hit_column(const LineLayout& layout, QPointF point);

// Draws the highlights, then the text over them, with the paragraph's top-left corner at `top_left`, at the
// painter's device pixel ratio. The highlight follows the paragraph's visual runs, so with mixed
// directions it covers the characters a copy takes.
void draw_line_layout(LineLayout& layout, QPainter& painter, QPointF top_left);

// The same for a line taller than its pane: only its rows inside `clip` are drawn, and no picture is kept.
void draw_line_rows(const LineLayout& layout, QPainter& painter, QPointF top_left, const QRectF& clip);

}  // namespace quorle::ui
