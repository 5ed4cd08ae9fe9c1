#pragma once
// The language of an alias, hotkey or trigger script, with its JSON form.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace quorle::core {

enum class ScriptLanguage : std::uint8_t { Plaintext, JS, TS };

// "Plaintext", "JS" or "TS".
[[nodiscard]] std::string_view script_language_name(ScriptLanguage language) noexcept;

// A string naming one of the three exactly, or an object whose single member is one of them with null as
// value.
[[nodiscard]] base::Result<ScriptLanguage> script_language_from_json(const base::JsonValue& value);

[[nodiscard]] nlohmann::ordered_json script_language_to_json(ScriptLanguage language);

}  // namespace quorle::core
