#pragma once
// A server's hotkeys: hotkeys.json in its hotkeys folder, read and written whole as a map from name to
// record.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/src/models/automation_file.hpp"
#include "core/src/models/hotkey_definition.hpp"

namespace quorle::core {

using HotkeyMap = NamedRecords<HotkeyDefinition>;

// An empty map when the file or its folders do not exist; nothing is created.
[[nodiscard]] base::Result<HotkeyMap> load_hotkeys(std::string_view server);
// Replaces the file whole; the hotkeys folder must exist and is not created.
[[nodiscard]] base::Result<void> save_hotkeys(std::string_view server, const HotkeyMap& hotkeys);

// The text of a hotkeys.json, and the document written for a map.
[[nodiscard]] base::Result<HotkeyMap> parse_hotkeys(std::string_view text);
[[nodiscard]] nlohmann::ordered_json hotkeys_json(const HotkeyMap& hotkeys);

}  // namespace quorle::core
