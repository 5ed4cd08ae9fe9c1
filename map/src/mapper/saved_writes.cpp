/*
 * Turns a queue of sync operations into JSON text and back, and keeps that text in a file between
 * runs. Writing visits each operation and puts out an object with its kind and fields; reading
 * chooses by kind, takes the fields by name and fills update records through the member tables.
 * The two directions share no schema, so the kind names, the field names and the tables have to be
 * changed together. Reading is all or nothing: one bad entry fails the whole list, and the file is
 * then moved aside instead of being replayed in part.
 */
#include "map/src/mapper/saved_writes.hpp"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/overloaded.hpp"
#include "base/path_text.hpp"
#include "map/src/lib/json_read.hpp"
#include "map/src/lib/json_write.hpp"

namespace quorle::map {
namespace {

using base::JsonValue;
using base::Result;
using namespace sync_operation;

// Both the writer and the parser use this name. Changing it would make files that are already
// saved fail as lacking the field.
constexpr std::string_view kListName = "unsent_map_writes";

// The nested type keeps two outcomes apart: a value of the wrong sort is the Result's error, while
// no value is a good Result holding an empty optional.
Result<std::optional<std::string>> opt_text(const JsonValue& v) {
    return read_optional(v, base::read_string);
}
Result<std::optional<std::int32_t>> opt_i32(const JsonValue& v) { return read_optional(v, base::read_i32); }
Result<std::optional<float>> opt_f32(const JsonValue& v) { return read_optional(v, read_f32); }
Result<std::optional<bool>> opt_bool(const JsonValue& v) { return read_optional(v, base::read_bool); }
template <MapEnum E>
Result<std::optional<E>> opt_enum(const JsonValue& v) {
    return read_optional(v, read_enum<E>);
}

// Null in a saved body stands for both "leave" and "clear", as it does on the wire.
constexpr std::array<RecordMember<AreaUpdates>, 2> kAreaUpdates = {{
    {"name", false, [](const JsonValue& v, AreaUpdates& r) { return store(opt_text(v), r.name); }},
    {"atlas_id", false,
     [](const JsonValue& v, AreaUpdates& r) -> Result<void> {
         auto id = read_optional(v, read_uuid);
         if (!id) return std::unexpected(std::move(id.error()));
         if (*id) r.atlas_id = *id;
         return {};
     }},
}};

// The names have to match what RoomUpdates::to_body writes, because operation_body saves through
// it and read_operation reads back through this table. A new field needs a row here, or its saved
// value will not be restored. The row count is spelled out, so it has to grow with the rows.
constexpr std::array<RecordMember<RoomUpdates>, 6> kRoomUpdates = {{
    {"title", false, [](const JsonValue& v, RoomUpdates& r) { return store(opt_text(v), r.title); }},
    {"description", false,
     [](const JsonValue& v, RoomUpdates& r) { return store(opt_text(v), r.description); }},
    {"level", false, [](const JsonValue& v, RoomUpdates& r) { return store(opt_i32(v), r.level); }},
    {"x", false, [](const JsonValue& v, RoomUpdates& r) { return store(opt_f32(v), r.x); }},
    {"y", false, [](const JsonValue& v, RoomUpdates& r) { return store(opt_f32(v), r.y); }},
    {"color", false, [](const JsonValue& v, RoomUpdates& r) { return store(opt_text(v), r.color); }},
}};

// Directions, ids and room numbers go through their own readers, so a malformed one fails here,
// when the file is read, and not later when the write is sent. With a body of {"weight": 2.5}, the
// weight row alone has a value to store.
constexpr std::array<RecordMember<ExitUpdates>, 10> kExitUpdates = {{
    {"from_direction", false,
     [](const JsonValue& v, ExitUpdates& r) { return store(opt_enum<ExitDirection>(v), r.from_direction); }},
    {"to_area_id", false,
     [](const JsonValue& v, ExitUpdates& r) {
         return store(read_optional(v, read_id<AreaIdTag>), r.to_area_id);
     }},
    {"to_room_number", false,
     [](const JsonValue& v, ExitUpdates& r) {
         return store(read_optional(v, read_room_number), r.to_room_number);
     }},
    {"to_direction", false,
     [](const JsonValue& v, ExitUpdates& r) { return store(opt_enum<ExitDirection>(v), r.to_direction); }},
    {"path", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_text(v), r.path); }},
    {"is_hidden", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_bool(v), r.is_hidden); }},
    {"is_closed", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_bool(v), r.is_closed); }},
    {"is_locked", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_bool(v), r.is_locked); }},
    {"weight", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_f32(v), r.weight); }},
    {"command", false, [](const JsonValue& v, ExitUpdates& r) { return store(opt_text(v), r.command); }},
}};

