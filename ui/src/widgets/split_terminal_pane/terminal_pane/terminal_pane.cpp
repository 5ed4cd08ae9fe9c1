#include "ui/src/widgets/split_terminal_pane/terminal_pane/terminal_pane.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <unordered_map>

#include "ui/src/widgets/split_terminal_pane/terminal_pane/line_stack.hpp"

namespace quorle::ui {

TerminalPane::TerminalPane(std::shared_ptr<const core::TerminalBuffer> buffer, SelectionCell selection,
                           QWidget* parent)
    : QWidget(parent), buffer_(std::move(buffer)), selection_(std::move(selection)), font_(terminal_font()) {
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TerminalPane::set_end_line(std::optional<std::size_t> end_line) {
    if (end_line == end_line_) return;
    end_line_ = end_line;
    update();
}

void TerminalPane::lay_out() {
    // Keyed by the line object, not its place: when a line arrives every other line moves up one place
    // and keeps its paragraph.
    std::unordered_map<const core::StyledLine*, std::shared_ptr<LineLayout>> previous;
    previous.reserve(lines_.size() + top_lines_.size());
    for (const auto& layout : top_lines_) previous.emplace(layout->line.get(), layout);
    for (auto& layout : lines_) previous.insert_or_assign(layout->line.get(), std::move(layout));
    lines_.clear();
    line_numbers_.clear();
    heights_.clear();

    // At the top of the range the oldest held line's top sits at the top edge, and the lines down to the
    // end line are all laid out, though the end line may reach below the bottom edge.
    const bool pinned = end_line_ && *end_line_ <= top_end_line(width(), height());
    const Selection selection = *selection_;
    const int pane_width = width();
    int remaining = height();
    int total = 0;
    for (const auto numbered : buffer_->iter_from(end_line_)) {
        if (remaining <= 0 && !pinned) break;
        const core::BufferedLine& entry = numbered.entry;
        if (entry.gagged || !entry.line) continue;
        const std::optional<ColumnRange> range = line_range(selection, numbered.number);
        std::shared_ptr<LineLayout> layout;
        if (const auto found = previous.find(entry.line.get());
            found != previous.end() && found->second && found->second->selection_range == range) {
            layout = std::move(found->second);
            if (layout->wrap_width != pane_width) wrap_line_layout(*layout, pane_width);
        } else {
            layout = build_line_layout(entry, range, font_, pane_width);
            ++paragraphs_built_;
        }
        remaining -= layout->height();
        total += layout->height();
        heights_.push_back(layout->height());
        line_numbers_.push_back(numbered.number);
        lines_.push_back(std::move(layout));
    }
    stack_bottom_ = pinned ? total : height();
}

std::size_t TerminalPane::top_end_line(int width, int height) {
    const std::size_t newest = buffer_->line_count();
    const std::size_t held = buffer_->size();
    std::unordered_map<const core::StyledLine*, std::shared_ptr<LineLayout>> known;
    known.reserve(lines_.size() + top_lines_.size());
    for (const auto& layout : top_lines_) known.emplace(layout->line.get(), layout);
    for (const auto& layout : lines_) known.emplace(layout->line.get(), layout);
    top_lines_.clear();
    // No lines fill a view of no height.
    if (height <= 0 || held == 0) return newest - held;
    const Selection selection = *selection_;
    int filled = 0;
    for (std::size_t number = newest - held + 1; number <= newest; ++number) {
        const auto walk = buffer_->iter_from(number);
        if (walk.empty()) continue;
        const core::BufferedLine& entry = (*walk.begin()).entry;
        if (entry.gagged || !entry.line) continue;
        std::shared_ptr<LineLayout> layout;
        if (const auto found = known.find(entry.line.get()); found != known.end()) {
            layout = found->second;
            // Only the number of rows counts here, whatever part of the line was selected.
            if (layout->wrap_width != width) wrap_line_layout(*layout, width);
        } else {
            layout = build_line_layout(entry, line_range(selection, number), font_, width);
            ++paragraphs_built_;
        }
        filled += layout->height();
        top_lines_.push_back(std::move(layout));
        if (filled >= height) return number;
    }
    return newest;
}

std::optional<TextPoint> TerminalPane::hit_test(QPoint point) const {
    const auto hit = line_at(heights_, height(), stack_bottom_, point.y());
    if (!hit) return {};
    const std::size_t column = hit_column(*lines_[hit->index], QPointF(point.x(), point.y() - hit->top));
    return TextPoint{line_numbers_[hit->index], column};
}

std::size_t TerminalPane::picture_bytes() const noexcept {
    std::size_t bytes = 0;
    for (const auto& layout : lines_) bytes += static_cast<std::size_t>(layout->picture.sizeInBytes());
    return bytes;
}

void TerminalPane::paintEvent(QPaintEvent* event) {
    lay_out();
    QPainter painter(this);
    const QRectF clip = QRectF(event->rect()).intersected(QRectF(rect()));
    if (clip.isEmpty()) return;
    int bottom = stack_bottom_;
    for (const auto& layout : lines_) {
        const int top = bottom - layout->height();
        if (bottom <= clip.top()) break;
        if (top < clip.bottom()) {
            // A picture of a line taller than the pane would cost memory in proportion to the line.
            if (layout->height() > height()) {
                draw_line_rows(*layout, painter, QPointF(0, top), clip);
            } else {
                draw_line_layout(*layout, painter, QPointF(0, top));
            }
        }
        bottom = top;
    }
}

void TerminalPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    focused_ = true;
    if (on_pressed_) on_pressed_();
    lay_out();
    if (const auto point = hit_test(event->position().toPoint())) change_selection(pressed_at(*point));
    event->accept();
}

void TerminalPane::mouseMoveEvent(QMouseEvent* event) {
    // Qt sends the moves of a drag to the pane the press went to, so that pane extends the selection, into
    // the other view when the cursor is over it.
    if (!std::holds_alternative<Selection::Dragging>(selection_->value)) {
        event->ignore();
        return;
    }
    lay_out();
    const QPoint at = event->position().toPoint();
    std::optional<TextPoint> point = hit_test(at);
    if (!point && !rect().contains(at) && hit_elsewhere_) point = hit_elsewhere_(at);
    if (point) change_selection(dragged_to(*selection_, *point));
    event->accept();
}

void TerminalPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (std::holds_alternative<Selection::Dragging>(selection_->value))
        change_selection(released(*selection_));
    event->accept();
}

void TerminalPane::change_selection(Selection selection) {
    *selection_ = selection;
    update();
    if (on_selection_changed_) on_selection_changed_();
}

}  // namespace quorle::ui
