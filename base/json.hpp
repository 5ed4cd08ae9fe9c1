#pragma once
// The one strict JSON reader of the program and the pretty writer of its files. The reader keeps member order
// and duplicates visible, rejects a byte-order mark, invalid UTF-8 and anything after the value, limits
// nesting depth, and never copies input text into an error (a settings file holds a secret): errors say
// where, not what.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace quorle::base {

struct JsonValue {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    // Out of line, where Member is complete (clang instantiates them too early otherwise).
    JsonValue();
    ~JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;

    Kind kind = Kind::Null;
    bool boolean = false;
    // String: the decoded text. Number: the number exactly as written in the document.
    std::string text;
    std::vector<JsonValue> items;
    // In document order; a member given twice appears twice.
    std::vector<Member> members;

    [[nodiscard]] bool is_null() const noexcept { return kind == Kind::Null; }
    [[nodiscard]] bool is_string() const noexcept { return kind == Kind::String; }
    [[nodiscard]] bool is_object() const noexcept { return kind == Kind::Object; }
    [[nodiscard]] bool is_array() const noexcept { return kind == Kind::Array; }
    // The first member of that name, or null when the value is no object or has none.
    [[nodiscard]] const JsonValue* find(std::string_view name) const noexcept;
    // A number without sign, fraction or exponent that fits; none otherwise.
    [[nodiscard]] std::optional<std::uint64_t> as_u64() const noexcept;
    // A number without fraction or exponent that fits; none otherwise.
    [[nodiscard]] std::optional<std::int64_t> as_i64() const noexcept;
    // A number written without fraction or exponent.
    [[nodiscard]] bool is_integer() const noexcept;
    // Any number; none for other kinds.
    [[nodiscard]] std::optional<double> as_f64() const noexcept;
    // The kind in the words of type errors: "null", "boolean", "integer", "floating point", "string",
    // "sequence", "map".
    [[nodiscard]] std::string_view kind_name() const noexcept;
};

struct JsonReadOptions {
    std::size_t max_depth = 128;
};

// Exactly one JSON value, surrounded only by JSON whitespace (space, tab, line feed, carriage return).
[[nodiscard]] Result<JsonValue> parse_json(std::string_view text, JsonReadOptions options = {});

// Pretty form of the program's files: two-space indent, members in insertion order, no final line feed. A
// string that is not UTF-8 is written with U+FFFD in place of its invalid bytes.
[[nodiscard]] std::string write_json_pretty(const nlohmann::ordered_json& value);

}  // namespace quorle::base