// Positions and sizes are read as floats, but level, font_size and font_weight as 32-bit integers.
// The two alignments look alike in JSON and differ in their enum type, so each row must name its
// own.
constexpr std::array<RecordMember<LabelUpdates>, 12> kLabelUpdates = {{
    {"level", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_i32(v), r.level); }},
    {"x", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_f32(v), r.x); }},
    {"y", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_f32(v), r.y); }},
    {"width", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_f32(v), r.width); }},
    {"height", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_f32(v), r.height); }},
    {"horizontal_alignment", false,
     [](const JsonValue& v, LabelUpdates& r) {
         return store(opt_enum<HorizontalAlignment>(v), r.horizontal_alignment);
     }},
    {"vertical_alignment", false,
     [](const JsonValue& v, LabelUpdates& r) {
         return store(opt_enum<VerticalAlignment>(v), r.vertical_alignment);
     }},
    {"text", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_text(v), r.text); }},
    {"color", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_text(v), r.color); }},
    {"background_color", false,
     [](const JsonValue& v, LabelUpdates& r) { return store(opt_text(v), r.background_color); }},
    {"font_size", false, [](const JsonValue& v, LabelUpdates& r) { return store(opt_i32(v), r.font_size); }},
    {"font_weight", false,
     [](const JsonValue& v, LabelUpdates& r) { return store(opt_i32(v), r.font_weight); }},
}};

// Several rows share names with the label table, yet the tables are not interchangeable: each
// reader stores into its own record type. The caller picks the table by the operation's kind.
constexpr std::array<RecordMember<ShapeUpdates>, 10> kShapeUpdates = {{
    {"level", false, [](const JsonValue& v, ShapeUpdates& r) { return store(opt_i32(v), r.level); }},
    {"x", false, [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.x); }},
    {"y", false, [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.y); }},
    {"width", false, [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.width); }},
    {"height", false, [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.height); }},
    {"background_color", false,
     [](const JsonValue& v, ShapeUpdates& r) { return store(opt_text(v), r.background_color); }},
    {"stroke_color", false,
     [](const JsonValue& v, ShapeUpdates& r) { return store(opt_text(v), r.stroke_color); }},
    {"shape_type", false,
     [](const JsonValue& v, ShapeUpdates& r) { return store(opt_enum<ShapeType>(v), r.shape_type); }},
    {"border_radius", false,
     [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.border_radius); }},
    {"stroke_width", false,
     [](const JsonValue& v, ShapeUpdates& r) { return store(opt_f32(v), r.stroke_width); }},
}};

// Indexed by the variant's index, so the order must be that of the alternatives in SyncOperation:
// index 4 has to be UpsertRoom. Two swapped names would still compile and save writes under the
// wrong kind. The names are also stored in files, so renaming one makes older files unreadable.
constexpr std::array<std::string_view, 14> kKinds = {
    "UpdateArea",  "DeleteArea",      "SetAreaProperty",    "DeleteAreaProperty", "UpsertRoom",
    "DeleteRoom",  "SetRoomProperty", "DeleteRoomProperty", "UpdateExit",         "DeleteExit",
    "UpdateLabel", "DeleteLabel",     "UpdateShape",        "DeleteShape",
};

