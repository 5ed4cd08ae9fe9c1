#pragma once
// A 128-bit UUID value: parsing of the standard text forms, the hyphenated lower-case text form, and random
// version-4 generation (the stack has no UUID library).

#include <fmt/format.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.hpp"

namespace quorle::map {

class Uuid {
  public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero).
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // 32 hexadecimal digits, the 36-character hyphenated form, that form in braces, or it behind "urn:uuid:";
    // digits in either letter case. The error reads "UUID parsing failed: " and the reason.
    [[nodiscard]] static base::Result<Uuid> parse(std::string_view text);

    // Random (version 4, RFC 4122 variant) from the operating system's random source.
    [[nodiscard]] static Uuid new_v4();
    // Random (version 4) from the given generator; for callers that make many ids at once.
    template <std::uniform_random_bit_generator G>
    [[nodiscard]] static Uuid new_v4(G& generator) {
        std::uniform_int_distribution<std::uint64_t> bits;
        return v4_from_bits(bits(generator), bits(generator));
    }

    // The first and the last eight bytes, each read in big-endian order.
    [[nodiscard]] static constexpr Uuid from_u64_pair(std::uint64_t high, std::uint64_t low) noexcept {
        Bytes b{};
        for (std::size_t i = 0; i < 8; ++i) {
            b[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
            b[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
        }
        return Uuid(b);
    }
    [[nodiscard]] constexpr std::pair<std::uint64_t, std::uint64_t> to_u64_pair() const noexcept {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            high = (high << 8) | bytes_[i];
            low = (low << 8) | bytes_[8 + i];
        }
        return {high, low};
    }

    [[nodiscard]] constexpr const Bytes& bytes() const noexcept { return bytes_; }
    [[nodiscard]] constexpr bool is_nil() const noexcept { return *this == Uuid(); }

    // 36 characters, lower-case hexadecimal in the groups 8-4-4-4-12.
    [[nodiscard]] std::string to_string() const;
    [[nodiscard]] std::size_t hash() const noexcept;

    friend constexpr bool operator==(const Uuid& a, const Uuid& b) noexcept {
        if (std::is_constant_evaluated()) return a.bytes_ == b.bytes_;
        // Two word compares instead of a call to memcmp: ids are compared on every exit of every change.
        std::uint64_t a_words[2];
        std::uint64_t b_words[2];
        std::memcpy(a_words, a.bytes_.data(), 16);
        std::memcpy(b_words, b.bytes_.data(), 16);
        return a_words[0] == b_words[0] && a_words[1] == b_words[1];
    }
    friend constexpr std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) noexcept {
        return a.to_u64_pair() <=> b.to_u64_pair();
    }

  private:
    [[nodiscard]] static Uuid v4_from_bits(std::uint64_t high, std::uint64_t low) noexcept;

    Bytes bytes_{};
};

}  // namespace quorle::map

template <>
struct std::hash<quorle::map::Uuid> {
    std::size_t operator()(const quorle::map::Uuid& uuid) const noexcept { return uuid.hash(); }
};

template <>
struct fmt::formatter<quorle::map::Uuid> : fmt::formatter<std::string_view> {
    auto format(const quorle::map::Uuid& uuid, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(uuid.to_string(), ctx);
    }
};
