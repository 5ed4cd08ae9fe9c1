/*
 * Converts a script language between its enum value, its name and its JSON form, with one name
 * table behind both directions.
 */
#include "core/src/models/script_language.hpp"

#include "base/json_record.hpp"

namespace quorle::core {
namespace {

// Indexed by the enum's numeric value, so the order must match ScriptLanguage; JS is 1 in both.
constexpr std::string_view kNames[] = {"Plaintext", "JS", "TS"};

}  // namespace

std::string_view script_language_name(ScriptLanguage language) noexcept {
    return kNames[static_cast<std::size_t>(language)];
}

base::Result<ScriptLanguage> script_language_from_json(const base::JsonValue& value) {
    auto index = base::read_enum(value, kNames);
    if (!index) {
        // The shared reader's unknown-name error repeats the name, and errors never carry file text.
        const bool unknown_name = value.is_string() || (value.is_object() && value.members.size() == 1 &&
                                                        value.members[0].second.is_null());
        // This text spells the names out by hand, so it must change along with kNames.
        if (unknown_name) return base::fail("unknown variant, expected one of `Plaintext`, `JS`, `TS`");
        return std::unexpected(std::move(index.error()));
    }
    return static_cast<ScriptLanguage>(*index);
}

nlohmann::ordered_json script_language_to_json(ScriptLanguage language) {
    return std::string(script_language_name(language));
}

}  // namespace quorle::core
