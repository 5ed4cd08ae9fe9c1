#pragma once
// The immutable snapshot of one area: its rooms (shared with earlier and later snapshots of the area),
// properties, labels, shapes and the precomputed drawing records of its exits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "map/src/lib/map_error.hpp"
#include "map/src/lib/records.hpp"
#include "map/src/mapper/area_cache/rooms_by_number.hpp"
#include "map/src/mapper/room_cache/room_cache.hpp"

namespace quorle::map {

// What the map window draws for one exit, anchored at one room ("this end").
struct ExitRelation {
    // The exit has no target area.
    struct NoTarget {
        friend bool operator==(const NoTarget&, const NoTarget&) = default;
    };
    // The exit leaves the area, or names this area without a room it holds; `area_id` is the exit's target
    // area.
    struct ToArea {
        AreaId area_id;
        friend bool operator==(const ToArea&, const ToArea&) = default;
    };
    // Joins two rooms of the area on different levels; one record for each end.
    struct CrossLevel {
        ExitDirection to_direction = ExitDirection::Other;
        std::int32_t to_level = 0;
        float to_x = 0.0F;
        float to_y = 0.0F;
        RoomPtr to_room;
        friend bool operator==(const CrossLevel&, const CrossLevel&) = default;
    };
    // Joins two rooms on one level; one record for the pair.
    struct SameLevel {
        ExitDirection to_direction = ExitDirection::Other;
        float to_x = 0.0F;
        float to_y = 0.0F;
        RoomPtr to_room;
        friend bool operator==(const SameLevel&, const SameLevel&) = default;
    };
    using Kind = std::variant<NoTarget, ToArea, CrossLevel, SameLevel>;

    RoomPtr room;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    // `Other` where the exit has no direction at this end.
    ExitDirection direction = ExitDirection::Other;
    bool paired = false;
    Kind kind;

    friend bool operator==(const ExitRelation&, const ExitRelation&) = default;
};

struct AreaCache {
    AreaId id;
    std::string name;
    // The service's value when built from a record, plus one for every copy-with-change.
    std::int64_t rev = 0;
    // In the record's order; a changed room moves to the end. Of two rooms of one number only the later is
    // kept.
    std::vector<RoomPtr> rooms;
    // The same snapshots by number.
    RoomsByNumber rooms_by_number;
    PropertyMap properties;
    std::vector<Label> labels;
    std::vector<Shape> shapes;
    std::vector<ExitRelation> exit_relations;
    // 0 when the area has no room.
    std::int32_t max_room_number = 0;

    [[nodiscard]] static AreaCache from_details(AreaWithDetails details);
    [[nodiscard]] static std::vector<ExitRelation> build_exit_relations(const AreaId& area_id,
                                                                        const RoomsByNumber& rooms_by_number);

    // Null when the area has no room of that number.
    [[nodiscard]] RoomPtr room(RoomNumber number) const;
    [[nodiscard]] std::optional<std::string_view> property(std::string_view name) const;
    // The number for a new room: one past the highest of the area's room numbers and of the numbers that its
    // exits into this area lead to, so that a deleted room's stale exits never lead into a new room. None
    // when that would pass the largest room number.
    [[nodiscard]] std::optional<RoomNumber> next_room_number() const;

    // Every copy-with-change gives `rev` + 1.
    [[nodiscard]] AreaCache rename(std::string new_name) const;
    [[nodiscard]] AreaCache replace_room(RoomNumber number, RoomPtr room) const;
    // Creates the room (empty texts, level 0 at 0, 0) when the area has none of that number.
    [[nodiscard]] AreaCache upsert_room(RoomNumber number, RoomUpdates updates) const;
    [[nodiscard]] AreaCache delete_room(RoomNumber number) const;
    // These three fail with RoomNotFound when the area has no room of that number.
    [[nodiscard]] MapResult<AreaCache> set_room_property(RoomNumber number, std::string name,
                                                         std::string value) const;
    [[nodiscard]] MapResult<AreaCache> upsert_exit(RoomNumber number, Exit exit) const;
    [[nodiscard]] MapResult<AreaCache> delete_exit(RoomNumber number, const ExitId& exit_id) const;

  private:
    [[nodiscard]] MapError room_not_found(RoomNumber number) const;
};

using AreaPtr = std::shared_ptr<const AreaCache>;

}  // namespace quorle::map
