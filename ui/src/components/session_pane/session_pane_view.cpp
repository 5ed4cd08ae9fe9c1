#include "ui/src/components/session_pane/session_pane_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/src/components/session_input/session_input_view.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/widgets/script_widget_layer/script_widget_layer.hpp"
#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"

namespace quorle::ui {

namespace {

// A press on the header or the terminal makes the pane the active one; buttons inside keep their presses.
class PressArea final : public QWidget {
  public:
    PressArea(std::function<void()> pressed, QWidget* parent)
        : QWidget(parent), pressed_(std::move(pressed)) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressed_();
        QWidget::mousePressEvent(event);
    }

  private:
    std::function<void()> pressed_;
};

QString title_of(const SessionPane& pane) {
    return QString::fromStdString(pane.profile_name + " (" + pane.server_name + ")");
}

}  // namespace

SessionPaneView::SessionPaneView(const SessionPane& pane, Send send, QWidget* parent,
                                 const theme::Theme& theme)
    : QFrame(parent), send_(std::move(send)) {
    setObjectName(QString::fromStdString("session_pane_" + std::to_string(pane.session_id)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 10);
    column->setSpacing(10);

    header_ = new PressArea(
        [this] {
            terminal_->unfocus_views();
            send_(session_pane::Activate{});
        },
        this);
    header_->setObjectName("session_pane_header");
    auto* header_row = new QHBoxLayout(header_);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(10);
    title_ = new QLabel(title_of(pane), header_);
    title_->setObjectName("session_pane_title");
    title_->setTextFormat(Qt::PlainText);
    QFont title_font = default_font();
    title_font.setPixelSize(16);
    title_->setFont(title_font);
    header_row->addWidget(title_);
    auto* close = new QPushButton(QStringLiteral("×"), header_);
    close->setObjectName("session_pane_close");
    close->setStyleSheet(QStringLiteral("padding: 2px;"));
    connect(close, &QPushButton::clicked, this, [this] { send_(session_pane::Close{}); });
    header_row->addWidget(close);
    header_row->addStretch(1);
    column->addWidget(header_);

    auto* area = new QWidget(this);
    area->setObjectName("session_terminal_area");
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    terminal_ = new SplitTerminalPane(pane.buffer, pane.selection, area);
    terminal_->setObjectName("session_terminal");
    stack->addWidget(terminal_);
    terminal_->installEventFilter(this);
    for (QWidget* child : terminal_->findChildren<QWidget*>()) child->installEventFilter(this);
    // Over the terminal, the same size, letting the mouse through.
    widgets_ = new ScriptWidgetLayer(pane.widget_root, area);
    widgets_->setObjectName("session_script_widgets");
    widgets_->raise();
    column->addWidget(area, 1);

    input_ = new SessionInputView(
        [this](session_input::Message m) { send_(session_pane::Input{std::move(m)}); }, this, theme);
    // Focus and selection requests find the field by the input's id.
    input_->field()->setObjectName(QString::fromStdString(pane.input_id()));
    // Installed after the input's own filter, so it sees Ctrl+C before the hotkeys do.
    input_->field()->installEventFilter(this);
    column->addWidget(input_);
    sync(pane, true);
}

QWidget* SessionPaneView::terminal() const { return terminal_; }

QLineEdit* SessionPaneView::input_field() const { return input_->field(); }

namespace {

bool is_copy_key(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier) &&
           !key->modifiers().testFlag(Qt::ShiftModifier);
}

}  // namespace

bool SessionPaneView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_->field()) {
        if (event->type() == QEvent::MouseButtonPress) terminal_->unfocus_views();
        // A press on the terminal hands the keyboard to the command field, so the terminal's Ctrl+C
        // arrives here: after a press in the terminal it copies the terminal's selection, not the field's.
        if (is_copy_key(event) && terminal_->view_focused()) {
            event->accept();
            if (event->type() == QEvent::KeyPress) terminal_->copy_selection();
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // One press passes through each widget up the terminal's tree that does not take it.
        const auto timestamp = static_cast<QMouseEvent*>(event)->timestamp();
        if (timestamp != activated_at_) {
            activated_at_ = timestamp;
            send_(session_pane::Activate{});
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SessionPaneView::sync(const SessionPane& pane, bool show_header) {
    if (header_->isVisibleTo(this) != show_header) header_->setVisible(show_header);
    if (const QString title = title_of(pane); title_->text() != title) title_->setText(title);

    if (pane.buffer_version != shown_version_) {
        shown_version_ = pane.buffer_version;
        terminal_->lines_arrived();
    }

    input_->sync(pane.input);
}

}  // namespace quorle::ui
