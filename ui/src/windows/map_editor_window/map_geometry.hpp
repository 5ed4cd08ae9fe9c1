#pragma once
// The map window's geometry as plain functions: the canvas transform, wheel zoom, the grid, where exits,
// their stubs, arrows and labels go, clipping to a target room's box and the room hit test. Map points are in
// room units with y growing downward; screen points are canvas pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "map/src/lib/enums.hpp"
#include "map/src/mapper/area_cache/area_cache.hpp"

namespace quorle::ui {

struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

inline constexpr float kMinZoom = 2.0F;
inline constexpr float kMaxZoom = 200.0F;
inline constexpr float kInitialZoom = 40.0F;
inline constexpr float kStubLength = 0.4F;
inline constexpr float kRoomSide = 0.5F;
inline constexpr float kRoomCornerRadius = 0.1F;
inline constexpr float kEndDotRadius = 0.075F;
inline constexpr float kLabelSize = 0.375F;
inline constexpr float kLabelLineHeight = 1.2F;
inline constexpr float kTargetBoxHalfSize = 0.3125F;
inline constexpr float kGridDotRadius = 0.1F;
inline constexpr float kPlayerRadius = 0.125F;
inline constexpr float kHitBoxHalfSize = 0.25F;
// A touchpad reports pixels; this many make one wheel line.
inline constexpr float kPixelsPerWheelLine = 40.0F;

// Origin at the canvas centre, scaled by `zoom`, then moved by `translation` (room units).
struct CanvasTransform {
    float zoom = kInitialZoom;
    Vec2 translation;
    float width = 0.0F;
    float height = 0.0F;

    [[nodiscard]] Vec2 to_screen(Vec2 map) const;
    [[nodiscard]] Vec2 to_map(Vec2 screen) const;
    // The map rectangle in view: left, top, right, bottom.
    [[nodiscard]] float left() const { return -width / zoom / 2.0F - translation.x; }
    [[nodiscard]] float top() const { return -height / zoom / 2.0F - translation.y; }
    [[nodiscard]] float right() const { return left() + width / zoom; }
    [[nodiscard]] float bottom() const { return top() + height / zoom; }
};

struct MapWheelDelta {
    float y = 0.0F;
    // Pixels (touchpads) rather than lines (wheels).
    bool pixels = false;
};

// The zoom after one wheel event, or none when the event changes nothing (no delta, or already at the limit
// in that direction). The factor per event is (lines / 10 + 1) held to [0.5, 2], so a large downward step can
// neither reach zero nor flip the sign.
[[nodiscard]] std::optional<float> wheel_zoom(float zoom, MapWheelDelta delta);

// The translation that keeps the map point under `cursor` (relative to the canvas centre) fixed while the
// zoom goes from `zoom` to `new_zoom`.
[[nodiscard]] Vec2 zoom_about_cursor(Vec2 translation, Vec2 cursor, float zoom, float new_zoom);

// The alpha of the grid's white dots; 0 means no grid.
[[nodiscard]] float grid_alpha(float zoom);

// The integer points of the grid in view: i in [first_i, end_i), j in [first_j, end_j). Empty when the view
// is empty or absurdly large.
struct GridRange {
    long first_i = 0;
    long end_i = 0;
    long first_j = 0;
    long end_j = 0;
};
[[nodiscard]] GridRange grid_range(const CanvasTransform& transform);

// The end of a room's exit stub for the four compass directions; none for the others.
[[nodiscard]] std::optional<Vec2> stub_end(map::ExitDirection direction, Vec2 centre);

// Where an exit into another area ends and where its label goes, with the label's alignment to the anchor.
enum class LabelAlign { Start, Centre, End };
enum class LabelSide { Above, Middle, Below };
struct AreaExitEnd {
    Vec2 end;
    Vec2 anchor;
    LabelAlign align = LabelAlign::Centre;
    LabelSide side = LabelSide::Below;
    friend bool operator==(const AreaExitEnd&, const AreaExitEnd&) = default;
};
[[nodiscard]] AreaExitEnd area_exit_end(map::ExitDirection direction, Vec2 centre);

// Where the segment from `from` to the box's centre `centre` enters the box of half-size `half`.
[[nodiscard]] Vec2 clip_to_box(Vec2 from, Vec2 centre, float half);

struct Segment {
    Vec2 a;
    Vec2 b;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// What an exit between two rooms of one level draws: stubs, the line, and for a one-way exit the arrow's
// angle (radians) at the line's end.
struct SameLevelExit {
    std::optional<Segment> source_stub;
    std::optional<Segment> target_stub;
    Segment line;
    std::optional<float> arrow_angle;
};
[[nodiscard]] SameLevelExit same_level_exit(map::ExitDirection direction, Vec2 from,
                                            map::ExitDirection to_direction, Vec2 to, bool two_way);

// The one-way arrow head at `tip` turned by `angle`: the three corners of its triangle.
[[nodiscard]] std::vector<Vec2> arrow_head(Vec2 tip, float angle);

// The first room of `level`, in the area's room order, whose open hit box holds `point`.
[[nodiscard]] map::RoomPtr hit_room(const map::AreaCache& area, Vec2 point, std::int32_t level);

// The pixel size of a label at `zoom`: 0.375 room units, rounded and held to what a font can take.
[[nodiscard]] int label_pixel_size(float zoom);

}  // namespace quorle::ui
