#pragma once
// Small builders of map records for tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/src/mapper/area_cache/area_cache.hpp"

namespace quorle::map::testing {

[[nodiscard]] AreaId area_id(std::uint64_t n);
[[nodiscard]] ExitId exit_id(std::uint64_t n);

// An exit of `id` leaving by `from` towards `to_room` of `to_area` (when given), entering by `to`.
[[nodiscard]] Exit exit(std::uint64_t id, ExitDirection from, std::optional<AreaId> to_area = std::nullopt,
                        std::optional<std::int32_t> to_room = std::nullopt,
                        std::optional<ExitDirection> to = std::nullopt);

[[nodiscard]] RoomWithDetails room(std::int32_t number, std::string title = "Room",
                                   std::string description = "", std::int32_t level = 0,
                                   std::vector<Exit> exits = {});

[[nodiscard]] AreaWithDetails area(AreaId id, std::vector<RoomWithDetails> rooms, std::string name = "Area",
                                   std::int64_t rev = 1);

[[nodiscard]] AreaPtr area_cache(AreaId id, std::vector<RoomWithDetails> rooms, std::string name = "Area");

}  // namespace quorle::map::testing
