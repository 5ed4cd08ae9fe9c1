#pragma once
// The identifiers of the map: the UUID ids of areas, exits, labels and shapes (assigned by the map service),
// the room number and the room key that addresses a room anywhere in the map.

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "map/src/lib/uuid.hpp"

namespace quorle::map {

// One UUID under a type of its own, so that an exit id cannot be passed where an area id is meant.
template <class Tag>
class TypedId {
  public:
    constexpr TypedId() = default;
    constexpr explicit TypedId(const Uuid& uuid) : uuid_(uuid) {}

    [[nodiscard]] constexpr const Uuid& uuid() const noexcept { return uuid_; }
    // The 36-character lower-case hyphenated text.
    [[nodiscard]] std::string to_string() const { return uuid_.to_string(); }
    // "AreaId(" text ")" and so on.
    [[nodiscard]] std::string debug_string() const {
        return fmt::format("{}({})", Tag::kName, uuid_.to_string());
    }

    friend constexpr bool operator==(const TypedId&, const TypedId&) = default;
    friend constexpr auto operator<=>(const TypedId&, const TypedId&) = default;

  private:
    Uuid uuid_;
};

struct AreaIdTag {
    static constexpr std::string_view kName = "AreaId";
};
struct ExitIdTag {
    static constexpr std::string_view kName = "ExitId";
};
struct LabelIdTag {
    static constexpr std::string_view kName = "LabelId";
};
struct ShapeIdTag {
    static constexpr std::string_view kName = "ShapeId";
};

using AreaId = TypedId<AreaIdTag>;
using ExitId = TypedId<ExitIdTag>;
using LabelId = TypedId<LabelIdTag>;
using ShapeId = TypedId<ShapeIdTag>;

// The number of a room, unique within its area.
struct RoomNumber {
    std::int32_t value = 0;

    [[nodiscard]] std::string to_string() const { return std::to_string(value); }
    // "RoomNumber(12)".
    [[nodiscard]] std::string debug_string() const { return fmt::format("RoomNumber({})", value); }

    friend constexpr bool operator==(RoomNumber, RoomNumber) = default;
    friend constexpr auto operator<=>(RoomNumber, RoomNumber) = default;
};

// The address of a room anywhere in the map.
struct RoomKey {
    AreaId area_id;
    RoomNumber room_number;

    // "RoomKey { area_id: AreaId(…), room_number: RoomNumber(…) }".
    [[nodiscard]] std::string debug_string() const;

    friend constexpr bool operator==(const RoomKey&, const RoomKey&) = default;
    friend constexpr auto operator<=>(const RoomKey&, const RoomKey&) = default;
};

}  // namespace quorle::map

template <class Tag>
struct std::hash<quorle::map::TypedId<Tag>> {
    std::size_t operator()(const quorle::map::TypedId<Tag>& id) const noexcept { return id.uuid().hash(); }
};

template <>
struct std::hash<quorle::map::RoomNumber> {
    std::size_t operator()(quorle::map::RoomNumber number) const noexcept {
        return std::hash<std::int32_t>{}(number.value);
    }
};

template <>
struct std::hash<quorle::map::RoomKey> {
    std::size_t operator()(const quorle::map::RoomKey& key) const noexcept {
        const std::size_t h = key.area_id.uuid().hash();
        return h ^ (static_cast<std::size_t>(static_cast<std::uint32_t>(key.room_number.value)) *
                        0x9E3779B97F4A7C15ULL +
                    (h << 6) + (h >> 2));
    }
};

// The text forms, for messages and paths.
template <class Tag>
struct fmt::formatter<quorle::map::TypedId<Tag>> : fmt::formatter<std::string_view> {
    auto format(const quorle::map::TypedId<Tag>& id, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
    }
};

template <>
struct fmt::formatter<quorle::map::RoomNumber> : fmt::formatter<std::int32_t> {
    auto format(quorle::map::RoomNumber number, fmt::format_context& ctx) const {
        return fmt::formatter<std::int32_t>::format(number.value, ctx);
    }
};
