#include <fmt/format.h>

#include <utility>

#include "ui/src/windows/script_editor_window/script_editor_window_state.hpp"

namespace quorle::ui {

namespace {

// The entry goes where its package says; whatever it cannot go to or pushes out is kept aside.
void place(LoadedScripts& loaded, const std::string& name, ScriptPane pane) {
    auto folder = folder_for_package(loaded.tree, package_of(pane));
    if (!folder) {
        loaded.errors.push_back(folder.error().message());
        loaded.unplaced.push_back({name, std::move(pane)});
        return;
    }
    ScriptTree& map = **folder;
    if (const auto it = map.find(name); it != map.end()) {
        if (const auto* displaced = std::get_if<ScriptFolder>(&it->second)) {
            for (auto& script : scripts_in(displaced->children)) loaded.unplaced.push_back(std::move(script));
        } else {
            loaded.unplaced.push_back({name, std::move(it->second)});
        }
        it->second = std::move(pane);
        return;
    }
    map.emplace(name, std::move(pane));
}

std::string with_causes(const base::Error& error) {
    std::string text = error.message();
    for (const base::Error* cause = error.cause(); cause != nullptr; cause = cause->cause()) {
        text += ": " + cause->message();
    }
    return text;
}

// A failed read reports its error and counts as empty, and its file is marked so that no save writes it.
template <class Map>
Map read_or_report(LoadedScripts& loaded, ScriptKind kind, std::string_view file, base::Result<Map> records) {
    if (records) return std::move(*records);
    loaded.errors.push_back(records.error().message());
    loaded.unreadable.push_back({kind, std::string(file), with_causes(records.error())});
    return {};
}

template <class Map>
void place_all(LoadedScripts& loaded, Map records) {
    for (auto& [name, definition] : records) place(loaded, name, ScriptPane(std::move(definition)));
}

}  // namespace

std::string unreadable_notice(const UnreadableFile& file) {
    return fmt::format("{} could not be read and is left as it is until it reads again: {}", file.file,
                       file.reason);
}

LoadedScripts load_script_tree(const std::string& server_name) {
    LoadedScripts loaded;
    // Every read is reported before any placement failure.
    auto aliases = read_or_report(loaded, ScriptKind::Alias, "aliases.json", core::load_aliases(server_name));
    auto hotkeys =
        read_or_report(loaded, ScriptKind::Hotkey, "hotkeys.json", core::load_hotkeys(server_name));
    auto triggers =
        read_or_report(loaded, ScriptKind::Trigger, "triggers.json", core::load_triggers(server_name));
    place_all(loaded, std::move(aliases));
    place_all(loaded, std::move(hotkeys));
    place_all(loaded, std::move(triggers));
    return loaded;
}

}  // namespace quorle::ui