// Gives a flat object that starts with the kind. A DeleteRoom, for example, becomes kind, area_id
// and room_number, which are the members that read_operation asks for under that kind.
BodyJson operation_body(const SyncOperation& operation) {
    BodyJson body = BodyJson::object();
    body["kind"] = std::string(kKinds[operation.index()]);
    const auto with = [&](std::string_view name, BodyJson value) {
        body[std::string(name)] = std::move(value);
    };
    // A room key is stored as two members of the operation itself, not as a nested object;
    // Fields::room_key puts the two together again.
    const auto with_key = [&](const RoomKey& key) {
        with("area_id", body_value(key.area_id));
        with("room_number", body_value(key.room_number));
    };
    // There is a handler for each alternative and no catch-all, so a new operation type does not
    // compile until it is handled here. Nothing forces the same for kKinds and read_operation,
    // which need their entries added by hand.
    std::visit(base::Overloaded{
                   [&](const UpdateArea& op) {
                       with("area_id", body_value(op.area_id));
                       with("name", op.name);
                   },
                   [&](const DeleteArea& op) { with("area_id", body_value(op.area_id)); },
                   [&](const SetAreaProperty& op) {
                       with("area_id", body_value(op.area_id));
                       with("name", op.name);
                       with("value", op.value);
                   },
                   [&](const DeleteAreaProperty& op) {
                       with("area_id", body_value(op.area_id));
                       with("name", op.name);
                   },
                   [&](const UpsertRoom& op) {
                       with_key(op.room_key);
                       // The updates get an object of their own, so their member names cannot
                       // collide with those of the operation, and the reader can hand that object
                       // whole to the member table.
                       with("updates", op.updates.to_body());
                   },
                   [&](const DeleteRoom& op) { with_key(op.room_key); },
                   [&](const SetRoomProperty& op) {
                       with_key(op.room_key);
                       with("name", op.name);
                       with("value", op.value);
                   },
                   [&](const DeleteRoomProperty& op) {
                       with_key(op.room_key);
                       with("name", op.name);
                   },
                   [&](const UpdateExit& op) {
                       // An exit is addressed by its area and its own id. The room it leaves from
                       // is not saved, unlike in the room operations.
                       with("area_id", body_value(op.area_id));
                       with("exit_id", body_value(op.exit_id));
                       with("updates", op.updates.to_body());
                   },
                   [&](const DeleteExit& op) {
                       with("area_id", body_value(op.area_id));
                       with("exit_id", body_value(op.exit_id));
                   },
                   [&](const UpdateLabel& op) {
                       with("area_id", body_value(op.area_id));
                       with("label_id", body_value(op.label_id));
                       with("updates", op.updates.to_body());
                   },
                   [&](const DeleteLabel& op) {
                       with("area_id", body_value(op.area_id));
                       with("label_id", body_value(op.label_id));
                   },
                   [&](const UpdateShape& op) {
                       // Labels and shapes have the same layout as exits, but the name of the id
                       // member differs. The kind tells the reader which one to expect.
                       with("area_id", body_value(op.area_id));
                       with("shape_id", body_value(op.shape_id));
                       with("updates", op.updates.to_body());
                   },
                   [&](const DeleteShape& op) {
                       with("area_id", body_value(op.area_id));
                       with("shape_id", body_value(op.shape_id));
                   },
               },
               operation);
    return body;
}

// The members of one operation object, looked up by name.
class Fields {
  public:
    explicit Fields(const JsonValue& object) : object_(object) {}

    // Scans the members anew for each lookup, which is cheap for the handful an operation has. The
    // result points to the value and does not copy it, so it is good for as long as the parsed
    // document is.
    [[nodiscard]] Result<const JsonValue*> get(std::string_view name) const {
        for (const JsonValue::Member* member : effective_members(object_)) {
            if (member->first == name) return &member->second;
        }
        return base::fail(fmt::format("missing field `{}`", name));
    }
    // The return type is the reader's own Result, so a missing field and a value the reader
    // refuses reach the caller in the same form.
    template <class F>
    [[nodiscard]] std::invoke_result_t<F&, const JsonValue&> read(std::string_view name, F reader) const {
        auto value = get(name);
        if (!value) return std::unexpected(std::move(value.error()));
        return reader(**value);
    }
    [[nodiscard]] Result<std::string> text(std::string_view name) const {
        return read(name, [](const JsonValue& v) { return base::read_string(v); });
    }
    template <class Tag>
    [[nodiscard]] Result<TypedId<Tag>> id(std::string_view name) const {
        return read(name, [](const JsonValue& v) { return read_id<Tag>(v); });
    }
    [[nodiscard]] Result<AreaId> area_id() const { return id<AreaIdTag>("area_id"); }
    // Reads the area first, so when both parts are bad the error names the area.
    [[nodiscard]] Result<RoomKey> room_key() const {
        auto area = area_id();
        if (!area) return std::unexpected(std::move(area.error()));
        auto number = read("room_number", [](const JsonValue& v) { return read_room_number(v); });
        if (!number) return std::unexpected(std::move(number.error()));
        return RoomKey{*area, *number};
    }

