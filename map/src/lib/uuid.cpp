/*
 * Converts UUIDs between text and bytes, makes random ones and hashes them. Uuid::parse recognises
 * the form by prefix or length and passes the digits to parse_digits, along with their offset so
 * that errors point into the caller's text. Input may use either letter case and several forms,
 * but to_string writes just one: lower case with hyphens.
 */
#include "map/src/lib/uuid.hpp"

#include <fmt/format.h>

namespace quorle::map {
namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";

// Zero is a valid digit, so callers must test for a negative result. 'b' and 'B' both give 11.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

base::Result<Uuid> parse_failure(std::string reason) { return base::fail("UUID parsing failed: " + reason); }

// `digits` holds only the 32 hexadecimal digits' text, possibly with hyphens at the standard places;
// `offset` is where it starts in the text the caller was given, for the position in the reason.
base::Result<Uuid> parse_digits(std::string_view text, std::size_t offset, bool hyphenated) {
    Uuid::Bytes bytes{};
    // Counts digits only, while i also passes over hyphens: at i = 9 the nibble is 8, the upper
    // half of byte 4.
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (c != '-') {
                // Positions count from 1 in the caller's text: the first character inside braces
                // has i = 0 and offset 1, hence position 2.
                return parse_failure(fmt::format("expected a hyphen at position {}", offset + i + 1));
            }
            continue;
        }
        const int value = hex_value(c);
        if (value < 0) {
            return parse_failure(fmt::format("invalid character at position {}: expected a hexadecimal digit",
                                             offset + i + 1));
        }
        // No bounds check here: the callers' length checks guarantee 32 digits, so the index ends
        // at 15.
        auto& byte = bytes[nibble / 2];
        // The upper half comes first: '4' stores 0x40, then 'f' makes it 0x4f.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return Uuid(bytes);
}

}  // namespace

base::Result<Uuid> Uuid::parse(std::string_view text) {
    // The match is case-sensitive; "URN:UUID:" falls through to the length check and fails there.
    if (text.starts_with(kUrnPrefix)) {
        const std::string_view rest = text.substr(kUrnPrefix.size());
        if (rest.size() != 36) {
            return parse_failure(fmt::format(
                "invalid length: expected 36 characters after \"urn:uuid:\", found {}", rest.size()));
        }
        return parse_digits(rest, kUrnPrefix.size(), true);
    }
    if (text.starts_with('{')) {
        // 38 is 36 plus the braces, so 32 bare digits in braces are refused.
        if (text.size() != 38 || !text.ends_with('}')) {
            return parse_failure("invalid braced form: expected 36 characters between \"{\" and \"}\"");
        }
        return parse_digits(text.substr(1, 36), 1, true);
    }
    switch (text.size()) {
        case 32:
            return parse_digits(text, 0, false);
        case 36:
            return parse_digits(text, 0, true);
        default:
            return parse_failure(
                fmt::format("invalid length: expected 32 or 36 characters, found {}", text.size()));
    }
}

Uuid Uuid::new_v4() {
    std::random_device source;
    return new_v4(source);
}

Uuid Uuid::v4_from_bits(std::uint64_t high, std::uint64_t low) noexcept {
    // Six bits in all are fixed here and below, leaving 122 from the input. A `high` ending in
    // 0xABCD ends in 0x4BCD; a `low` starting with 0xF starts with 0xB.
    high = (high & ~std::uint64_t{0xF000}) | 0x4000;                         // version 4
    low = (low & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);  // RFC 4122 variant
    return from_u64_pair(high, low);
}

std::string Uuid::to_string() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Splits the text 8-4-4-4-12; 32 digits and four hyphens fill the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes_[i] >> 4]);
        text.push_back(kDigits[bytes_[i] & 0xF]);
    }
    return text;
}

std::size_t Uuid::hash() const noexcept {
    // Test ids often differ in a few low bits only, so the halves are mixed rather than just combined.
    const auto [high, low] = to_u64_pair();
    // The shifts apply to `high` alone, so swapping the halves generally changes the result.
    // Unsigned overflow simply wraps.
    std::uint64_t x = high ^ (low + 0x9E3779B97F4A7C15ULL + (high << 6) + (high >> 2));
    // Each step from here on is reversible, so different values of x stay different until the
    // cast.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

}  // namespace quorle::map
