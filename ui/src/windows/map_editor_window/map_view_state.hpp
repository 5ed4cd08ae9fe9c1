#pragma once
// The map canvas's state: which area it draws, the player's room, the hovered room, zoom and the animated
// translation; its messages and what its update reports to the window.

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "map/src/lib/ids.hpp"
#include "map/src/mapper/mapper.hpp"
#include "ui/src/windows/map_editor_window/map_geometry.hpp"
#include "ui/src/windows/map_editor_window/translation_spring.hpp"

namespace quorle::ui {

namespace map_view {

struct SetPlayerLocation {
    map::AreaId area_id;
    std::optional<map::RoomNumber> room_number;
};
struct Translated {
    Vec2 translation;
};
struct Scaled {
    float zoom = kInitialZoom;
    std::optional<Vec2> translation;
};
struct SetHoveredRoom {
    std::optional<map::RoomKey> room;
};
// One animation frame: the spring advances to this time.
struct UpdateTranslation {
    TranslationSpring::Clock::time_point now;
};

using Message = std::variant<SetPlayerLocation, Translated, Scaled, SetHoveredRoom, UpdateTranslation>;

// The hovered room the canvas reported, for the window's header.
struct HoveredRoomChanged {
    std::optional<map::RoomKey> room;
};

}  // namespace map_view

struct MapView {
    std::optional<std::pair<map::AreaId, map::RoomNumber>> player_location;
    std::optional<map::RoomKey> hovered_room;
    TranslationSpring translation;
    std::shared_ptr<map::Mapper> mapper;
    map::AreaId area_id;
    float zoom = kInitialZoom;

    [[nodiscard]] std::optional<map_view::HoveredRoomChanged> update(map_view::Message message);
};

// The player's room when it stands in the drawn area and the area holds that room, else null.
[[nodiscard]] map::RoomPtr player_room(const MapView& view, const map::AtlasCache& atlas);
// The one level that is drawn and hovered: the player's room's (see player_room), else 0.
[[nodiscard]] std::int32_t drawn_level(const MapView& view, const map::AtlasCache& atlas);

}  // namespace quorle::ui