  private:
    // A reference, not a copy: the JSON object has to outlive this reader. In read_operation it
    // does, as the caller holds the parsed document.
    const JsonValue& object_;
};

// Builds `Op` from the results in order, or passes the first failure on.
template <class Op, class... Parts>
Result<SyncOperation> make(Result<Parts>... parts) {
    std::optional<base::Error> failure;
    const auto check = [&](auto& part) {
        // Keeps the earliest failure. The comma fold below runs from left to right, so with a good
        // room key but both name and value missing, the error reported is the one for name.
        if (!part && !failure) failure = part.error();
    };
    (check(parts), ...);
    if (failure) return std::unexpected(std::move(*failure));
    // Reached once all parts are known to hold values, so the dereferences are valid. The parts
    // fill Op's fields by position: two texts passed in the wrong order, such as value before
    // name, would compile unnoticed.
    return SyncOperation(Op{std::move(*parts)...});
}

// The kind decides which fields are looked up. Other members of the operation object are not
// examined, so an extra one beside them does no harm.
Result<SyncOperation> read_operation(const JsonValue& value) {
    if (!value.is_object()) return std::unexpected(base::invalid_type(value, "a map write"));
    const Fields f(value);
    auto kind = f.text("kind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    // The tables differ in type, hence the generic parameter. The updates member itself must be
    // present: without it the operation fails as lacking a field, even if no single update would
    // have been set.
    const auto updates = [&](auto& members, std::string_view name) {
        return f.read("updates", [&](const JsonValue& v) { return read_whole(v, name, members); });
    };
    // From here on each name must be spelled as in kKinds, and the arguments must follow the field
    // order of the operation type, since make fills it by position.
    if (*kind == "UpdateArea") return make<UpdateArea>(f.area_id(), f.text("name"));
    if (*kind == "DeleteArea") return make<DeleteArea>(f.area_id());
    if (*kind == "SetAreaProperty")
        return make<SetAreaProperty>(f.area_id(), f.text("name"), f.text("value"));
    if (*kind == "DeleteAreaProperty") return make<DeleteAreaProperty>(f.area_id(), f.text("name"));
    if (*kind == "UpsertRoom") return make<UpsertRoom>(f.room_key(), updates(kRoomUpdates, "RoomUpdates"));
    if (*kind == "DeleteRoom") return make<DeleteRoom>(f.room_key());
    if (*kind == "SetRoomProperty")
        return make<SetRoomProperty>(f.room_key(), f.text("name"), f.text("value"));
    if (*kind == "DeleteRoomProperty") return make<DeleteRoomProperty>(f.room_key(), f.text("name"));
    if (*kind == "UpdateExit") {
        return make<UpdateExit>(f.area_id(), f.id<ExitIdTag>("exit_id"),
                                updates(kExitUpdates, "ExitUpdates"));
    }
    if (*kind == "DeleteExit") return make<DeleteExit>(f.area_id(), f.id<ExitIdTag>("exit_id"));
    if (*kind == "UpdateLabel") {
        return make<UpdateLabel>(f.area_id(), f.id<LabelIdTag>("label_id"),
                                 updates(kLabelUpdates, "LabelUpdates"));
    }
    if (*kind == "DeleteLabel") return make<DeleteLabel>(f.area_id(), f.id<LabelIdTag>("label_id"));
    if (*kind == "UpdateShape") {
        return make<UpdateShape>(f.area_id(), f.id<ShapeIdTag>("shape_id"),
                                 updates(kShapeUpdates, "ShapeUpdates"));
    }
    if (*kind == "DeleteShape") return make<DeleteShape>(f.area_id(), f.id<ShapeIdTag>("shape_id"));
    // An unknown kind is an error and is not skipped. Later writes may build on the one that was
    // not understood, and failing lets read_saved_writes keep the file whole.
    return base::fail(fmt::format("unknown kind of map write `{}`", *kind));
}

// A free name beside `file` for keeping an unreadable one.
std::filesystem::path aside_name(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    // Appends to the full name and leaves the extension in place, so a file w.json becomes
    // w.json.unreadable.
    aside += ".unreadable";
    std::error_code error;
    // Numbering starts at 2 because the plain suffix counts as the first: w.json.unreadable, then
    // w.json.unreadable-2, then -3. When the check itself fails, exists returns false, which ends
    // the loop instead of letting it run on.
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = file;
        aside += fmt::format(".unreadable-{}", n);
    }
    return aside;
}

}  // namespace

