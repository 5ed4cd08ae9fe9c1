#pragma once
// The automations tree as the sidebar lists it: one row per entry, each folder's children after it, one
// level deeper. Decided without widgets, so that a click changes two flags instead of rebuilding rows.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/src/windows/script_editor_window/script_editor_window_state.hpp"

namespace quorle::ui::script_editor_view {

struct TreeRow {
    std::string name;
    ScriptKind kind = ScriptKind::Alias;
    int depth = 0;
    // The folder holding the entry as a package path; none at the top level.
    std::optional<std::string> container;
    // The entry's own package (none for a folder), which a click reports and the highlight compares.
    std::optional<std::string> package;
    bool selected = false;
    friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// Every entry in key order, folders always open.
[[nodiscard]] std::vector<TreeRow> tree_rows(const ScriptTree& tree,
                                             const std::optional<script_editor_window::Selected>& selected);

// Sets each row's flag for `selected` and returns the indexes of the rows whose flag changed.
std::vector<std::size_t> mark_selected(std::vector<TreeRow>& rows,
                                       const std::optional<script_editor_window::Selected>& selected);

// The entry a row shows, looked up in the tree it was made from; null when the tree no longer holds it.
[[nodiscard]] const ScriptPane* pane_of_row(ScriptTree& tree, const TreeRow& row);

}  // namespace quorle::ui::script_editor_view
