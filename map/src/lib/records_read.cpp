/*
 * Turns parsed JSON into the map's records. Each record type has a constexpr table with a row per
 * key: the key, whether it must be present, and a function that stores the value in its field. The
 * public readers pass their table to read_whole, or to read_record for an exit, whose weight needs
 * a default first. Rooms and areas reuse the smaller readers for their lists. A whole area is
 * split by hand, since its own keys and its lists share one object. Failures travel back as the
 * error of a Result.
 */
#include "map/src/lib/records_read.hpp"

#include <array>

#include "base/json_record.hpp"
#include "map/src/lib/json_read.hpp"

namespace quorle::map {
namespace {

using base::JsonValue;
using base::Result;

// A named function with a fixed signature, so that read_optional can take it as the reader of the
// inner value.
Result<std::string> text(const JsonValue& v) { return base::read_string(v); }
// Two layers come back: the Result tells whether reading failed, the optional inside it whether
// there was a text at all.
Result<std::optional<std::string>> optional_text(const JsonValue& v) { return read_optional(v, text); }

// The row count is part of the array's type. A row added without raising it does not compile, and
// a count too high leaves an empty row at the end.
constexpr std::array<RecordMember<Property>, 2> kPropertyMembers = {{
    {"name", true, [](const JsonValue& v, Property& r) { return store(text(v), r.name); }},
    {"value", true, [](const JsonValue& v, Property& r) { return store(text(v), r.value); }},
}};

// Also used for whole areas: read_area_with_details collects the keys it does not know as lists
// and reads them with this table. A key added here therefore works in both places, unless it bears
// the name of one of those lists.
constexpr std::array<RecordMember<Area>, 6> kAreaMembers = {{
    {"id", true, [](const JsonValue& v, Area& r) { return store(read_id<AreaIdTag>(v), r.id); }},
    {"user_id", false,
     [](const JsonValue& v, Area& r) { return store(read_optional(v, read_uuid), r.user_id); }},
    {"atlas_id", false,
     [](const JsonValue& v, Area& r) { return store(read_optional(v, read_uuid), r.atlas_id); }},
    {"name", true, [](const JsonValue& v, Area& r) { return store(text(v), r.name); }},
    {"created_at", true, [](const JsonValue& v, Area& r) { return store(read_date_time(v), r.created_at); }},
    {"rev", true, [](const JsonValue& v, Area& r) { return store(base::read_i64(v), r.rev); }},
}};

// The plain room carries area_id and created_at, which RoomWithDetails lacks, and has no
// properties or exits. Keys common to both forms must be kept in step in the two tables.
constexpr std::array<RecordMember<Room>, 9> kRoomMembers = {{
    {"area_id", true, [](const JsonValue& v, Room& r) { return store(read_id<AreaIdTag>(v), r.area_id); }},
    {"room_number", true,
     [](const JsonValue& v, Room& r) { return store(read_room_number(v), r.room_number); }},
    {"title", true, [](const JsonValue& v, Room& r) { return store(text(v), r.title); }},
    {"description", true, [](const JsonValue& v, Room& r) { return store(text(v), r.description); }},
    {"level", true, [](const JsonValue& v, Room& r) { return store(base::read_i32(v), r.level); }},
    {"x", true, [](const JsonValue& v, Room& r) { return store(read_f32(v), r.x); }},
    {"y", true, [](const JsonValue& v, Room& r) { return store(read_f32(v), r.y); }},
    {"color", true, [](const JsonValue& v, Room& r) { return store(text(v), r.color); }},
    {"created_at", true, [](const JsonValue& v, Room& r) { return store(read_date_time(v), r.created_at); }},
}};

// The target, path and command may be missing, which leaves their optionals empty, while the three
// flags must be sent. Weight may be missing too although its field is no optional; the default for
// that case is set in read_exit before the table is applied.
constexpr std::array<RecordMember<Exit>, 11> kExitMembers = {{
    {"id", true, [](const JsonValue& v, Exit& r) { return store(read_id<ExitIdTag>(v), r.id); }},
    {"from_direction", true,
     [](const JsonValue& v, Exit& r) { return store(read_enum<ExitDirection>(v), r.from_direction); }},
    {"to_area_id", false,
     [](const JsonValue& v, Exit& r) { return store(read_optional(v, read_id<AreaIdTag>), r.to_area_id); }},
    {"to_room_number", false,
     [](const JsonValue& v, Exit& r) { return store(read_optional(v, read_room_number), r.to_room_number); }},
    {"to_direction", false,
     [](const JsonValue& v, Exit& r) {
         return store(read_optional(v, read_enum<ExitDirection>), r.to_direction);
     }},
    {"path", false, [](const JsonValue& v, Exit& r) { return store(optional_text(v), r.path); }},
    {"is_hidden", true, [](const JsonValue& v, Exit& r) { return store(base::read_bool(v), r.is_hidden); }},
    {"is_closed", true, [](const JsonValue& v, Exit& r) { return store(base::read_bool(v), r.is_closed); }},
    {"is_locked", true, [](const JsonValue& v, Exit& r) { return store(base::read_bool(v), r.is_locked); }},
    {"weight", false,
     [](const JsonValue& v, Exit& r) {
         // The field is a plain float, so the optional is read into a local first and resolved
         // below. This row handles a key that is present: null stores 1.0, and 2.5 stores 2.5.
         auto weight = read_optional(v, read_f32);
         // Both returns spell out Result<void> because the lambda's return type is deduced and has
         // to be the same in each. The error is moved across since the local Result has another
         // value type.
         if (!weight) return Result<void>(std::unexpected(std::move(weight.error())));
         r.weight = weight->value_or(kDefaultExitWeight);
         return Result<void>();
     }},
    {"command", false, [](const JsonValue& v, Exit& r) { return store(optional_text(v), r.command); }},
}};

// Both lists are required, so a room without exits has to send an empty list rather than leave the
// key out. read_property and read_exit are declared in the header, which lets this table name them
// ahead of their definitions.
constexpr std::array<RecordMember<RoomWithDetails>, 9> kRoomWithDetailsMembers = {{
    {"room_number", true,
     [](const JsonValue& v, RoomWithDetails& r) { return store(read_room_number(v), r.room_number); }},
    {"title", true, [](const JsonValue& v, RoomWithDetails& r) { return store(text(v), r.title); }},
    {"description", true,
     [](const JsonValue& v, RoomWithDetails& r) { return store(text(v), r.description); }},
    {"level", true, [](const JsonValue& v, RoomWithDetails& r) { return store(base::read_i32(v), r.level); }},
    {"x", true, [](const JsonValue& v, RoomWithDetails& r) { return store(read_f32(v), r.x); }},
    {"y", true, [](const JsonValue& v, RoomWithDetails& r) { return store(read_f32(v), r.y); }},
    {"color", true, [](const JsonValue& v, RoomWithDetails& r) { return store(text(v), r.color); }},
    {"properties", true,
     [](const JsonValue& v, RoomWithDetails& r) { return store(read_list(v, read_property), r.properties); }},
    {"exits", true,
     [](const JsonValue& v, RoomWithDetails& r) { return store(read_list(v, read_exit), r.exits); }},
}};

// Of the thirteen keys only background_color may be missing, matching the one optional field of
// Label.
constexpr std::array<RecordMember<Label>, 13> kLabelMembers = {{
    {"id", true, [](const JsonValue& v, Label& r) { return store(read_id<LabelIdTag>(v), r.id); }},
    {"level", true, [](const JsonValue& v, Label& r) { return store(base::read_i32(v), r.level); }},
    {"x", true, [](const JsonValue& v, Label& r) { return store(read_f32(v), r.x); }},
    {"y", true, [](const JsonValue& v, Label& r) { return store(read_f32(v), r.y); }},
    {"width", true, [](const JsonValue& v, Label& r) { return store(read_f32(v), r.width); }},
    {"height", true, [](const JsonValue& v, Label& r) { return store(read_f32(v), r.height); }},
    {"horizontal_alignment", true,
     [](const JsonValue& v, Label& r) {
         return store(read_enum<HorizontalAlignment>(v), r.horizontal_alignment);
     }},
    {"vertical_alignment", true,
     [](const JsonValue& v, Label& r) {
         return store(read_enum<VerticalAlignment>(v), r.vertical_alignment);
     }},
    {"text", true, [](const JsonValue& v, Label& r) { return store(text(v), r.text); }},
    {"color", true, [](const JsonValue& v, Label& r) { return store(text(v), r.color); }},
    {"background_color", false,
     [](const JsonValue& v, Label& r) { return store(optional_text(v), r.background_color); }},
    {"font_size", true, [](const JsonValue& v, Label& r) { return store(base::read_i32(v), r.font_size); }},
    {"font_weight", true,
     [](const JsonValue& v, Label& r) { return store(base::read_i32(v), r.font_weight); }},
}};

// The rows marked false are exactly the optional fields of Shape: both colors and stroke_width.
constexpr std::array<RecordMember<Shape>, 11> kShapeMembers = {{
    {"id", true, [](const JsonValue& v, Shape& r) { return store(read_id<ShapeIdTag>(v), r.id); }},
    {"level", true, [](const JsonValue& v, Shape& r) { return store(base::read_i32(v), r.level); }},
    {"x", true, [](const JsonValue& v, Shape& r) { return store(read_f32(v), r.x); }},
    {"y", true, [](const JsonValue& v, Shape& r) { return store(read_f32(v), r.y); }},
    {"width", true, [](const JsonValue& v, Shape& r) { return store(read_f32(v), r.width); }},
    {"height", true, [](const JsonValue& v, Shape& r) { return store(read_f32(v), r.height); }},
    {"background_color", false,
     [](const JsonValue& v, Shape& r) { return store(optional_text(v), r.background_color); }},
    {"stroke_color", false,
     [](const JsonValue& v, Shape& r) { return store(optional_text(v), r.stroke_color); }},
    {"shape_type", true,
     [](const JsonValue& v, Shape& r) { return store(read_enum<ShapeType>(v), r.shape_type); }},
    {"border_radius", true, [](const JsonValue& v, Shape& r) { return store(read_f32(v), r.border_radius); }},
    {"stroke_width", false,
     [](const JsonValue& v, Shape& r) { return store(read_optional(v, read_f32), r.stroke_width); }},
}};

}  // namespace

Result<Property> read_property(const JsonValue& value) {
    return read_whole(value, "Property", kPropertyMembers);
}
Result<Area> read_area(const JsonValue& value) { return read_whole(value, "Area", kAreaMembers); }
Result<std::vector<Area>> read_area_list(const JsonValue& value) { return read_list(value, read_area); }
Result<Room> read_room(const JsonValue& value) { return read_whole(value, "Room", kRoomMembers); }
Result<RoomWithDetails> read_room_with_details(const JsonValue& value) {
    return read_whole(value, "RoomWithDetails", kRoomWithDetailsMembers);
}
// Weight can be absent in two ways, and each has its own default: a missing key keeps the value
// set here, a null is replaced in the table's row. Both end as 1.0.
Result<Exit> read_exit(const JsonValue& value) {
    Exit exit;
    // Has to come before read_record, or it would overwrite a weight just read. Without it a
    // missing key would leave Exit's own initial value, 0.0.
    exit.weight = kDefaultExitWeight;
    if (auto read = read_record(value, "Exit", kExitMembers, exit); !read)
        return std::unexpected(std::move(read.error()));
    return exit;
}
Result<Label> read_label(const JsonValue& value) { return read_whole(value, "Label", kLabelMembers); }
Result<Shape> read_shape(const JsonValue& value) { return read_whole(value, "Shape", kShapeMembers); }

// One pass sorts the members: from id, rooms and name, the rooms go straight into `details`, while
// id and name are kept for read_area. This fixes which error wins: first a list that fails to
// read, then a missing list, and last a fault in the area's own keys.
Result<AreaWithDetails> read_area_with_details(const JsonValue& value) {
    if (!value.is_object()) return std::unexpected(base::invalid_type(value, "struct AreaWithDetails"));
    AreaWithDetails details;
    // Index i stands for the list named at kLists[i] below; the two orders must agree.
    std::array<bool, 4> seen{};
    // The area's own keys (and unknown ones) are set aside in order and read as an Area once the lists are
    // in.
    JsonValue area_object;
    // read_area expects an object, so the collected members have to be marked as one.
    area_object.kind = JsonValue::Kind::Object;
    for (const JsonValue::Member* member : effective_members(value)) {
        const std::string& key = member->first;
        const JsonValue& v = member->second;
        // Starts as success, so a key that is merely set aside passes the check at the end of the
        // loop.
        Result<void> read;
        if (key == "properties") {
            read = store(read_list(v, read_property), details.properties);
            seen[0] = true;
        } else if (key == "rooms") {
            read = store(read_list(v, read_room_with_details), details.rooms);
            seen[1] = true;
        } else if (key == "labels") {
            read = store(read_list(v, read_label), details.labels);
            seen[2] = true;
        } else if (key == "shapes") {
            read = store(read_list(v, read_shape), details.shapes);
            seen[3] = true;
        } else {
            // A copy, because `value` is const. The four lists never come this way, so their
            // contents are not duplicated as JSON.
            area_object.members.push_back(*member);
        }
        if (!read) return std::unexpected(std::move(read.error()));
    }
    constexpr std::array<std::string_view, 4> kLists = {"properties", "rooms", "labels", "shapes"};
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        // Reports the first gap in the order of kLists, not of the input: with rooms and shapes
        // both missing, the error names rooms.
        if (!seen[i]) return std::unexpected(detail::missing_field(kLists[i]));
    }
    auto area = read_area(area_object);
    if (!area) return std::unexpected(std::move(area.error()));
    details.area = std::move(*area);
    return details;
}

}  // namespace quorle::map
