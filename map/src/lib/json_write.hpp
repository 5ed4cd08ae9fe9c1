#pragma once
// How map request bodies are written: one JSON object, every member in declaration order and always present,
// `null` for an empty optional and for a float that is not finite, ids as their text, enumerations by name.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "map/src/lib/enums.hpp"
#include "map/src/lib/ids.hpp"

namespace quorle::map {

// Numbers are held as single-precision floats so that a float member is written as the shortest text that
// reads back as that float (0.1, not 0.10000000149011612), whole numbers keeping ".0".
using BodyJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, float>;

[[nodiscard]] inline BodyJson body_value(const std::string& text) { return text; }
[[nodiscard]] inline BodyJson body_value(std::string&& text) { return std::move(text); }
[[nodiscard]] inline BodyJson body_value(bool flag) { return flag; }
[[nodiscard]] inline BodyJson body_value(std::int32_t number) { return number; }
[[nodiscard]] inline BodyJson body_value(float number) {
    if (!std::isfinite(number)) return nullptr;
    return number;
}
[[nodiscard]] inline BodyJson body_value(RoomNumber number) { return number.value; }
[[nodiscard]] inline BodyJson body_value(const Uuid& uuid) { return uuid.to_string(); }
template <class Tag>
[[nodiscard]] BodyJson body_value(const TypedId<Tag>& id) {
    return id.to_string();
}
template <MapEnum E>
[[nodiscard]] BodyJson body_value(E value) {
    return std::string(to_string(value));
}
template <class T>
[[nodiscard]] BodyJson body_value(const std::optional<T>& value) {
    if (!value) return nullptr;
    return body_value(*value);
}
template <class T>
[[nodiscard]] BodyJson body_value(std::optional<T>&& value) {
    if (!value) return nullptr;
    return body_value(std::move(*value));
}

// The request body as sent: no blanks, no line breaks. Text that is not valid UTF-8 is written with U+FFFD,
// so writing never fails.
[[nodiscard]] std::string compact_json(const BodyJson& body);
// Each member on its own line, two blanks per level, ": " after each key; for the request log line only.
[[nodiscard]] std::string pretty_json(const BodyJson& body);

// The first bytes of the pretty form (never more than `limit`, cut at a character boundary) and the size of
// the whole, which is never held: a body may be far too large to log.
struct PrettyJsonPrefix {
    std::string text;
    std::size_t total_size = 0;
};
[[nodiscard]] PrettyJsonPrefix pretty_json_prefix(const BodyJson& body, std::size_t limit);

}  // namespace quorle::map
