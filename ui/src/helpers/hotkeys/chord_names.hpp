#pragma once
// The texts of a hotkey chord in hotkeys.json: how a recorded chord is written into a definition's `key` and
// `modifiers`, and how a definition is read back for matching key presses. These texts are a file format:
// every reader and writer of the file keeps to them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/src/models/hotkey_definition.hpp"
#include "ui/src/helpers/hotkeys/hotkey_key.hpp"

namespace quorle::ui::hotkeys {

// "ALT", "CTRL", "SHIFT", "SUPER".
[[nodiscard]] std::string_view modifier_name(Modifier modifier) noexcept;

// The stored text of a key: "Code(KeyA)", "PhysicalUnidentified(Windows(30))", "ArrowUp", "Character(a)",
// "UNIDENTIFIED".
[[nodiscard]] std::string stored_form(const HotkeyKey& key);

// Replaces the definition's `key` and `modifiers` with the chord `keys`, in the order recorded: the modifier
// keys become modifier names (each time they occur), the first other key becomes `key` ("UNIDENTIFIED" when
// there is none) and later ones are dropped. Other fields stay as they are.
void apply_keys(core::HotkeyDefinition& definition, std::span<const HotkeyKey> keys);

// Reads a stored key text back; a text it cannot read is the unidentified logical key. Never fails.
[[nodiscard]] HotkeyKey parse_key(std::string_view text);

struct Chord {
    HotkeyKey key;
    HotkeyModifiers modifiers;
    friend bool operator==(const Chord&, const Chord&) = default;
};

// The key of `key` and the flags of the exact modifier names in `modifiers`; other names are ignored, so a
// definition is checked with `unknown_modifier` before it is bound.
[[nodiscard]] Chord parse_hotkey(const core::HotkeyDefinition& definition);

// The first name in `modifiers` that is none of the four exact names. Ignoring it would turn the hotkey
// into its bare key, which could then no longer be typed.
[[nodiscard]] std::optional<std::string> unknown_modifier(const core::HotkeyDefinition& definition);

}  // namespace quorle::ui::hotkeys
