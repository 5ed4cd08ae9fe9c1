#include "ui/src/windows/quorle_window/quorle_window_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "theme/style_sheet.hpp"
#include "ui/src/components/session_pane/session_pane_view.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/modal/connect/connect_view.hpp"
#include "ui/src/toolbar/toolbar_view.hpp"

namespace quorle::ui {

// Covers the whole window and takes every press in it; a press that the dialog does not take closes it. It
// holds the keyboard while it is open: what the player types in front of the dialog must never reach the
// command field behind it (a password sent to the game, a hotkey fired).
class ModalLayer final : public QWidget {
  public:
    ModalLayer(const theme::Theme& theme, std::function<void()> pressed, QWidget* dialog, QWidget* parent)
        : QWidget(parent), pressed_(std::move(pressed)), dialog_(dialog) {
        setObjectName("modal_layer");
        setFocusPolicy(Qt::StrongFocus);
        theme::apply_style(*this, theme::NamedStyle::OverlayContainer, theme);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(dialog, 0, Qt::AlignCenter);
    }

  protected:
    // Tab, and a focused child that is hidden, move the focus along the window's chain: it stays among
    // the layer's own widgets, or on the layer.
    bool focusNextPrevChild(bool next) override {
        QWidget* from = focusWidget() != nullptr ? focusWidget() : this;
        QWidget* candidate = from;
        for (;;) {
            candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (candidate == nullptr || candidate == from) break;
            if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
                (candidate->focusPolicy() & Qt::TabFocus) != 0) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        setFocus(Qt::OtherFocusReason);
        return true;
    }

    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // A press on the dialog's own background that no child took stays inside the dialog.
        if (dialog_->geometry().contains(event->position().toPoint())) return;
        pressed_();
    }

  private:
    std::function<void()> pressed_;
    QWidget* dialog_;
};

QuorleWindowView::QuorleWindowView(theme::Theme theme, Send send, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), send_(std::move(send)) {
    setObjectName("quorle_window");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new ToolbarView(
        theme_, [this](toolbar::Message m) { send_(quorle_window::ToolbarAction{m}); }, this);
    column->addWidget(toolbar_);

    content_ = new QStackedWidget(this);
    auto* empty = new QLabel(QStringLiteral("no active sessions"), content_);
    empty->setObjectName("no_sessions");
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(default_font());
    content_->addWidget(empty);
    pane_row_ = new QWidget(content_);
    pane_row_->setObjectName("session_panes");
    pane_layout_ = new QHBoxLayout(pane_row_);
    pane_layout_->setContentsMargins(0, 0, 0, 0);
    pane_layout_->setSpacing(0);
    content_->addWidget(pane_row_);
    column->addWidget(content_, 1);
}

QuorleWindowView::~QuorleWindowView() = default;

void QuorleWindowView::sync(const QuorleWindow& state) {
    toolbar_->sync(state.toolbar_expanded, state.session_active());
    sync_panes(state);
    QWidget* page = state.session_panes.empty() ? content_->widget(0) : pane_row_;
    if (content_->currentWidget() != page) content_->setCurrentWidget(page);

    if (state.modal && modal_ == nullptr) {
        auto* dialog = new connect::ConnectModalFrame(
            [this](ui::connect::Message m) { send_(quorle_window::ModalMessage{std::move(m)}); }, theme_);
        dialog_ = dialog;
        modal_ = new ModalLayer(
            theme_, [this] { send_(quorle_window::CloseModal{}); }, dialog, this);
        modal_->setGeometry(rect());
        modal_->show();
        modal_->raise();
        // As a popup takes it: the command field keeps its selection for when the keyboard comes back.
        modal_->setFocus(Qt::PopupFocusReason);
    } else if (!state.modal && modal_ != nullptr) {
        // Deleted later: the press that closed it may still be on the stack.
        modal_->hide();
        modal_->deleteLater();
        modal_ = nullptr;
        dialog_ = nullptr;
    }
    if (state.modal && dialog_ != nullptr) dialog_->sync(*state.modal);
}

void QuorleWindowView::sync_panes(const QuorleWindow& state) {
    std::map<core::SessionId, SessionPaneView*> kept;
    for (const auto& pane : state.session_panes) {
        if (kept.contains(pane.session_id)) continue;
        auto it = panes_.find(pane.session_id);
        SessionPaneView* view = nullptr;
        if (it != panes_.end()) {
            view = it->second;
            panes_.erase(it);
        } else {
            const core::SessionId id = pane.session_id;
            view = new SessionPaneView(
                pane,
                [this, id](ui::session_pane::Message m) {
                    send_(quorle_window::SessionPaneUserAction{id, std::move(m)});
                },
                pane_row_, theme_);
        }
        view->sync(pane, state.toolbar_expanded);
        kept.emplace(pane.session_id, view);
    }
    for (auto& [id, view] : panes_) {
        pane_layout_->removeWidget(view);
        view->hide();
        view->deleteLater();
    }
    panes_ = std::move(kept);
    // Keep the row in list order.
    int index = 0;
    std::vector<core::SessionId> placed;
    for (const auto& pane : state.session_panes) {
        if (std::find(placed.begin(), placed.end(), pane.session_id) != placed.end()) continue;
        placed.push_back(pane.session_id);
        SessionPaneView* view = panes_.at(pane.session_id);
        if (pane_layout_->indexOf(view) != index) {
            pane_layout_->removeWidget(view);
            pane_layout_->insertWidget(index, view, 1);
        }
        view->show();
        ++index;
    }
}

void QuorleWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (modal_ != nullptr) modal_->setGeometry(rect());
}

}  // namespace quorle::ui
