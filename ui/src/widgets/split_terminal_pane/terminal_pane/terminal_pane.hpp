#pragma once
// One view of a session's terminal buffer: the lines ending at a given line (or the newest), stacked up
// from the bottom edge, as many as fit; at the top of the scroll range (an end line at or before
// `top_end_line`) the oldest held line sits at the top edge instead. Lays out only those lines, reusing
// each line's paragraph while the line object, its selection range and the width stay the same. Mouse
// presses and drags edit the shared selection. Window thread only.

#include <QFont>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/line_layout.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/selection.hpp"

namespace quorle::ui {

class TerminalPane : public QWidget {
    Q_OBJECT

  public:
    TerminalPane(std::shared_ptr<const core::TerminalBuffer> buffer, SelectionCell selection,
                 QWidget* parent = nullptr);

    // The absolute number of the bottom line; none follows the newest line.
    void set_end_line(std::optional<std::size_t> end_line);
    // Called after every change this pane made to the selection, so that every view of it repaints.
    void set_on_selection_changed(std::function<void()> callback) {
        on_selection_changed_ = std::move(callback);
    }
    // Called when a left press lands in this pane.
    void set_on_pressed(std::function<void()> callback) { on_pressed_ = std::move(callback); }
    // Asked, while a drag that started here moves outside this pane, for the position under the point
    // (relative to this pane) in another view; none where no view holds text there.
    void set_hit_elsewhere(std::function<std::optional<TextPoint>(QPoint)> callback) {
        hit_elsewhere_ = std::move(callback);
    }

    // The last left press fell inside this pane; only a focused pane copies.
    [[nodiscard]] bool focused() const noexcept { return focused_; }
    void set_focused(bool focused) noexcept { focused_ = focused; }

    // Lays out the lines for the current size, buffer and selection, as a paint does.
    void lay_out();
    // The position under a point relative to the pane (which may lie outside it), by the last layout.
    [[nodiscard]] std::optional<TextPoint> hit_test(QPoint point) const;
    // The smallest end line at which the oldest held lines fill a pane of this size from its top: the top
    // of the scroll range. The newest line's number when the held lines do not fill it.
    [[nodiscard]] std::size_t top_end_line(int width, int height);

    // Paragraphs laid out from scratch since the pane was made: what the layout cache saves.
    [[nodiscard]] std::size_t paragraphs_built() const noexcept { return paragraphs_built_; }
    [[nodiscard]] std::size_t lines_laid_out() const noexcept { return lines_.size(); }
    // The bytes of the lines' cached pictures, bounded by the pane's size however long the lines are.
    [[nodiscard]] std::size_t picture_bytes() const noexcept;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void change_selection(Selection selection);

    std::shared_ptr<const core::TerminalBuffer> buffer_;
    SelectionCell selection_;
    std::optional<std::size_t> end_line_;
    QFont font_;
    // Bottom line first, as at the last layout.
    std::vector<std::shared_ptr<LineLayout>> lines_;
    std::vector<std::size_t> line_numbers_;
    std::vector<int> heights_;
    // Where the bottom line's bottom edge lies: the pane's height, or below it when pinned at the top.
    int stack_bottom_ = 0;
    // The oldest held lines as `top_end_line` last laid them out, oldest first.
    std::vector<std::shared_ptr<LineLayout>> top_lines_;
    bool focused_ = false;
    std::size_t paragraphs_built_ = 0;
    std::function<void()> on_selection_changed_;
    std::function<void()> on_pressed_;
    std::function<std::optional<TextPoint>(QPoint)> hit_elsewhere_;
};

}  // namespace quorle::ui
