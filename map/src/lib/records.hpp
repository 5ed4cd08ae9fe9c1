#pragma once
// The records of the map as the map service sends them, and the request records that the client writes as
// request bodies. All are plain values.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/src/lib/enums.hpp"
#include "map/src/lib/ids.hpp"
#include "map/src/lib/json_write.hpp"

namespace quorle::map {

// An instant in UTC.
// Microseconds reach every year that RFC 3339 can write (0000 to 9999); nanoseconds in 64 bits end in 2262.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

struct Property {
    std::string name;
    std::string value;

    friend bool operator==(const Property&, const Property&) = default;
};

struct Area {
    AreaId id;
    std::optional<Uuid> user_id;
    std::optional<Uuid> atlas_id;
    std::string name;
    DateTime created_at{};
    std::int64_t rev = 0;

    friend bool operator==(const Area&, const Area&) = default;
};

struct ExitUpdates;

// The weight of an exit created without one, and of an exit the service holds without one (a weight that was
// no finite number was written as null).
inline constexpr float kDefaultExitWeight = 1.0F;

struct Exit {
    ExitId id;
    ExitDirection from_direction = ExitDirection::North;
    std::optional<AreaId> to_area_id;
    std::optional<RoomNumber> to_room_number;
    std::optional<ExitDirection> to_direction;
    std::optional<std::string> path;
    bool is_hidden = false;
    bool is_closed = false;
    bool is_locked = false;
    float weight = 0.0F;
    std::optional<std::string> command;

    // The exit that an update makes of `existing`: direction, flags and weight are merged, while the target,
    // the path and the command are replaced as a group by what the update holds (absent included).
    [[nodiscard]] static Exit apply_updates(ExitUpdates updates, const Exit& existing);

    friend bool operator==(const Exit&, const Exit&) = default;
};

struct Room {
    AreaId area_id;
    RoomNumber room_number;
    std::string title;
    std::string description;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    std::string color;
    DateTime created_at{};

    friend bool operator==(const Room&, const Room&) = default;
};

struct RoomWithDetails {
    RoomNumber room_number;
    std::string title;
    std::string description;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    std::string color;
    std::vector<Property> properties;
    std::vector<Exit> exits;

    friend bool operator==(const RoomWithDetails&, const RoomWithDetails&) = default;
};

struct Label {
    LabelId id;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    HorizontalAlignment horizontal_alignment = HorizontalAlignment::Left;
    VerticalAlignment vertical_alignment = VerticalAlignment::Top;
    std::string text;
    std::string color;
    // Optional as it is when a label is created.
    std::optional<std::string> background_color;
    std::int32_t font_size = 0;
    std::int32_t font_weight = 0;

    friend bool operator==(const Label&, const Label&) = default;
};

struct Shape {
    ShapeId id;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    std::optional<std::string> background_color;
    std::optional<std::string> stroke_color;
    ShapeType shape_type = ShapeType::Rectangle;
    float border_radius = 0.0F;
    // Optional as it is when a shape is created.
    std::optional<float> stroke_width;

    friend bool operator==(const Shape&, const Shape&) = default;
};

// A whole area; in JSON the area's own members stand beside the four lists.
struct AreaWithDetails {
    Area area;
    std::vector<Property> properties;
    std::vector<RoomWithDetails> rooms;
    std::vector<Label> labels;
    std::vector<Shape> shapes;

    friend bool operator==(const AreaWithDetails&, const AreaWithDetails&) = default;
};

// Request records. Each writes every member, in this order; an empty optional as null.

struct NewArea {
    std::string name;
    std::optional<Uuid> atlas_id;

    [[nodiscard]] BodyJson to_body() const;
};

struct AreaUpdates {
    std::optional<std::string> name;
    // Outer empty: leave unchanged; inner empty: clear. Only a set id is written as such, both others as
    // null.
    std::optional<std::optional<Uuid>> atlas_id;

    [[nodiscard]] BodyJson to_body() const;
    friend bool operator==(const AreaUpdates&, const AreaUpdates&) = default;
};

struct RoomUpdates {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::int32_t> level;
    std::optional<float> x;
    std::optional<float> y;
    std::optional<std::string> color;

    [[nodiscard]] BodyJson to_body() const&;
    // Moves the texts into the body: a room's texts may be huge, and the body is their only copy on its way.
    [[nodiscard]] BodyJson to_body() &&;
    friend bool operator==(const RoomUpdates&, const RoomUpdates&) = default;
};

struct NewExit {
    ExitDirection from_direction = ExitDirection::North;
    std::optional<AreaId> to_area_id;
    std::optional<RoomNumber> to_room_number;
    std::optional<ExitDirection> to_direction;
    std::optional<std::string> path;
    bool is_hidden = false;
    bool is_closed = false;
    bool is_locked = false;
    float weight = 0.0F;
    std::optional<std::string> command;

    [[nodiscard]] BodyJson to_body() const;
    friend bool operator==(const NewExit&, const NewExit&) = default;
};

struct ExitUpdates {
    std::optional<ExitDirection> from_direction;
    std::optional<AreaId> to_area_id;
    std::optional<RoomNumber> to_room_number;
    std::optional<ExitDirection> to_direction;
    std::optional<std::string> path;
    std::optional<bool> is_hidden;
    std::optional<bool> is_closed;
    std::optional<bool> is_locked;
    std::optional<float> weight;
    std::optional<std::string> command;

    [[nodiscard]] BodyJson to_body() const;
    friend bool operator==(const ExitUpdates&, const ExitUpdates&) = default;
};

struct NewLabel {
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    HorizontalAlignment horizontal_alignment = HorizontalAlignment::Left;
    VerticalAlignment vertical_alignment = VerticalAlignment::Top;
    std::string text;
    std::string color;
    std::optional<std::string> background_color;
    std::int32_t font_size = 0;
    std::int32_t font_weight = 0;

    [[nodiscard]] BodyJson to_body() const;
};

struct LabelUpdates {
    std::optional<std::int32_t> level;
    std::optional<float> x;
    std::optional<float> y;
    std::optional<float> width;
    std::optional<float> height;
    std::optional<HorizontalAlignment> horizontal_alignment;
    std::optional<VerticalAlignment> vertical_alignment;
    std::optional<std::string> text;
    std::optional<std::string> color;
    std::optional<std::string> background_color;
    std::optional<std::int32_t> font_size;
    std::optional<std::int32_t> font_weight;

    [[nodiscard]] BodyJson to_body() const;
    friend bool operator==(const LabelUpdates&, const LabelUpdates&) = default;
};

struct NewShape {
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    std::optional<std::string> background_color;
    std::optional<std::string> stroke_color;
    ShapeType shape_type = ShapeType::Rectangle;
    float border_radius = 0.0F;
    std::optional<float> stroke_width;

    [[nodiscard]] BodyJson to_body() const;
};

struct ShapeUpdates {
    std::optional<std::int32_t> level;
    std::optional<float> x;
    std::optional<float> y;
    std::optional<float> width;
    std::optional<float> height;
    std::optional<std::string> background_color;
    std::optional<std::string> stroke_color;
    std::optional<ShapeType> shape_type;
    std::optional<float> border_radius;
    std::optional<float> stroke_width;

    [[nodiscard]] BodyJson to_body() const;
    friend bool operator==(const ShapeUpdates&, const ShapeUpdates&) = default;
};

}  // namespace quorle::map
