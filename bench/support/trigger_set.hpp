#pragma once
// The benchmarks' set of game-output triggers: ten shapes of pattern (anchored combat lines, tells, word
// matches, channels, movement, loot, room lines, case-insensitive and prompt patterns), each around a keyword
// of its own, so that a thousand triggers are a thousand different patterns.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorle::bench {

// Pronounceable names, all distinct.
[[nodiscard]] std::string name_for(std::size_t n);

// The keyword of trigger `trigger`'s pattern.
[[nodiscard]] std::string trigger_keyword(std::size_t trigger);

[[nodiscard]] std::string trigger_pattern(std::size_t trigger);

// Every tenth trigger sends this text as a command; the others run a script.
[[nodiscard]] bool trigger_sends_text(std::size_t trigger);
inline constexpr std::string_view kTriggerText = "say ouch";

// The trigger-heavy set: three triggers that match most lines of `make_heavy_output` (corpus.hpp), each
// running a small script (the prompt, combat lines, speech), then the first 97 triggers of the set above.
inline constexpr std::size_t kHeavyTriggers = 100;
inline constexpr std::size_t kHeavyMatchingTriggers = 3;
struct HeavyTrigger {
    std::string pattern;
    // JavaScript; nothing when the trigger is one of the set above and keeps its own action.
    std::optional<std::string> script;
};
[[nodiscard]] HeavyTrigger heavy_trigger(std::size_t trigger);

}  // namespace quorle::bench
