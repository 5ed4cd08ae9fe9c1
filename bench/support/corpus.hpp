#pragma once
// A reproducible stand-in for game server output, for the benchmarks of everything that handles received
// text: CRLF-ended lines of 40 to 120 characters, a third plain, a third with 16-colour SGR, a sixth with
// 256-colour and a sixth with 24-bit colour, some accented, CJK and emoji words, and a prompt without line
// feed every 20 lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorle::bench {

inline constexpr std::size_t kCorpusBytes = 50u << 20;
inline constexpr std::size_t kReadSize = 65'536;

// At least `target_bytes` of output (it stops after the line that reaches it); the same seed gives the same
// text.
[[nodiscard]] std::string make_game_output(std::size_t target_bytes = kCorpusBytes, std::uint32_t seed = 1);

// Output for the trigger-heavy mode, made to be matched by `heavy_trigger_pattern` (trigger_set.hpp): of
// every ten CRLF-ended lines one is a prompt (the tenth), four are combat lines, two are speech and three are
// room text that no heavy trigger matches; five lines in six carry 16-colour, 256-colour or 24-bit SGR.
[[nodiscard]] std::string make_heavy_output(std::size_t target_bytes = kCorpusBytes, std::uint32_t seed = 1);

// The text cut into reads of `read_size` bytes, as the socket would deliver it.
[[nodiscard]] std::vector<std::string_view> split_reads(std::string_view text,
                                                        std::size_t read_size = kReadSize);

}  // namespace quorle::bench
