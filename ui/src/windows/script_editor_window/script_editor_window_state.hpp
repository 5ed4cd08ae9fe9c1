#pragma once
// The automations window of one server: its tree of aliases, triggers and hotkeys, what the right-hand pane
// shows, and the messages that edit, save and delete entries. Used on the GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/src/helpers/hotkeys/hotkey_key.hpp"
#include "ui/src/helpers/task.hpp"
#include "ui/src/windows/script_editor_window/script_tree.hpp"

namespace quorle::ui {

inline constexpr std::string_view kScriptEditorWindowLogTarget = "quorle_ui::windows::script_editor_window";

using SharedErrors = std::shared_ptr<const std::vector<std::string>>;

// An automation file whose read failed when the window loaded. Saves leave it as it is: writing the tree
// would replace everything it holds with nothing.
struct UnreadableFile {
    ScriptKind kind = ScriptKind::Alias;
    std::string file;
    // The read error with its causes.
    std::string reason;
    friend bool operator==(const UnreadableFile&, const UnreadableFile&) = default;
};

// "triggers.json could not be read and is left as it is until it reads again: " and the reason.
[[nodiscard]] std::string unreadable_notice(const UnreadableFile& file);

namespace script_editor_window {

enum class EditMode { Create, Edit };

struct Welcome {
    friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct ErrorPane {
    SharedErrors errors;
};
struct Editing {
    // The name under which the entry stands in the tree; none while it is being created.
    std::optional<std::string> stored_name;
    // The name typed into the Name field; none until the user types.
    std::optional<std::string> name;
    std::optional<std::string> error;
    ScriptPane pane;
    EditMode mode = EditMode::Create;
};
using EditorState = std::variant<Welcome, ErrorPane, Editing>;

// The tree entry the user clicked last, with its package; only highlights it.
struct Selected {
    std::string name;
    std::optional<std::string> folder;
    friend bool operator==(const Selected&, const Selected&) = default;
};

// The script body being edited. The editor widget holds the live text and mirrors each edit here; the
// generation changes only when the update replaces the text, which is when the widget must take it over.
struct ScriptText {
    std::string text;
    std::uint64_t generation = 0;

    void replace(std::string replacement) {
        text = std::move(replacement);
        ++generation;
    }
};

struct AddFolder {};
struct AddAlias {};
struct AddTrigger {};
struct AddHotkey {};
struct ReloadScripts {};
struct ScriptsLoaded {
    ScriptTree tree;
    SharedErrors errors;
    // The loaded entries the tree could not show, written back by every save.
    std::vector<UnplacedScript> unplaced;
    std::vector<UnreadableFile> unreadable;
};
struct ShowErrorPane {
    SharedErrors errors;
};
struct ScriptSelected {
    std::optional<std::string> folder;
    std::string name;
    ScriptPane pane;
};
struct SetScriptName {
    std::string text;
};
struct SetScriptLanguage {
    core::ScriptLanguage language = core::ScriptLanguage::Plaintext;
};
struct DiscardScriptChanges {};
struct DeleteScript {};
struct SaveScript {};
struct SetAliasPattern {
    std::string text;
};
struct MarkHotkeyState {
    std::vector<hotkeys::HotkeyKey> keys;
};
struct AddTriggerPattern {};
struct RemoveTriggerPattern {
    std::size_t index = 0;
};
struct SetTriggerPatternAt {
    std::size_t index = 0;
    std::string text;
};
struct AddTriggerAntiPattern {};
struct RemoveTriggerAntiPattern {
    std::size_t index = 0;
};
struct SetTriggerAntiPatternAt {
    std::size_t index = 0;
    std::string text;
};
struct AddTriggerRawPattern {};
struct RemoveTriggerRawPattern {
    std::size_t index = 0;
};
struct SetTriggerRawPatternAt {
    std::size_t index = 0;
    std::string text;
};
// The user edited the script: the editor's whole text after the edit.
struct ScriptEditorAction {
    std::string text;
};

using Message =
    std::variant<AddFolder, AddAlias, AddTrigger, AddHotkey, ReloadScripts, ScriptsLoaded, ShowErrorPane,
                 ScriptSelected, SetScriptName, SetScriptLanguage, DiscardScriptChanges, DeleteScript,
                 SaveScript, SetAliasPattern, MarkHotkeyState, AddTriggerPattern, RemoveTriggerPattern,
                 SetTriggerPatternAt, AddTriggerAntiPattern, RemoveTriggerAntiPattern,
                 SetTriggerAntiPatternAt, AddTriggerRawPattern, RemoveTriggerRawPattern,
                 SetTriggerRawPatternAt, ScriptEditorAction>;

struct UpdateResult {
    Task<Message> task;
    // The server whose automations were written (saved or deleted), so that its sessions reload them.
    std::optional<std::string> saved_server;
};

}  // namespace script_editor_window

struct ScriptEditorWindow {
    std::string server_name;
    std::vector<hotkeys::HotkeyKey> recorded_keys;
    script_editor_window::EditorState state;
    ScriptTree tree;
    std::optional<script_editor_window::Selected> selected;
    script_editor_window::ScriptText script_text;
    // Loaded entries that the tree cannot show; every save writes them back beside the tree's.
    std::vector<UnplacedScript> unplaced;
    // Files that failed to read; no save writes them.
    std::vector<UnreadableFile> unreadable;

    [[nodiscard]] static ScriptEditorWindow create(std::string server_name);
    [[nodiscard]] script_editor_window::UpdateResult update(script_editor_window::Message message);
    // Writes the automation files of the server from the tree and the unplaced entries, aliases first, all
    // but those that failed to read; the first failure stops the rest.
    [[nodiscard]] base::Result<void> save() const;
    // The file of `kind` when its read failed, else null.
    [[nodiscard]] const UnreadableFile* unreadable_file(ScriptKind kind) const;

  private:
    [[nodiscard]] bool writable(ScriptKind kind) const;
    [[nodiscard]] script_editor_window::UpdateResult save_script();
    [[nodiscard]] script_editor_window::UpdateResult delete_script();
};

struct LoadedScripts {
    ScriptTree tree;
    std::vector<std::string> errors;
    std::vector<UnplacedScript> unplaced;
    std::vector<UnreadableFile> unreadable;
};

// Reads the server's aliases, hotkeys and triggers and places them into folders by their packages; a failed
// read adds its error text and counts as empty.
[[nodiscard]] LoadedScripts load_script_tree(const std::string& server_name);

// The chord of a stored hotkey as the recorder shows it: its modifiers, then its key.
[[nodiscard]] std::vector<hotkeys::HotkeyKey> hotkey_definition_keys(
    const core::HotkeyDefinition& definition);

// Not empty is checked apart; every character a Unicode letter or digit.
[[nodiscard]] bool is_alphanumeric_name(std::string_view name);

}  // namespace quorle::ui
