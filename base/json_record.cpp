/*
 * Lines a JSON object or array up with a list of field names, then converts single values to C++
 * types. A record reader calls RecordFields::read first, takes a slot with get, and passes it to
 * one of the read functions; an empty slot goes to missing or becomes none. The slots point into
 * the JsonValue and the names stay a view of the caller's array, so both must outlive the
 * RecordFields.
 */
#include "base/json_record.hpp"

#include <fmt/format.h>

#include <limits>

namespace quorle::base {

// The slots start as null pointers, which is how a field that read never fills shows up as absent.
RecordFields::RecordFields(std::span<const std::string_view> names, bool from_array)
    : names_(names), values_(names.size(), nullptr), from_array_(from_array) {}

Result<RecordFields> RecordFields::read(const JsonValue& value, std::span<const std::string_view> names) {
    if (value.is_object()) {
        RecordFields fields(names, false);
        for (const auto& [key, member] : value.members) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (key != names[i]) continue;
                // A slot holding a JSON null is still a non-null pointer, so {"a": null, "a": 1}
                // counts as a duplicate too.
                if (fields.values_[i] != nullptr) return fail(fmt::format("duplicate field `{}`", names[i]));
                fields.values_[i] = &member;
                break;
            }
        }
        return fields;
    }
    if (value.is_array()) {
        // This must come before the copy loop, which does not check bounds: three elements for two
        // names would write past values_.
        if (value.items.size() > names.size()) {
            return fail(
                fmt::format("invalid length {}, expected fewer elements in array", value.items.size()));
        }
        RecordFields fields(names, true);
        for (std::size_t i = 0; i < value.items.size(); ++i) fields.values_[i] = &value.items[i];
        return fields;
    }
    return fail(invalid_type(value, "a map or a sequence").message());
}

// Elements fill the slots from the front, so the first absent index equals the array's length: one
// element for three names gives missing(1), "invalid length 1, expected 3 elements in sequence".
// Report the lowest absent required field, or the length named is too large.
Error RecordFields::missing(std::size_t index) const {
    if (from_array_) {
        return Error(
            fmt::format("invalid length {}, expected {} elements in sequence", index, names_.size()));
    }
    return Error(fmt::format("missing field `{}`", names_[index]));
}

Error invalid_type(const JsonValue& value, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", value.kind_name(), expected));
}

Result<std::string> read_string(const JsonValue& value) {
    // The kind decides, not the text: a number keeps its digits in `text` as well and would
    // otherwise pass as a string.
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.text;
}

Result<std::optional<std::string>> read_optional_string(const JsonValue* value) {
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    auto text = read_string(*value);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

Result<bool> read_bool(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Boolean) return std::unexpected(invalid_type(value, "a boolean"));
    return value.boolean;
}

Result<std::uint64_t> read_u64(const JsonValue& value) {
    if (auto n = value.as_u64()) return *n;
    // Only an integer that does not fit gets here: -5 is reported as negative,
    // 18446744073709551616 as out of range. 1.5 falls through to the type error.
    if (value.kind == JsonValue::Kind::Number && value.is_integer()) {
        return fail(value.text.starts_with('-') ? "invalid value: negative integer, expected u64"
                                                : "invalid value: integer out of range, expected u64");
    }
    return std::unexpected(invalid_type(value, "u64"));
}

Result<std::int64_t> read_i64(const JsonValue& value) {
    if (auto n = value.as_i64()) return *n;
    if (value.kind == JsonValue::Kind::Number && value.is_integer()) {
        return fail("invalid value: integer out of range, expected i64");
    }
    return std::unexpected(invalid_type(value, "i64"));
}

Result<std::int32_t> read_i32(const JsonValue& value) {
    // Goes through 64 bits and narrows after the range test: 2147483648 fits i64 but fails here,
    // and a number too large even for i64 gives none; both end in the same range error.
    const auto n = value.as_i64();
    if (n && *n >= std::numeric_limits<std::int32_t>::min() &&
        *n <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(*n);
    }
    if (value.kind == JsonValue::Kind::Number && value.is_integer()) {
        return fail("invalid value: integer out of range, expected i32");
    }
    return std::unexpected(invalid_type(value, "i32"));
}

Result<double> read_f64(const JsonValue& value) {
    if (auto n = value.as_f64()) return *n;
    return std::unexpected(invalid_type(value, "f64"));
}

Result<std::vector<std::string>> read_string_list(const JsonValue& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.items.size());
    // The first element that is no string, null included, fails the whole list.
    for (const auto& item : value.items) {
        auto text = read_string(item);
        if (!text) return std::unexpected(text.error());
        out.push_back(std::move(*text));
    }
    return out;
}

Result<std::optional<std::vector<std::string>>> read_optional_string_list(const JsonValue* value) {
    if (value == nullptr || value->is_null()) return std::optional<std::vector<std::string>>();
    auto list = read_string_list(*value);
    if (!list) return std::unexpected(list.error());
    return std::optional<std::vector<std::string>>(std::move(*list));
}

// The result is a position in `names`, so the caller's list must keep the order of its
// enumerators. Names compare exactly, case included.
Result<std::size_t> read_enum(const JsonValue& value, std::span<const std::string_view> names) {
    const std::string* name = nullptr;
    if (value.is_string()) {
        name = &value.text;
    } else if (value.is_object() && value.members.size() == 1 && value.members[0].second.is_null()) {
        name = &value.members[0].first;
    } else {
        return std::unexpected(invalid_type(value, "a string or a map with one member"));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (*name == names[i]) return i;
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
    }
    return fail(fmt::format("unknown variant `{}`, expected one of {}", *name, expected));
}

}  // namespace quorle::base
