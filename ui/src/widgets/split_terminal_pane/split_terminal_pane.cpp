#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>

namespace quorle::ui {
namespace {

constexpr int kFrameMilliseconds = 16;

QRect to_qrect(const PaneRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

SplitTerminalPane::SplitTerminalPane(std::shared_ptr<const core::TerminalBuffer> buffer,
                                     SelectionCell selection, QWidget* parent)
    : QWidget(parent),
      buffer_(std::move(buffer)),
      selection_(std::move(selection)),
      scrollback_(new TerminalPane(buffer_, selection_, this)),
      live_(new TerminalPane(buffer_, selection_, this)),
      scrollbar_(new Scrollbar(this)) {
    // A press here must not take the keyboard from the session's command field (nor clear its selection);
    // the session pane hands Ctrl+C on to `copy_selection`.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollback_->setObjectName(QStringLiteral("scrollback_view"));
    live_->setObjectName(QStringLiteral("live_view"));
    scrollbar_->setObjectName(QStringLiteral("scrollbar"));
    scrollback_->hide();
    for (TerminalPane* view : {scrollback_, live_}) {
        TerminalPane* other = view == scrollback_ ? live_ : scrollback_;
        view->set_on_selection_changed([this] { repaint_views(); });
        view->set_on_pressed([this, view] { focus_view(view); });
        // A drag carries on into the other view: one selection over both, in buffer line numbers.
        view->set_hit_elsewhere([view, other](QPoint point) -> std::optional<TextPoint> {
            if (other->isHidden()) return {};
            const QPoint there = other->mapFromParent(view->mapToParent(point));
            if (!other->rect().contains(there)) return {};
            other->lay_out();
            return other->hit_test(there);
        });
    }
    scrollbar_->set_on_scroll([this, weak = std::weak_ptr<SplitState>(state_)](float value) {
        const auto state = weak.lock();
        if (!state) return;
        // The maximum and page as the scrollbar was last given them.
        const ScrollRange& range = scrollbar_->range();
        apply_thumb_scroll(*state, value, range.max, range.page);
        sync_children();
    });
    scrollbar_->installEventFilter(this);
    frame_timer_.setSingleShot(true);
    frame_timer_.setTimerType(Qt::PreciseTimer);
    connect(&frame_timer_, &QTimer::timeout, this, [this] {
        since_frame_.start();
        sync_children();
        repaint_views();
    });
    sync_children();
}

void SplitTerminalPane::lines_arrived() {
    if (frame_timer_.isActive()) return;
    const qint64 elapsed = since_frame_.isValid() ? since_frame_.elapsed() : kFrameMilliseconds;
    frame_timer_.start(
        static_cast<int>(std::clamp<qint64>(kFrameMilliseconds - elapsed, 0, kFrameMilliseconds)));
}

bool SplitTerminalPane::view_focused() const noexcept { return scrollback_->focused() || live_->focused(); }

void SplitTerminalPane::copy_selection() {
    if (!view_focused()) return;
    const std::size_t held = buffer_->size();
    const std::size_t newest = buffer_->line_count();
    // Lines of the selection may have left the buffer since it was made; copy what is still held.
    const auto selection = held_part(*selection_, newest - held + 1, newest);
    const std::string text = buffer_->line_text(selection);
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void SplitTerminalPane::resizeEvent(QResizeEvent*) { sync_children(); }

void SplitTerminalPane::wheelEvent(QWheelEvent* event) {
    WheelDelta delta;
    if (!event->pixelDelta().isNull()) {
        delta = {WheelDelta::Unit::Pixels, static_cast<float>(event->pixelDelta().y())};
    } else {
        // One notch (120 eighths of a degree) moves one line.
        delta = {WheelDelta::Unit::Lines, static_cast<float>(event->angleDelta().y()) / 120.0F};
    }
    apply_wheel(*state_, delta, scroll_range_now(true));
    sync_children();
    event->accept();
}

void SplitTerminalPane::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // With Shift the key is an upper-case C, which does not copy; other modifiers beside Control do not
    // matter.
    if (event->key() == Qt::Key_C && modifiers.testFlag(Qt::ControlModifier) &&
        !modifiers.testFlag(Qt::ShiftModifier)) {
        copy_selection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SplitTerminalPane::eventFilter(QObject* watched, QEvent* event) {
    // A press on the scrollbar leaves neither view focused, so Ctrl+C then copies nothing.
    if (watched == scrollbar_ && event->type() == QEvent::MouseButtonPress) focus_view(nullptr);
    return QWidget::eventFilter(watched, event);
}

ScrollRange SplitTerminalPane::scroll_range_now(bool exact) {
    const PaneRect view = split_geometry(width(), height(), true).scrollback;
    const std::size_t added = buffer_->line_count();
    const std::size_t held = buffer_->size();
    // The exact top lays out the oldest held lines, which a flood replaces at every frame; while following
    // a row a line serves for the thumb, and the first scroll back measures it.
    const std::size_t top = exact ? scrollback_->top_end_line(view.width, view.height)
                                  : estimated_top_end_line(added, held, view.height);
    return scroll_range(*state_, added, held, top);
}

void SplitTerminalPane::sync_children() {
    SplitState& state = *state_;
    state.lines_per_page = static_cast<float>(height()) / kLineHeight;
    // Lines that left the buffer take the top of the range with them: the scrollback view moves on to the
    // oldest held lines rather than show none.
    ScrollRange range = scroll_range_now(state.split_active);
    clamp_to_range(state, range);
    range.value = state.split_active ? state.split_line : range.max;
    const SplitGeometry geometry = split_geometry(width(), height(), state.split_active);
    if (state.split_active) scrollback_->set_end_line(scrollback_end_line(state));
    scrollback_->setGeometry(to_qrect(geometry.scrollback));
    scrollback_->setVisible(state.split_active);
    live_->setGeometry(to_qrect(geometry.live));
    scrollbar_->setGeometry(to_qrect(geometry.scrollbar));
    scrollbar_->set_range(range);
}

void SplitTerminalPane::repaint_views() {
    if (scrollback_->isVisible()) scrollback_->update();
    live_->update();
}

void SplitTerminalPane::focus_view(const TerminalPane* pressed) {
    scrollback_->set_focused(scrollback_ == pressed);
    live_->set_focused(live_ == pressed);
}

}  // namespace quorle::ui
