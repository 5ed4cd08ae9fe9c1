/*
 * Builds map records with predictable ids and values for tests. The builders nest: exits go into a
 * room, rooms into an area, and area_cache turns such an area into a shared read-only AreaCache.
 */
#include "map/tests/support/map_fixtures.hpp"

#include <memory>
#include <utility>

namespace quorle::map::testing {

AreaId area_id(std::uint64_t n) {
    // n is ORed in below a fixed top bit, so values under 2^63 give distinct ids. The first half
    // differs from the one in exit_id, which keeps area and exit ids apart for equal n.
    return AreaId(Uuid::from_u64_pair(0xA0000000'00004000ULL, 0x80000000'00000000ULL | n));
}

ExitId exit_id(std::uint64_t n) {
    return ExitId(Uuid::from_u64_pair(0xE0000000'00004000ULL, 0x80000000'00000000ULL | n));
}

Exit exit(std::uint64_t id, ExitDirection from, std::optional<AreaId> to_area,
          std::optional<std::int32_t> to_room, std::optional<ExitDirection> to) {
    Exit e;
    e.id = exit_id(id);
    e.from_direction = from;
    e.to_area_id = to_area;
    if (to_room) e.to_room_number = RoomNumber{*to_room};
    e.to_direction = to;
    e.weight = 1.0F;
    return e;
}

RoomWithDetails room(std::int32_t number, std::string title, std::string description, std::int32_t level,
                     std::vector<Exit> exits) {
    RoomWithDetails r;
    r.room_number = RoomNumber{number};
    r.title = std::move(title);
    r.description = std::move(description);
    r.level = level;
    // The position follows from the number: room 3 lies at x 3, y -3.
    r.x = static_cast<float>(number);
    r.y = static_cast<float>(-number);
    r.color = "#fff";
    r.exits = std::move(exits);
    return r;
}

AreaWithDetails area(AreaId id, std::vector<RoomWithDetails> rooms, std::string name, std::int64_t rev) {
    AreaWithDetails details;
    details.area.id = id;
    details.area.name = std::move(name);
    details.area.rev = rev;
    details.rooms = std::move(rooms);
    return details;
}

AreaPtr area_cache(AreaId id, std::vector<RoomWithDetails> rooms, std::string name) {
    return std::make_shared<const AreaCache>(
        AreaCache::from_details(area(id, std::move(rooms), std::move(name))));
}

}  // namespace quorle::map::testing
