#include "ui/src/windows/script_editor_window/script_editor_window_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/overloaded.hpp"
#include "theme/style_sheet.hpp"
#include "theme/theme.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/windows/script_editor_window/below_tooltip.hpp"
#include "ui/src/windows/script_editor_window/editor_pane_view.hpp"
#include "ui/src/windows/script_editor_window/script_editor_view_rules.hpp"

namespace quorle::ui {

using namespace script_editor_window;
namespace rules = script_editor_view;

namespace {

QLabel* icon_label(char16_t glyph, int pixel_size) {
    auto* label = new QLabel(QString(QChar(glyph)));
    label->setObjectName("icon");
    label->setTextFormat(Qt::PlainText);
    label->setFont(font_of(kIconFontFamily, pixel_size));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Removes every item of `layout`; widgets go later, since one of them may be sending the message that led
// here.
void clear_layout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace

ScriptEditorWindowView::ScriptEditorWindowView(theme::Theme theme, Send send, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), send_(std::move(send)) {
    setObjectName("script_editor_window");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(20);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName("sidebar");
    sidebar->setFixedWidth(rules::kSidebarWidth);
    auto* sidebar_column = new QVBoxLayout(sidebar);
    sidebar_column->setContentsMargins(0, 0, 0, 0);
    sidebar_column->setSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    struct CreateButton {
        const char* object_name;
        char16_t glyph;
        const char* tooltip;
        std::optional<Message> message;
    };
    const CreateButton create_buttons[] = {
        {"create_folder", rules::kFolderPlusGlyph, "Create folder", std::nullopt},
        {"create_alias", rules::kAtGlyph, "Create alias", AddAlias{}},
        {"create_trigger", rules::kLightningGlyph, "Create trigger", AddTrigger{}},
        {"create_hotkey", rules::kDpadGlyph, "Create hotkey", AddHotkey{}},
    };
    for (const auto& spec : create_buttons) {
        auto* button = new QPushButton(QString(QChar(spec.glyph)), sidebar);
        button->setObjectName(spec.object_name);
        button->setFont(font_of(kIconFontFamily, 24));
        theme::apply_style(*button, theme::NamedStyle::SecondaryButton, theme_);
        new BelowTooltip(*button, QString::fromUtf8(spec.tooltip), theme_);
        if (spec.message) {
            connect(button, &QPushButton::clicked, this, [this, message = *spec.message] { send_(message); });
        } else {
            // Folders exist only as the packages of their scripts, so there is nothing to create one from.
            button->setEnabled(false);
        }
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    sidebar_column->addLayout(buttons);

    auto* scroll = new QScrollArea(sidebar);
    scroll->setObjectName("tree_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tree_host = new QWidget();
    tree_host->setObjectName("tree");
    // The tree stands on the window's background.
    scroll->viewport()->setAutoFillBackground(false);
    tree_host->setAutoFillBackground(false);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget#tree { background: transparent; }");
    auto* host_column = new QVBoxLayout(tree_host);
    host_column->setContentsMargins(5, 5, 5, 5);
    host_column->setSpacing(0);
    tree_column_ = new QWidget(tree_host);
    tree_layout_ = new QVBoxLayout(tree_column_);
    tree_layout_->setContentsMargins(0, 0, 0, 0);
    tree_layout_->setSpacing(5);
    host_column->addWidget(tree_column_);
    host_column->addStretch(1);
    scroll->setWidget(tree_host);
    sidebar_column->addWidget(scroll, 1);
    row->addWidget(sidebar);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    notice_ = new QLabel(this);
    notice_->setObjectName("unreadable_notice");
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QString::fromStdString("QLabel { color: " + theme::css(theme_.danger) + "; }"));
    notice_->hide();
    right->addWidget(notice_);
    pane_ = new QStackedWidget(this);
    pane_->setObjectName("right_pane");
    welcome_ = new QLabel("Welcome Pane", pane_);
    welcome_->setObjectName("welcome_pane");
    welcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    error_pane_ = new QWidget(pane_);
    error_pane_->setObjectName("error_pane");
    auto* error_host = new QVBoxLayout(error_pane_);
    error_host->setContentsMargins(0, 0, 0, 0);
    error_layout_ = new QVBoxLayout();
    error_host->addLayout(error_layout_);
    error_host->addStretch(1);
    editor_ = new EditorPaneView(
        theme_, [this](Message m) { send_(std::move(m)); }, pane_);
    pane_->addWidget(welcome_);
    pane_->addWidget(error_pane_);
    pane_->addWidget(editor_);
    right->addWidget(pane_, 1);
    row->addLayout(right, 1);
}

void ScriptEditorWindowView::sync(const ScriptEditorWindow& state) {
    sync_tree(state);
    sync_notice(state.unreadable);
    std::visit(base::Overloaded{
                   [&](const Welcome&) { pane_->setCurrentWidget(welcome_); },
                   [&](const ErrorPane& errors) {
                       sync_errors(errors.errors);
                       pane_->setCurrentWidget(error_pane_);
                   },
                   [&](const Editing& editing) {
                       editor_->sync(state, editing);
                       pane_->setCurrentWidget(editor_);
                   },
               },
               state.state);
}

void ScriptEditorWindowView::sync_tree(const ScriptEditorWindow& state) {
    if (shown_tree_ == state.tree && shown_selected_ == state.selected) return;
    shown_tree_ = state.tree;
    shown_selected_ = state.selected;
    clear_layout(*tree_layout_);
    add_rows(state.tree, 0, state.selected);
}

void ScriptEditorWindowView::add_rows(const ScriptTree& tree, int depth,
                                      const std::optional<Selected>& selected) {
    for (const auto& [name, pane] : tree) {
        auto* button = new QPushButton(tree_column_);
        button->setObjectName("tree_row");
        button->setProperty("entry_name", QString::fromStdString(name));
        button->setProperty("depth", depth);
        const bool chosen = rules::is_selected(selected, name, pane);
        button->setProperty("selected", chosen);
        theme::apply_style(
            *button, chosen ? theme::NamedStyle::TreeItemSelected : theme::NamedStyle::TreeItem, theme_);
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(depth * rules::kIndentPerDepth, 0, 0, 0);
        content->setSpacing(8);
        content->addWidget(icon_label(rules::kind_glyph(kind_of(pane)), 16), 0, Qt::AlignVCenter);
        auto* text = new QLabel(QString::fromStdString(name));
        text->setObjectName("entry_name");
        text->setTextFormat(Qt::PlainText);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(text, 1, Qt::AlignVCenter);
        button->setMinimumHeight(text->sizeHint().height() + 8);
        connect(button, &QPushButton::clicked, this, [this, name = name, pane = pane] {
            send_(ScriptSelected{package_of(pane), name, pane});
        });
        tree_layout_->addWidget(button);
        if (const auto* folder = std::get_if<ScriptFolder>(&pane))
            add_rows(folder->children, depth + 1, selected);
    }
}

void ScriptEditorWindowView::sync_notice(const std::vector<UnreadableFile>& unreadable) {
    if (unreadable == shown_unreadable_) return;
    shown_unreadable_ = unreadable;
    QStringList lines;
    for (const UnreadableFile& file : unreadable) lines << QString::fromStdString(unreadable_notice(file));
    notice_->setText(lines.join('\n'));
    notice_->setVisible(!unreadable.empty());
}

void ScriptEditorWindowView::sync_errors(const SharedErrors& errors) {
    if (errors == shown_errors_) return;
    shown_errors_ = errors;
    clear_layout(*error_layout_);
    if (!errors) return;
    for (const auto& error : *errors) {
        auto* line = new QLabel(QString::fromStdString(error), error_pane_);
        line->setObjectName("error_line");
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        error_layout_->addWidget(line);
    }
}

}  // namespace quorle::ui
