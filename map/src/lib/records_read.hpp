#pragma once
// Reading the map service's records from parsed JSON. Failures carry the JSON reader's message; the backend
// turns them into SerializationError.

#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "map/src/lib/records.hpp"

namespace quorle::map {

[[nodiscard]] base::Result<Property> read_property(const base::JsonValue& value);
[[nodiscard]] base::Result<Area> read_area(const base::JsonValue& value);
[[nodiscard]] base::Result<std::vector<Area>> read_area_list(const base::JsonValue& value);
// Object form only: the area's own keys stand beside the four lists.
[[nodiscard]] base::Result<AreaWithDetails> read_area_with_details(const base::JsonValue& value);
[[nodiscard]] base::Result<Room> read_room(const base::JsonValue& value);
[[nodiscard]] base::Result<RoomWithDetails> read_room_with_details(const base::JsonValue& value);
[[nodiscard]] base::Result<Exit> read_exit(const base::JsonValue& value);
[[nodiscard]] base::Result<Label> read_label(const base::JsonValue& value);
[[nodiscard]] base::Result<Shape> read_shape(const base::JsonValue& value);

}  // namespace quorle::map
