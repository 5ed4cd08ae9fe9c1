#pragma once
// One trigger of a server: the patterns matched against received lines and what it runs. Its name is the key
// under which it is stored, not part of the record.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "core/src/models/script_language.hpp"

namespace quorle::core {

struct TriggerDefinition {
    std::optional<std::vector<std::string>> patterns;
    std::optional<std::vector<std::string>> raw_patterns;
    std::optional<std::vector<std::string>> anti_patterns;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLanguage language = ScriptLanguage::Plaintext;
    bool enabled = true;
    bool prompt = false;

    friend bool operator==(const TriggerDefinition&, const TriggerDefinition&) = default;
};

// The lenient form in which a trigger is read: each list may come as a single text, an array, or both.
struct TriggerHelper {
    std::optional<std::string> pattern;
    std::optional<std::vector<std::string>> patterns;
    std::optional<std::string> raw_pattern;
    std::optional<std::vector<std::string>> raw_patterns;
    std::optional<std::string> anti_pattern;
    std::optional<std::vector<std::string>> anti_patterns;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLanguage language = ScriptLanguage::Plaintext;
    bool enabled = true;
    bool prompt = false;

    friend bool operator==(const TriggerHelper&, const TriggerHelper&) = default;
};

// An object (any member order, unknown members skipped) or an array of the eleven values in member order.
[[nodiscard]] base::Result<TriggerHelper> trigger_helper_from_json(const base::JsonValue& value);

// Merges each singular member in front of its plural list; an empty result is no list. Cannot fail.
[[nodiscard]] TriggerDefinition trigger_definition_from_helper(TriggerHelper helper);

[[nodiscard]] base::Result<TriggerDefinition> trigger_definition_from_json(const base::JsonValue& value);

// Only the members that differ from their reading defaults; a one-entry list goes out as the singular member.
[[nodiscard]] nlohmann::ordered_json trigger_definition_to_json(const TriggerDefinition& trigger);

}  // namespace quorle::core
