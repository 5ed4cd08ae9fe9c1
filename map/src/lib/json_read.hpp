#pragma once
// How map records are read from the service's JSON: members converted as their keys are met (so a wrong value
// is reported before a missing member), unknown keys skipped, a repeated key keeping its first place and its
// last value, object or exact-length array form, enumerations by exact name, ids as UUID text.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "map/src/lib/enums.hpp"
#include "map/src/lib/ids.hpp"
#include "map/src/lib/records.hpp"

namespace quorle::map {

using base::JsonValue;

[[nodiscard]] base::Result<float> read_f32(const JsonValue& value);
[[nodiscard]] base::Result<Uuid> read_uuid(const JsonValue& value);
[[nodiscard]] base::Result<DateTime> read_date_time(const JsonValue& value);
// RFC 3339 with seconds, an optional fraction and `Z` or an offset; the error is the parser's reason.
[[nodiscard]] base::Result<DateTime> parse_rfc3339(std::string_view text);
[[nodiscard]] base::Result<RoomNumber> read_room_number(const JsonValue& value);

template <class Tag>
[[nodiscard]] base::Result<TypedId<Tag>> read_id(const JsonValue& value) {
    auto uuid = read_uuid(value);
    if (!uuid) return std::unexpected(std::move(uuid.error()));
    return TypedId<Tag>(*uuid);
}

// A variant name as a string, or an object whose only key is the name and whose value is null.
[[nodiscard]] base::Result<std::size_t> read_enum_index(const JsonValue& value,
                                                        std::span<const std::string_view> names);
template <MapEnum E>
[[nodiscard]] base::Result<E> read_enum(const JsonValue& value) {
    auto index = read_enum_index(value, EnumNames<E>::kNames);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

// Null gives the empty value; anything else is read by `read`.
template <class F>
[[nodiscard]] auto read_optional(const JsonValue& value, F&& read)
    -> base::Result<std::optional<typename decltype(read(value))::value_type>> {
    using T = typename decltype(read(value))::value_type;
    if (value.is_null()) return std::optional<T>();
    auto inner = read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
}

// A JSON array, each element read by `read`; the first failure fails the whole list.
template <class F>
[[nodiscard]] auto read_list(const JsonValue& value, F&& read)
    -> base::Result<std::vector<typename decltype(read(value))::value_type>> {
    using T = typename decltype(read(value))::value_type;
    if (!value.is_array()) return std::unexpected(base::invalid_type(value, "a sequence"));
    std::vector<T> items;
    items.reserve(value.items.size());
    for (const JsonValue& item : value.items) {
        auto read_item = read(item);
        if (!read_item) return std::unexpected(std::move(read_item.error()));
        items.push_back(std::move(*read_item));
    }
    return items;
}

// One member of a record: its JSON name, whether it must be present in object form, and how it is converted
// into the record.
template <class R>
struct RecordMember {
    std::string_view name;
    bool required;
    base::Result<void> (*read)(const JsonValue& value, R& record);
};

// The object's members as the record reader sees them: in order of first occurrence, each with its last
// value.
[[nodiscard]] std::vector<const JsonValue::Member*> effective_members(const JsonValue& object);

namespace detail {
[[nodiscard]] base::Error missing_field(std::string_view name);
[[nodiscard]] base::Error invalid_length(std::size_t count, std::string_view expected);
}  // namespace detail

// Reads `record` from an object or an array by the conventions above. `record_name` is the name in the type
// error ("Area" gives "struct Area").
template <class R, std::size_t N>
[[nodiscard]] base::Result<void> read_record(const JsonValue& value, std::string_view record_name,
                                             const std::array<RecordMember<R>, N>& members, R& record) {
    if (value.is_object()) {
        std::array<bool, N> seen{};
        for (const JsonValue::Member* member : effective_members(value)) {
            for (std::size_t i = 0; i < N; ++i) {
                if (member->first != members[i].name) continue;
                if (auto read = members[i].read(member->second, record); !read) return read;
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && members[i].required)
                return std::unexpected(detail::missing_field(members[i].name));
        }
        return {};
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= value.items.size()) {
                return std::unexpected(detail::invalid_length(
                    value.items.size(),
                    "struct " + std::string(record_name) + " with " + std::to_string(N) + " elements"));
            }
            if (auto read = members[i].read(value.items[i], record); !read) return read;
        }
        if (value.items.size() > N) {
            return std::unexpected(detail::invalid_length(value.items.size(), "fewer elements in array"));
        }
        return {};
    }
    return std::unexpected(base::invalid_type(value, "struct " + std::string(record_name)));
}

// A record read by `read_record`, its members not in `value` left at their defaults.
template <class R, std::size_t N>
[[nodiscard]] base::Result<R> read_whole(const JsonValue& value, std::string_view record_name,
                                         const std::array<RecordMember<R>, N>& members) {
    R record{};
    if (auto read = read_record(value, record_name, members, record); !read)
        return std::unexpected(std::move(read.error()));
    return record;
}

// Stores a converted value in its field, or passes the failure on.
template <class T, class Field>
[[nodiscard]] base::Result<void> store(base::Result<T> converted, Field& field) {
    if (!converted) return std::unexpected(std::move(converted.error()));
    field = std::move(*converted);
    return {};
}

}  // namespace quorle::map
