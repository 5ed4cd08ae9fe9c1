#pragma once
// One alias of a server: a pattern matched against sent commands and what it runs. Its name is the key under
// which it is stored, not part of the record.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "core/src/models/script_language.hpp"

namespace quorle::core {

struct AliasDefinition {
    std::string pattern;
    std::optional<std::string> script;
    std::optional<std::string> package;
    bool enabled = true;
    ScriptLanguage language = ScriptLanguage::Plaintext;

    friend bool operator==(const AliasDefinition&, const AliasDefinition&) = default;
};

// An object (any member order, unknown members skipped) or an array of the field values in field order.
[[nodiscard]] base::Result<AliasDefinition> alias_definition_from_json(const base::JsonValue& value);

// Members "pattern", "script" (only when present), "package", "enabled", "language".
[[nodiscard]] nlohmann::ordered_json alias_definition_to_json(const AliasDefinition& alias);

}  // namespace quorle::core
