#pragma once
// Unicode character properties as Unicode defines them (ICU), not as the GUI toolkit approximates them.

#include <string>
#include <string_view>

namespace quorle::base {

// Alphabetic, or of a numeric general category (Nd, Nl, No).
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;
// The White_Space property.
[[nodiscard]] bool is_whitespace(char32_t c) noexcept;
// Full lower-casing of UTF-8 text (one character may become several).
[[nodiscard]] std::string to_lower_full(std::string_view text);

}  // namespace quorle::base
