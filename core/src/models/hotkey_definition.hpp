#pragma once
// One hotkey of a server: a key chord, by the names of its key and modifier keys, and what it runs. Its name
// is the key under which it is stored, not part of the record.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "core/src/models/script_language.hpp"

namespace quorle::core {

struct HotkeyDefinition {
    std::string key;
    std::vector<std::string> modifiers;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLanguage language = ScriptLanguage::Plaintext;
    bool enabled = true;

    friend bool operator==(const HotkeyDefinition&, const HotkeyDefinition&) = default;
};

// An object (any member order, unknown members skipped) or an array of the field values in field order.
[[nodiscard]] base::Result<HotkeyDefinition> hotkey_definition_from_json(const base::JsonValue& value);

// Members "key", "modifiers", "script" (only when present), "package", "language", "enabled".
[[nodiscard]] nlohmann::ordered_json hotkey_definition_to_json(const HotkeyDefinition& hotkey);

}  // namespace quorle::core
