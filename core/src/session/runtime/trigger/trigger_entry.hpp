#pragma once
// One alias or trigger of a session as the alias and trigger manager holds it, what a firing does, and the
// index that leads from a pattern of a combined set back to its entry.

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/session/runtime/trigger/pattern.hpp"
#include "core/src/session/shared_text.hpp"

namespace quorle::core {

struct TriggerAction {
    // Plain text: expanded with the captures and sent as commands.
    struct Commands {
        SharedText text;
    };
    // The index under which the script engine keeps the compiled script.
    struct Script {
        std::size_t index = 0;
    };
    // The index of a script callback in the session's callback list.
    struct JavascriptFunction {
        std::size_t index = 0;
    };

    std::variant<Commands, Script, JavascriptFunction> value;

    template <class A>
    requires std::is_constructible_v<decltype(value), A&&> TriggerAction(
        A&& action)  // NOLINT(google-explicit-constructor): an action is any of its kinds
        : value(std::forward<A>(action)) {}
};

// Aliases leave the raw patterns and anti-patterns empty and `prompt` false.
struct TriggerEntry {
    std::string name;
    std::vector<SharedPattern> patterns;
    std::vector<SharedPattern> raw_patterns;
    PatternSet anti_patterns;
    TriggerAction action;
    bool prompt = false;
    bool enabled = true;
};

// A combined set with, for set pattern k, the position of its entry in the whole list (`entries[k]`) and the
// pattern's index within that entry's own list (`positions[k]`). An entry's patterns are contiguous.
struct PatternSetIndex {
    PatternSet set;
    std::vector<std::size_t> entries;
    std::vector<std::size_t> positions;
};

}  // namespace quorle::core
