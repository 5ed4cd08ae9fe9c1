#pragma once
// A session's terminal: one live view that follows the newest line, split, while the user scrolls back,
// into a scrollback view above a 200-pixel live view, with a 12-pixel scrollbar along the right edge.
// The session pane owns the buffer and the selection cell, changes the buffer between repaints and calls
// `lines_arrived` after; the widget then repaints at most once a frame. Window thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "ui/src/widgets/split_terminal_pane/split_state.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/scrollbar.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/selection.hpp"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/terminal_pane.hpp"

namespace quorle::ui {

class SplitTerminalPane : public QWidget {
    Q_OBJECT

  public:
    SplitTerminalPane(std::shared_ptr<const core::TerminalBuffer> buffer, SelectionCell selection,
                      QWidget* parent = nullptr);

    // The buffer changed (lines appended or edited); the views repaint at the next frame.
    void lines_arrived();
    // Writes the selected text that the buffer still holds to the clipboard, when a view was the last
    // place pressed and the text is not empty. Ctrl+C sent to the widget or to its session's command field
    // does this.
    void copy_selection();
    // Whether a view was the last place pressed, so that Ctrl+C copies the terminal's selection.
    [[nodiscard]] bool view_focused() const noexcept;
    // A press outside the terminal: Ctrl+C no longer copies from it.
    void unfocus_views() { focus_view(nullptr); }

    [[nodiscard]] const SplitState& split_state() const noexcept { return *state_; }
    [[nodiscard]] TerminalPane& scrollback_view() noexcept { return *scrollback_; }
    [[nodiscard]] TerminalPane& live_view() noexcept { return *live_; }
    [[nodiscard]] Scrollbar& scrollbar() noexcept { return *scrollbar_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Places the children for the split state and size, and refreshes the scrollbar's range.
    void sync_children();
    // The range for the buffer and size now; `exact` measures the top by the oldest lines' rows.
    [[nodiscard]] ScrollRange scroll_range_now(bool exact);
    void repaint_views();
    void focus_view(const TerminalPane* pressed);

    std::shared_ptr<const core::TerminalBuffer> buffer_;
    SelectionCell selection_;
    // Shared so that the scrollbar's callback holds it weakly.
    std::shared_ptr<SplitState> state_ = std::make_shared<SplitState>();
    TerminalPane* scrollback_;
    TerminalPane* live_;
    Scrollbar* scrollbar_;
    QTimer frame_timer_;
    QElapsedTimer since_frame_;
};

}  // namespace quorle::ui
