#pragma once
// Reading records (a fixed list of named fields) from strict JSON values, with the file convention of the
// program: either an object whose members come in any order (unknown members are skipped, a known member
// given twice is an error), or an array of the field values in field order (missing trailing elements are
// absent fields, extra elements an error). Error texts follow the usual wording ("missing field `pattern`",
// "invalid type: string, expected u64") and never quote the document's values.
//
// A record reader is then a short function:
//
//     constexpr std::string_view kFields[] = {"api_key", "scrollback_length"};
//     auto fields = RecordFields::read(value, kFields);
//     if (!fields) return std::unexpected(fields.error());
//     auto key = read_optional_string(fields->get(0));       // absent or null: none
//     auto length = fields->get(1) ? read_u64(*fields->get(1)) : Result<std::uint64_t>(100000);
//     if (!fields->get(0)) return std::unexpected(fields->missing(0));   // for a required field

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace quorle::base {

class RecordFields {
  public:
    // `names` are the record's fields in declaration order.
    static Result<RecordFields> read(const JsonValue& value, std::span<const std::string_view> names);

    // The field's value, or null when the member or element is absent.
    [[nodiscard]] const JsonValue* get(std::size_t index) const noexcept { return values_[index]; }
    // The error for a required field that is absent: "missing field `x`" for an object, an invalid-length
    // error for an array.
    [[nodiscard]] Error missing(std::size_t index) const;

  private:
    RecordFields(std::span<const std::string_view> names, bool from_array);

    std::span<const std::string_view> names_;
    std::vector<const JsonValue*> values_;
    bool from_array_;
};

[[nodiscard]] Result<std::string> read_string(const JsonValue& value);
// Null and an absent value (nullptr) are none.
[[nodiscard]] Result<std::optional<std::string>> read_optional_string(const JsonValue* value);
[[nodiscard]] Result<bool> read_bool(const JsonValue& value);
[[nodiscard]] Result<std::uint64_t> read_u64(const JsonValue& value);
[[nodiscard]] Result<std::int32_t> read_i32(const JsonValue& value);
[[nodiscard]] Result<std::int64_t> read_i64(const JsonValue& value);
[[nodiscard]] Result<double> read_f64(const JsonValue& value);
// An array of strings; null is not a list.
[[nodiscard]] Result<std::vector<std::string>> read_string_list(const JsonValue& value);
// Null and an absent value are none; otherwise an array of strings.
[[nodiscard]] Result<std::optional<std::vector<std::string>>> read_optional_string_list(
    const JsonValue* value);
// The index of the enumerator named by a string, or by an object with exactly one member whose name is an
// enumerator and whose value is null.
[[nodiscard]] Result<std::size_t> read_enum(const JsonValue& value, std::span<const std::string_view> names);

// "invalid type: {kind}, expected {expected}".
[[nodiscard]] Error invalid_type(const JsonValue& value, std::string_view expected);

}  // namespace quorle::base
