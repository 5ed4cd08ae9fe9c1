#pragma once
// One item of a CSI sequence's parameters as the escape-sequence parser delivers them: a number, or one `;`
// or
// `:` separator. An empty parameter yields no number, so `38;;5` is 38, `;`, `;`, 5.

#include <cstdint>

namespace quorle::core {

struct CsiParam {
    std::int64_t number = 0;
    // 0 for a number, else the separator character.
    char separator = 0;

    [[nodiscard]] static constexpr CsiParam of_number(std::int64_t n) noexcept { return {n, 0}; }
    [[nodiscard]] static constexpr CsiParam of_separator(char c) noexcept { return {0, c}; }
    [[nodiscard]] constexpr bool is_number() const noexcept { return separator == 0; }

    friend constexpr bool operator==(const CsiParam&, const CsiParam&) = default;
};

}  // namespace quorle::core
