#include "ui/src/widgets/split_terminal_pane/terminal_pane/line_layout.hpp"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/utf16_offsets.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/clamped_cast.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/spans/span_splitter.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/spans/text_formats.hpp"

namespace quorle::ui {
namespace {

const QColor kSelectionHighlight(60, 60, 60);

std::vector<core::DisplaySpan> spans_of(const core::BufferedLine& entry) {
    const core::DisplaySpans spans = entry.spans();
    return {spans.begin(), spans.end()};
}

}  // namespace

QFont terminal_font() { return font_of(kMonoFontFamily, 16); }

std::unique_ptr<LineLayout> build_line_layout(const core::BufferedLine& entry,
                                              const std::optional<ColumnRange>& range, const QFont& font,
                                              int width) {
    auto layout = std::make_unique<LineLayout>();
    layout->line = entry.line;
    layout->selection_range = range;
    const std::string_view text = entry.line->text();
    const std::vector<core::DisplaySpan> display_spans = spans_of(entry);
    const std::span<const core::DisplaySpan> spans = display_spans;

    QList<QTextLayout::FormatRange>& formats = layout->formats;
    if (!range) {
        formats = span_formats(text, spans);
    } else if (range->from == 0 && range->to == ColumnRange::kEndOfLine) {
        formats = span_formats(text, spans);
        std::vector<std::size_t> all(spans.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        layout->highlights = highlight_ranges(text, spans, all, kSelectionHighlight);
    } else {
        // Only a partly selected line is cut into pieces.
        const SplitSpans split = split_spans(spans, range->from, range->to);
        formats = span_formats(text, split.pieces);
        layout->highlights = highlight_ranges(text, split.pieces, split.selected, kSelectionHighlight);
    }

    layout->paragraph = std::make_unique<QTextLayout>(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tables from the game line up on tab stops every eight monospace cells.
    if (text.find('\t') != std::string_view::npos)
        option.setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    layout->paragraph->setTextOption(option);
    layout->paragraph->setFormats(formats);
    layout->paragraph->setCacheEnabled(true);
    wrap_line_layout(*layout, width);
    return layout;
}

void wrap_line_layout(LineLayout& layout, int width) {
    QTextLayout& paragraph = *layout.paragraph;
    // A pane of no width shows nothing; breaking a long line into one glyph a row there would be wasted.
    QTextOption option = paragraph.textOption();
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    paragraph.setTextOption(option);
    paragraph.beginLayout();
    int rows = 0;
    for (QTextLine row = paragraph.createLine(); row.isValid(); row = paragraph.createLine()) {
        if (width > 0) row.setLineWidth(width);
        // Rows are exactly 20 pixels whatever the font's own height; the text sits in their middle.
        const qreal inset = std::max<qreal>((kRowHeight - row.height()) / 2, 0);
        row.setPosition(QPointF(0, rows * kRowHeight + inset));
        ++rows;
    }
    paragraph.endLayout();
    layout.rows = std::max(rows, 1);
    layout.wrap_width = width;

    layout.picture = QImage();
    layout.draws_since_wrap = 0;
    layout.runs.clear();
    layout.runs_made = false;
}

std::size_t hit_column(const LineLayout& layout, QPointF point) {
    const QTextLayout& paragraph = *layout.paragraph;
    const std::string_view text = layout.line->text();
    if (paragraph.lineCount() == 0) return 0;
    const int row = std::min(clamped_pixels(point.y() / kRowHeight), paragraph.lineCount() - 1);
    const QTextLine line = paragraph.lineAt(row);
    const int position =
        point.x() < 0 ? line.textStart() : line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    return byte_offset_from_utf16(text, static_cast<std::size_t>(std::max(position, 0)));
}

namespace {

void make_runs(LineLayout& layout) {
    if (layout.runs_made) return;
    layout.runs_made = true;
    for (const QTextLayout::FormatRange& format : layout.formats) {
        const QColor colour = format.format.foreground().color();
        for (QGlyphRun& run : layout.paragraph->glyphRuns(format.start, format.length)) {
            layout.runs.push_back({std::move(run), colour});
        }
    }
}

// Rows [first, last) of a line with a selection, through the paragraph's own selection drawing: the
// highlight follows the visual runs of mixed directions, where one rectangle per row from one cursor
// position to the other would not. The font is taller than a row, so each row is drawn clipped to its
// 20 pixels with only its own part of the selection, or its highlight would run into the next row.
void paint_selected_rows(const LineLayout& layout, QPainter& painter, QPointF top_left, int first, int last) {
    const QTextLayout& paragraph = *layout.paragraph;
    QList<QTextLayout::FormatRange> selections;
    for (int i = first; i < last; ++i) {
        const QTextLine row = paragraph.lineAt(i);
        const int row_start = row.textStart();
        const int row_end = row_start + row.textLength();
        selections.clear();
        for (const QTextLayout::FormatRange& highlight : layout.highlights) {
            const int from = std::max(highlight.start, row_start);
            const int to = std::min(highlight.start + highlight.length, row_end);
            if (from < to) selections.push_back({from, to - from, highlight.format});
        }
        const QRectF band(top_left.x(), top_left.y() + i * kRowHeight, layout.wrap_width, kRowHeight);
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        paragraph.draw(&painter, top_left, selections, band);
        painter.restore();
    }
}

void paint_line(LineLayout& layout, QPainter& painter, QPointF top_left) {
    if (!layout.highlights.isEmpty()) {
        paint_selected_rows(layout, painter, top_left, 0, layout.paragraph->lineCount());
        return;
    }
    // Glyph runs kept from the last draw cost less than the paragraph walking its formats again.
    make_runs(layout);
    for (const ColouredRun& run : layout.runs) {
        painter.setPen(run.colour);
        painter.drawGlyphRun(top_left, run.glyphs);
    }
}

}  // namespace

void draw_line_layout(LineLayout& layout, QPainter& painter, QPointF top_left) {
    if (layout.wrap_width <= 0) return;  // a pane of no width shows nothing
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (layout.picture.isNull() || layout.picture.devicePixelRatio() != ratio) {
        // Under a flood most lines are drawn once before they scroll away; only a line drawn again gets a
        // picture.
        if (layout.draws_since_wrap++ == 0) {
            paint_line(layout, painter, top_left);
            return;
        }
        // No wider than the rows were wrapped to, whatever the unwrapped text's width: what lies further
        // right is not in the pane. A short line's picture is only as wide as its text; a selection's
        // highlight may reach past the text, to the row's end.
        int width = layout.wrap_width;
        if (layout.highlights.isEmpty())
            width = std::min(width, clamped_pixels(std::ceil(layout.paragraph->maximumWidth()) + 1));
        if (width <= 0) return;  // nothing to draw
        QImage picture(QSize(width, layout.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) return;
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter line_painter(&picture);
        paint_line(layout, line_painter, QPointF(0, 0));
        line_painter.end();
        layout.picture = std::move(picture);
    }
    painter.drawImage(top_left, layout.picture);
}

void draw_line_rows(const LineLayout& layout, QPainter& painter, QPointF top_left, const QRectF& clip) {
    if (layout.wrap_width <= 0 || clip.isEmpty()) return;
    if (layout.highlights.isEmpty()) {
        // The paragraph skips the rows outside the clip; drawing the line's glyphs as one run would not.
        layout.paragraph->draw(&painter, top_left, {}, clip);
        return;
    }
    const int rows = layout.paragraph->lineCount();
    const int first =
        std::clamp(static_cast<int>(std::floor((clip.top() - top_left.y()) / kRowHeight)), 0, rows);
    const int last =
        std::clamp(static_cast<int>(std::ceil((clip.bottom() - top_left.y()) / kRowHeight)), 0, rows);
    paint_selected_rows(layout, painter, top_left, first, last);
}

}  // namespace quorle::ui
