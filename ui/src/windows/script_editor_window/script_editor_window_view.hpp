#pragma once
// The automations window's widgets: a sidebar with the create buttons above the tree of the server's
// automations, and the right-hand pane with the welcome text, the error list or the editor of one entry.

#include <QWidget>
#include <functional>
#include <optional>

#include "theme/theme.hpp"
#include "ui/src/windows/script_editor_window/script_editor_window_state.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quorle::ui {

class EditorPaneView;
class ScriptTreeList;

class ScriptEditorWindowView final : public QWidget {
  public:
    using Send = std::function<void(script_editor_window::Message)>;

    ScriptEditorWindowView(theme::Theme theme, Send send, QWidget* parent = nullptr);
    void sync(const ScriptEditorWindow& state);

  private:
    void sync_tree(const ScriptEditorWindow& state);
    void row_clicked(std::size_t row);
    void sync_errors(const SharedErrors& errors);
    void sync_notice(const std::vector<UnreadableFile>& unreadable);

    theme::Theme theme_;
    Send send_;
    ScriptTreeList* tree_;
    QStackedWidget* pane_;
    QLabel* notice_;
    QLabel* welcome_;
    QWidget* error_pane_;
    QVBoxLayout* error_layout_;
    EditorPaneView* editor_;
    // What the tree rows and error lines were built from.
    ScriptTree shown_tree_;
    std::optional<script_editor_window::Selected> shown_selected_;
    SharedErrors shown_errors_;
    std::vector<UnreadableFile> shown_unreadable_;
};

}  // namespace quorle::ui
