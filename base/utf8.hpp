#pragma once
// UTF-8 helpers shared by every layer that handles outside text: validation, lossy decoding with U+FFFD,
// encoding, and character boundaries.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorle::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at `pos` and advances `pos` past it. An invalid sequence yields U+FFFD and advances by
// its maximal valid prefix (at least one byte), as the Unicode standard recommends.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// The text with every invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

// The largest character boundary not after `pos` (clamped to the text's length).
[[nodiscard]] std::size_t floor_char_boundary(std::string_view text, std::size_t pos) noexcept;

}  // namespace quorle::base
