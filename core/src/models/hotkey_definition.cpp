/*
 * Converts a hotkey record between JSON and HotkeyDefinition. Reading looks each field up by its
 * position in kFields, applies the default for an absent one and stops at the first error. Writing
 * puts the members out in that same order, so a written record can be read back.
 */
#include "core/src/models/hotkey_definition.hpp"

#include "base/json_record.hpp"
#include "core/src/models/record_fields.hpp"

namespace quorle::core {

using record_fields::field_or;
using record_fields::optional_field;

namespace {

// The order is part of the format: the positions are the indexes passed to get() below, and a
// record given as an array is matched by them. Insert a name in the middle and each later index
// must move with it.
constexpr std::string_view kFields[] = {"key", "modifiers", "script", "package", "language", "enabled"};

}  // namespace

base::Result<HotkeyDefinition> hotkey_definition_from_json(const base::JsonValue& value) {
    auto fields = base::RecordFields::read(value, kFields);
    if (!fields) return std::unexpected(std::move(fields.error()));
    // "key" is the one required field. With this check done, the empty fallback in the next call
    // is never used.
    if (fields->get(0) == nullptr) return std::unexpected(fields->missing(0));
    auto key = field_or<std::string>(fields->get(0), kFields[0], {}, base::read_string);
    if (!key) return std::unexpected(std::move(key.error()));
    auto modifiers =
        field_or<std::vector<std::string>>(fields->get(1), kFields[1], {}, base::read_string_list);
    if (!modifiers) return std::unexpected(std::move(modifiers.error()));
    // The pointer goes to the reader even when null, so an absent script and a null one both end
    // as no script.
    auto script =
        optional_field<std::optional<std::string>>(fields->get(2), kFields[2], base::read_optional_string);
    if (!script) return std::unexpected(std::move(script.error()));
    auto package =
        optional_field<std::optional<std::string>>(fields->get(3), kFields[3], base::read_optional_string);
    if (!package) return std::unexpected(std::move(package.error()));
    // A record without "language" is plain text, and one without "enabled" is on, matching the
    // defaults in the struct.
    auto language = field_or<ScriptLanguage>(fields->get(4), kFields[4], ScriptLanguage::Plaintext,
                                             script_language_from_json);
    if (!language) return std::unexpected(std::move(language.error()));
    auto enabled = field_or<bool>(fields->get(5), kFields[5], true, base::read_bool);
    if (!enabled) return std::unexpected(std::move(enabled.error()));
    // The values are matched to members by position, so this list has to follow the declaration
    // order of HotkeyDefinition.
    return HotkeyDefinition{
        std::move(*key), std::move(*modifiers), std::move(*script), std::move(*package), *language, *enabled};
}

nlohmann::ordered_json hotkey_definition_to_json(const HotkeyDefinition& hotkey) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["key"] = hotkey.key;
    // Set before the loop so that a hotkey without modifiers is written with [] instead of lacking
    // the member.
    out["modifiers"] = nlohmann::ordered_json::array();
    for (const std::string& modifier : hotkey.modifiers) out["modifiers"].push_back(modifier);
    // An absent script leaves the member out, while an absent package is written as null; reading
    // takes both forms as none.
    if (hotkey.script) out["script"] = *hotkey.script;
    out["package"] =
        hotkey.package ? nlohmann::ordered_json(*hotkey.package) : nlohmann::ordered_json(nullptr);
    out["language"] = script_language_to_json(hotkey.language);
    out["enabled"] = hotkey.enabled;
    return out;
}

}  // namespace quorle::core
