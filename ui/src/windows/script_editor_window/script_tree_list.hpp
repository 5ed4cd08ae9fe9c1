#pragma once
// The sidebar's tree of automations: one list row per entry, drawn from plain rows by a delegate, so that
// tens of thousands of entries cost no widget each and a click repaints only the rows whose highlight moved.

#include <QListView>
#include <cstddef>
#include <functional>
#include <vector>

#include "theme/theme.hpp"
#include "ui/src/windows/script_editor_window/script_tree_rows.hpp"

namespace quorle::ui {

class ScriptTreeModel;

class ScriptTreeList final : public QListView {
  public:
    // Item data roles beside Qt::DisplayRole (the entry's name).
    enum Role { DepthRole = Qt::UserRole + 1, SelectedRole, KindRole };

    ScriptTreeList(theme::Theme theme, std::function<void(std::size_t row)> clicked,
                   QWidget* parent = nullptr);

    void set_rows(std::vector<script_editor_view::TreeRow> rows);
    void set_selected(const std::optional<script_editor_window::Selected>& selected);
    [[nodiscard]] const std::vector<script_editor_view::TreeRow>& rows() const;

  private:
    ScriptTreeModel* model_;
};

}  // namespace quorle::ui