// The front of the queue comes first in the list, and parse_saved_writes keeps that order. The
// order matters, since a later write may depend on an earlier one.
std::string saved_writes_text(const std::deque<SyncOperation>& operations) {
    BodyJson list = BodyJson::array();
    for (const SyncOperation& operation : operations) list.push_back(operation_body(operation));
    BodyJson file = BodyJson::object();
    file[std::string(kListName)] = std::move(list);
    return pretty_json(file);
}

Result<std::vector<SyncOperation>> parse_saved_writes(std::string_view text) {
    auto parsed = base::parse_json(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // Text that is valid JSON but not an object takes the same path as an object without the list,
    // so a bare [] is reported as a missing field.
    const JsonValue* list = parsed->is_object() ? parsed->find(kListName) : nullptr;
    if (list == nullptr) return base::fail(fmt::format("missing field `{}`", kListName));
    if (!list->is_array()) return std::unexpected(base::invalid_type(*list, "a sequence"));
    std::vector<SyncOperation> operations;
    operations.reserve(list->items.size());
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        auto operation = read_operation(list->items[i]);
        // Counted from one for the reader of the message: a fault at index 1 is reported as map
        // write 2, with the cause attached. Operations already read are discarded with the local
        // vector.
        if (!operation) return base::fail(fmt::format("map write {}", i + 1), std::move(operation.error()));
        operations.push_back(std::move(*operation));
    }
    return operations;
}

Result<void> save_writes(const std::filesystem::path& file, const std::deque<SyncOperation>& operations) {
    // With nothing unsent, an older file has to go; left in place, it would have its writes queued
    // again by the next start. A file that is not there is no error for remove.
    if (operations.empty()) {
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error)
            return base::fail(
                fmt::format("could not remove {}: {}", base::plain_path(file), error.message()));
        return {};
    }
    std::error_code error;
    // The outcome is not examined here: if the directory is missing after this, the write below
    // fails and its error goes to the caller. A bare file name has an empty parent path and needs
    // no directory.
    std::filesystem::create_directories(file.parent_path(), error);
    return base::write_file_atomically(file, saved_writes_text(operations));
}

// A missing file is the normal case and gives no operations and no message. A file that reads well
// is left where it is; this function moves just the unreadable ones.
SavedWrites read_saved_writes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return {};
    // Starts out as a failure, which stands when the path is something other than a regular file,
    // such as a directory. That case is then moved aside like a file with bad contents.
    Result<std::vector<SyncOperation>> operations = base::fail("not a file");
    if (std::filesystem::is_regular_file(file, error)) {
        // Binary mode hands the parser the bytes as they are on disk, with no line-end translation
        // on Windows.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        operations = in.bad() ? base::fail("could not be read") : parse_saved_writes(text.str());
    }
    if (operations) return SavedWrites{std::move(*operations), std::nullopt};

    // The next save_writes would replace the file, or delete it when the queue is empty. Moving it
    // away first keeps its contents for someone to look at.
    const std::filesystem::path aside = aside_name(file);
    std::filesystem::rename(file, aside, error);
    const std::string reason = operations.error().full_description();
    // Tests the rename alone, because a successful rename clears the code left by earlier calls.
    // The file is then still under its old name, so the message must not claim that a copy was
    // kept.
    if (error) {
        return SavedWrites{
            {},
            fmt::format("The map writes saved in {} could not be read ({}), and the file could "
                        "not be moved aside: {}",
                        base::plain_path(file), reason, error.message())};
    }
    // The operations are empty here too, so the caller goes on without the saved writes and has
    // the message to show, with both the reason and the new name.
    return SavedWrites{
        {},
        fmt::format("The map writes saved in {} could not be read ({}); the file is kept as {}",
                    base::plain_path(file), reason, base::plain_path(aside))};
}

}  // namespace quorle::map
