/*
 * Checks the conversions between JSON and map records in both directions, plus the merging of an
 * exit update. On the way in, parse turns text into a base::JsonValue and a read_* function turns
 * that into either a record or an error whose message is compared as text. A parameterised table
 * drives most failure wording through read_error, which reduces the readers' different result
 * types to one string, while separate tests look at values, defaults, float rounding and dates. On
 * the way out, to_body builds a request body and compact_json or pretty_json gives the text that
 * is compared.
 */
#include "map/src/lib/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.hpp"
#include "map/src/lib/json_read.hpp"
#include "map/src/lib/records_read.hpp"

namespace quorle::map {
namespace {

// Lower case with hyphens and no braces is the form to_string is expected to give back, so this
// text serves both as input and as expected output.
constexpr std::string_view kAreaIdText = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const AreaId kAreaId(Uuid::parse(kAreaIdText).value());

// Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and so cannot stand in a function
// that returns one. On bad JSON the failure is recorded together with the text, and a default
// JsonValue lets the caller carry on.
base::JsonValue parse(std::string_view text) {
    auto value = base::parse_json(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : base::JsonValue{};
}

// A complete exit as the service writes it.
constexpr std::string_view kExit = R"({"id":"11111111-1111-4111-8111-111111111111","from_direction":"East",
    "to_area_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","to_room_number":2,"to_direction":"West","path":null,
    "is_hidden":false,"is_closed":true,"is_locked":false,"weight":1,"command":"open door"})";

TEST(MapRecords, ReadsEveryMemberOfACompleteAreaWithDetails) {
    // The input mixes the accepted spellings on purpose: the area id is in upper case, one
    // property is an object and the other a two-element array, one alignment is a plain string and
    // the other a map with a null value. The member "extra" matches no field and must be skipped
    // with its nested content, and atlas_id is left out entirely.
    const std::string text = std::string(R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","user_id":null,
        "name":"Town","created_at":"2024-05-01T12:30:00.25+02:00","rev":41,"extra":{"nested":[1,2]},
        "properties":[{"name":"zone","value":"a"},["zone","b"]],
        "rooms":[{"room_number":1,"title":"Hall","description":"A hall.","level":0,"x":3,"y":-1.5,
                  "color":"#fff","properties":[],"exits":[)") +
                             std::string(kExit) + R"(]}],
        "labels":[{"id":"22222222-2222-4222-8222-222222222222","level":1,"x":0,"y":0,"width":10,"height":2,
                   "horizontal_alignment":"Center","vertical_alignment":{"Bottom":null},"text":"Town",
                   "color":"red","background_color":"","font_size":12,"font_weight":400}],
        "shapes":[{"id":"33333333-3333-4333-8333-333333333333","level":0,"x":1,"y":2,"width":3,"height":4,
                   "background_color":null,"shape_type":"RoundedRectangle","border_radius":2,"stroke_width":1}]})";
    const auto details = read_area_with_details(parse(text));
    // Must be an ASSERT, since the lines below dereference details and would have no value to read
    // after a failed read.
    ASSERT_TRUE(details.has_value()) << details.error().message();

    const Area& area = details->area;
    EXPECT_EQ(area.id, kAreaId);
    // The input id was in upper case, so this shows that letter case is lost on reading and that
    // writing gives lower case.
    EXPECT_EQ(area.id.to_string(), kAreaIdText);
    EXPECT_EQ(area.user_id, std::nullopt);
    EXPECT_EQ(area.atlas_id, std::nullopt);
    EXPECT_EQ(area.name, "Town");
    using namespace std::chrono;
    // The offset is subtracted to reach UTC: 12:30:00.25 at +02:00 is 10:30:00.250. The fraction
    // .25 means 250 ms, not 25.
    EXPECT_EQ(area.created_at, sys_days(2024y / May / 1) + 10h + 30min + 250ms);
    EXPECT_EQ(area.rev, 41);
    // Both properties have the name "zone". Comparing the whole vector shows that duplicates are
    // kept and that the order of the input is preserved.
    EXPECT_EQ(details->properties, (std::vector<Property>{{"zone", "a"}, {"zone", "b"}}));

    // The size is asserted before rooms[0] is taken, because indexing an empty vector is undefined
    // behaviour. The exits, labels and shapes below follow the same pattern.
    ASSERT_EQ(details->rooms.size(), 1u);
    const RoomWithDetails& room = details->rooms[0];
    EXPECT_EQ(room.room_number, RoomNumber{1});
    EXPECT_EQ(room.x, 3.0F);
    EXPECT_EQ(room.y, -1.5F);
    ASSERT_EQ(room.exits.size(), 1u);
    const Exit& exit = room.exits[0];
    EXPECT_EQ(exit.from_direction, ExitDirection::East);
    EXPECT_EQ(exit.to_area_id, kAreaId);
    EXPECT_EQ(exit.to_room_number, RoomNumber{2});
    EXPECT_EQ(exit.to_direction, ExitDirection::West);
    EXPECT_EQ(exit.path, std::nullopt);
    EXPECT_TRUE(exit.is_closed);
    EXPECT_EQ(exit.weight, 1.0F);
    EXPECT_EQ(exit.command, "open door");

    ASSERT_EQ(details->labels.size(), 1u);
    EXPECT_EQ(details->labels[0].horizontal_alignment, HorizontalAlignment::Center);
    EXPECT_EQ(details->labels[0].vertical_alignment, VerticalAlignment::Bottom);
    ASSERT_EQ(details->shapes.size(), 1u);
    EXPECT_EQ(details->shapes[0].background_color, std::nullopt);
    EXPECT_EQ(details->shapes[0].shape_type, ShapeType::RoundedRectangle);
}

// Selects the reader for a table row. A new enumerator needs its own case in read_error, otherwise
// its rows get "?" as their error.
enum class Kind { Area, AreaWithDetails, Room, Exit, Label, Shape };

// One row of the table. The name becomes part of the test's name, so it must be unique within the
// table and use just letters, digits and underscores, as GoogleTest requires.
struct ReadCase {
    const char* name;
    Kind kind;
    std::string json;
    // Empty: the read succeeds. Otherwise the error message, or its beginning when it ends in "...".
    std::string error;
};

std::string read_error(Kind kind, const base::JsonValue& value) {
    // The lambda is generic because each reader returns a different result type; it needs no more
    // than a test for success and error().message(). Success becomes the empty string, which is
    // how the table marks a read that should work.
    const auto message = [](const auto& result) { return result ? std::string() : result.error().message(); };
    switch (kind) {
        case Kind::Area:
            return message(read_area(value));
        case Kind::AreaWithDetails:
            return message(read_area_with_details(value));
        case Kind::Room:
            return message(read_room(value));
        case Kind::Exit:
            return message(read_exit(value));
        case Kind::Label:
            return message(read_label(value));
        case Kind::Shape:
            return message(read_shape(value));
    }
    // Reached when kind matches no case. The text is not empty, so such a row cannot pass as a
    // successful read.
    return "?";
}

// Nine elements with the closing bracket left off, so that cases can vary the length: adding "]"
// gives the complete array, adding ",1]" gives ten, and cutting at the last comma first gives
// eight. The cut relies on the date being last and containing no comma.
const std::string kRoomArray9 =
    R"(["0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",1,"t","d",0,0,0,"c","2024-01-01T00:00:00Z")";
// Members without braces or an outer comma, to be placed inside an object. The fields name and rev
// are left out deliberately, since several cases depend on them being missing.
const std::string kArea =
    R"("id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","created_at":"2024-01-01T00:00:00Z")";
const std::string kLists = R"("properties":[],"rooms":[],"labels":[],"shapes":[])";
// Ends after the second element with a comma, so a user must supply the remaining nine, from the
// target area id to the command, and the closing bracket.
const std::string kExitArray = R"(["11111111-1111-4111-8111-111111111111","North",)";
// Holds the fields of a room nested in an area. It has no area_id or created_at, which a room read
// on its own does carry.
const std::string kRoomFields =
    R"("room_number":1,"title":"t","description":"d","level":0,"x":0,"y":0,"color":"c")";

class RecordReadTable : public testing::TestWithParam<ReadCase> {};

TEST_P(RecordReadTable, ReadsOrFailsWithTheReadersMessage) {
    const ReadCase& c = GetParam();
    const std::string error = read_error(c.kind, parse(c.json));
    // The three dots are cut off and the rest is compared as a prefix: "UUID parsing failed: ..."
    // accepts any message that begins with "UUID parsing failed: ". This leaves the tail of the
    // message open.
    if (c.error.ends_with("...")) {
        EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 3))) << error;
    } else {
        // An empty expectation also comes here, as it does not end in "...", so a row meant to
        // succeed fails on any error message.
        EXPECT_EQ(error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MapRecords, RecordReadTable,
    testing::Values(
        ReadCase{"AreaWithoutOptionalIds", Kind::Area, "{" + kArea + R"(,"name":"n","rev":1})", ""},
        ReadCase{"AreaWithNullUserId", Kind::Area, "{" + kArea + R"(,"user_id":null,"name":"n","rev":1})",
                 ""},
        ReadCase{
            "AreaInBracesAndUpperCase", Kind::Area,
            R"({"id":"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}","name":"n","created_at":"2024-01-01T00:00:00Z",
                    "rev":1})",
            ""},
        ReadCase{"AreaWithoutRev", Kind::Area, "{" + kArea + R"(,"name":"n"})", "missing field `rev`"},
        ReadCase{"FirstMissingInMemberOrder", Kind::Area, "{" + kArea + "}", "missing field `name`"},
        ReadCase{"WrongValueBeforeMissingMember", Kind::Area, "{" + kArea + R"(,"rev":1.5})",
                 "invalid type: floating point, expected i64"},
        ReadCase{"ShortIdIsNoUuid", Kind::Area, R"({"id":"abc","name":"n"})", "UUID parsing failed: ..."},
        ReadCase{"IdOfAnotherKind", Kind::Area, R"({"id":7})",
                 "invalid type: integer, expected a UUID string"},
        ReadCase{"DateWithoutOffset", Kind::Area, R"({"created_at":"2024-01-01T00:00:00"})",
                 "premature end of input"},
        ReadCase{"DateOfAnotherKind", Kind::Area, R"({"created_at":5})",
                 "invalid type: integer, expected an RFC 3339 formatted date and time string"},
        ReadCase{"AreaAsString", Kind::Area, R"("Town")", "invalid type: string, expected struct Area"},
        ReadCase{"RoomArrayOneShort", Kind::Room, kRoomArray9.substr(0, kRoomArray9.rfind(',')) + "]",
                 "invalid length 8, expected struct Room with 9 elements"},
        ReadCase{"RoomArrayComplete", Kind::Room, kRoomArray9 + "]", ""},
        ReadCase{"RoomArrayOneLong", Kind::Room, kRoomArray9 + ",1]",
                 "invalid length 10, expected fewer elements in array"},
        ReadCase{
            "KeyInAnotherLetterCaseIsUnknown", Kind::Room,
            R"({"area_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","room_number":1,"Title":"t","description":"d",
                    "level":0,"x":0,"y":0,"color":"c","created_at":"2024-01-01T00:00:00Z"})",
            "missing field `title`"},
        ReadCase{"RoomNumberBeyondI32", Kind::Room, R"({"room_number":2147483648})",
                 "invalid value: integer out of range, expected i32"},
        ReadCase{"LevelWithAFraction", Kind::Room, R"({"level":3.0})",
                 "invalid type: floating point, expected i32"},
        ReadCase{"ExitArrayWithNullTarget", Kind::Exit,
                 kExitArray + R"(null,null,null,null,false,false,false,1,null])", ""},
        ReadCase{"ExitArrayWithTargetLeftOut", Kind::Exit,
                 kExitArray + R"(null,null,null,false,false,false,1,null])",
                 "invalid type: boolean, expected ..."},
        ReadCase{"ExitWithoutOptionalKeys", Kind::Exit,
                 R"({"id":"11111111-1111-4111-8111-111111111111","from_direction":"Up","is_hidden":false,
                    "is_closed":false,"is_locked":false,"weight":0.5})",
                 ""},
        ReadCase{"ExitWithoutWeight", Kind::Exit,
                 R"({"id":"11111111-1111-4111-8111-111111111111","from_direction":"Up","is_hidden":false,
                    "is_closed":false,"is_locked":false})",
                 ""},
        ReadCase{"ExitWithAWeightThatIsNoNumber", Kind::Exit, R"({"weight":"heavy"})",
                 "invalid type: string, expected f32"},
        ReadCase{"DirectionAsMapWithNull", Kind::Exit, R"({"from_direction":{"Northeast":null}})",
                 "missing field `id`"},
        ReadCase{
            "DirectionInLowerCase", Kind::Exit, R"({"from_direction":"northeast"})",
            "unknown variant `northeast`, expected one of `North`, `East`, `South`, `West`, `Up`, `Down`, "
            "`Northeast`, `Northwest`, `Southeast`, `Southwest`, `In`, `Out`, `Special`, `Other`"},
        ReadCase{"DirectionMapWithAValue", Kind::Exit, R"({"from_direction":{"Northeast":1}})",
                 "invalid type: integer, expected unit variant"},
        ReadCase{"DirectionAsEmptyMap", Kind::Exit, R"({"from_direction":{}})",
                 "invalid value: map, expected map with a single key"},
        ReadCase{"DirectionAsNumber", Kind::Exit, R"({"from_direction":3})",
                 "invalid type: integer, expected string or map"},
        ReadCase{"LabelWithNullBackground", Kind::Label,
                 R"({"id":"22222222-2222-4222-8222-222222222222","level":0,"x":0,"y":0,"width":1,"height":1,
                    "horizontal_alignment":"Left","vertical_alignment":"Top","text":"t","color":"c",
                    "background_color":null,"font_size":12,"font_weight":400})",
                 ""},
        ReadCase{"ShapeWithNullBackground", Kind::Shape,
                 R"({"id":"33333333-3333-4333-8333-333333333333","level":0,"x":0,"y":0,"width":1,"height":1,
                    "background_color":null,"shape_type":"Rectangle","border_radius":0,"stroke_width":1})",
                 ""},
        ReadCase{"DetailsAsArray", Kind::AreaWithDetails, "[]",
                 "invalid type: sequence, expected struct AreaWithDetails"},
        ReadCase{"DetailsListsCheckedBeforeTheArea", Kind::AreaWithDetails,
                 R"({"properties":[],"rooms":[],"shapes":[]})", "missing field `labels`"},
        ReadCase{"DetailsAreaMissingAfterLists", Kind::AreaWithDetails,
                 "{" + kLists + R"(,"name":"n","rev":1})", "missing field `id`"},
        ReadCase{"DetailsWithUnknownKey", Kind::AreaWithDetails,
                 "{" + kArea + "," + kLists + R"(,"name":"n","rev":1,"owner":{"x":[null]}})", ""},
        ReadCase{"DetailsListAsNull", Kind::AreaWithDetails, "{" + kArea + R"(,"properties":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"RoomExitsAsNull", Kind::AreaWithDetails,
                 "{" + kArea + R"(,"rooms":[{)" + kRoomFields + R"(,"properties":[],"exits":null}]})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"OneBadExitFailsTheArea", Kind::AreaWithDetails,
                 "{" + kArea + R"(,"name":"n","rev":1,"properties":[],"labels":[],"shapes":[],"rooms":[{)" +
                     kRoomFields + R"(,"properties":[],"exits":[)" + kExitArray +
                     R"(null,null,null,null,false,false,false,"heavy",null]]}]})",
                 "invalid type: string, expected f32"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// What the service may hold without a value, because it was created without one (or, for a weight, written
// as null from a number that was not finite), reads as it was created; one such member must not fail a whole
// area.
TEST(MapRecords, ReadsMembersCreatedWithoutAValueAsTheyWereCreated) {
    // Left without its closing brace so that each use can add a weight member or just "}".
    const std::string exit_head = R"({"id":"11111111-1111-4111-8111-111111111111","from_direction":"Up",)"
                                  R"("is_hidden":false,"is_closed":false,"is_locked":false)";
    // A null weight and an absent one must give the same default. The loop keeps both forms under
    // one expectation, and the suffix is printed to tell which one failed.
    for (const std::string& weight : {std::string(R"(,"weight":null})"), std::string("}")}) {
        const auto exit = read_exit(parse(exit_head + weight));
        ASSERT_TRUE(exit.has_value()) << weight << ": " << exit.error().message();
        EXPECT_EQ(exit->weight, kDefaultExitWeight) << weight;
    }
    // Guards against the default replacing a weight that was really given.
    EXPECT_EQ(read_exit(parse(exit_head + R"(,"weight":0.5})"))->weight, 0.5F);

    // The key background_color is absent here, whereas the table above covers it as null; both
    // must read successfully.
    const auto label = read_label(parse(R"({"id":"22222222-2222-4222-8222-222222222222","level":0,"x":0,"y":0,
        "width":1,"height":1,"horizontal_alignment":"Left","vertical_alignment":"Top","text":"t","color":"c",
        "font_size":12,"font_weight":400})"));
    ASSERT_TRUE(label.has_value()) << label.error().message();
    EXPECT_EQ(label->background_color, std::nullopt);

    const std::string shape_head = R"({"id":"33333333-3333-4333-8333-333333333333","level":0,"x":0,"y":0,)"
                                   R"("width":1,"height":1,"shape_type":"Rectangle","border_radius":0)";
    EXPECT_EQ(read_shape(parse(shape_head + R"(,"stroke_width":null})")).value().stroke_width, std::nullopt);
    // An absent stroke_width and a null one both read as no value. Unlike the exit's weight, no
    // default number is put in its place.
    EXPECT_EQ(read_shape(parse(shape_head + "}")).value().stroke_width, std::nullopt);
    EXPECT_EQ(read_shape(parse(shape_head + R"(,"stroke_width":2})")).value().stroke_width, 2.0F);
}

TEST(MapRecords, RepeatedKeyKeepsItsLastValue) {
    // The repeated key is neither an error nor settled by the first occurrence: "first" is read
    // and then replaced by "last", even with another member in between.
    const auto area = read_area(parse("{" + kArea + R"(,"name":"first","rev":1,"name":"last"})"));
    ASSERT_TRUE(area.has_value()) << area.error().message();
    EXPECT_EQ(area->name, "last");
}

TEST(MapRecords, FloatsReadIntegersAndRoundBeyondRangeToInfinity) {
    // The search text finds the last two zeros before "c", so the cut keeps the level and drops x
    // and y along with what follows. The new tail supplies x as the integer 3 and y as 1e39, which
    // is beyond the largest float of about 3.4e38.
    const auto room = read_room(parse(kRoomArray9.substr(0, kRoomArray9.find(",0,0,\"c\"")) +
                                      R"(,3,1e39,"c","2024-01-01T00:00:00Z"])"));
    ASSERT_TRUE(room.has_value()) << room.error().message();
    EXPECT_EQ(room->x, 3.0F);
    EXPECT_EQ(room->y, std::numeric_limits<float>::infinity());
    // Too small for a float, so it underflows to zero. Negative zero compares equal to 0.0F, so
    // the sign of the result is not tested.
    EXPECT_EQ(read_f32(parse("-1e-60")).value(), 0.0F);
    EXPECT_EQ(read_f32(parse("0.1")).value(), 0.1F);
}

TEST(MapRecords, DateTimesAreKeptInUtc) {
    using namespace std::chrono;
    // The same instant for the three spellings below: 12:30 minus 2 h, 10:30 as it stands, and
    // 08:00 plus 2 h 30 min. The third also has a lower-case "t" as separator.
    const DateTime expected = sys_days(2024y / May / 1) + 10h + 30min;
    for (const char* text :
         {"2024-05-01T12:30:00+02:00", "2024-05-01T10:30:00Z", "2024-05-01t08:00:00-02:30"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_rfc3339(text).value(), expected);
    }
    // Digits after the sixth are cut off, not rounded: .123456789123 would round to 123457 µs, but
    // 123456 is expected.
    EXPECT_EQ(parse_rfc3339("2024-05-01T10:30:00.123456789123Z").value(), expected + 123456us);
    // Every year RFC 3339 can write: a far-off created_at must not lose the whole map at start.
    EXPECT_EQ(parse_rfc3339("9999-12-31T23:59:59Z").value(),
              sys_days(9999y / December / 31) + 23h + 59min + 59s);
    // A signed 64-bit count of nanoseconds from 1970 covers roughly the years 1677 to 2262, so
    // this date and the one in 9999 would overflow it. DateTime must keep a tick coarse enough for
    // both.
    EXPECT_EQ(parse_rfc3339("1600-01-01T00:00:00Z").value(), sys_days(1600y / January / 1));
    // Applying the offset moves the result to 23:00 on 31 December of the year before year 0, so
    // the UTC value may lie outside the years that the text form can express.
    EXPECT_EQ(parse_rfc3339("0000-01-01T00:00:00+01:00").value(), sys_days(0y / January / 1) - 1h);
    // In order: a day that February lacks, hour 24, missing seconds, text after the offset, and an
    // offset hour of one digit. The fourth shows that the whole input must be consumed, not just a
    // valid beginning.
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:30Z",
                            "2024-05-01T10:30:00Zjunk", "2024-05-01 10:30:00+2:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_rfc3339(bad).has_value());
    }
}

TEST(MapRecords, RequestBodiesWriteEveryMemberInOrder) {
    struct BodyCase {
        BodyJson body;
        std::string compact;
    };
    // JSON has no notation for NaN or infinity, so both are expected as null, which makes this
    // body identical to one where x and y were never set.
    RoomUpdates not_finite;
    not_finite.x = std::numeric_limits<float>::quiet_NaN();
    not_finite.y = std::numeric_limits<float>::infinity();
    // A new shape writes its untouched numbers as 0.0 and its type as "Rectangle", whereas an
    // update writes null for what is unset.
    NewShape shape;
    shape.border_radius = 2.5F;
    ExitUpdates exit;
    exit.from_direction = ExitDirection::Northeast;
    exit.to_area_id = kAreaId;
    exit.to_room_number = RoomNumber{-3};
    // Expected as 0.1, the shortest text that reads back as the same float. Widening to double
    // before printing would give 0.10000000149011612.
    exit.weight = 0.1F;
    exit.path = "a\"b\\c\n\x01é";
    // The expected texts fix the order of members as well as their values, since the comparison is
    // on the whole string. Unset members appear as null instead of being dropped. An atlas_id left
    // unset and one given as an empty optional both write null. Whole floats keep ".0", as in 1.0,
    // while the integer level does not.
    const BodyCase cases[] = {
        {RoomUpdates{.title = "Hall"}.to_body(),
         R"({"title":"Hall","description":null,"level":null,"x":null,"y":null,"color":null})"},
        {not_finite.to_body(),
         R"({"title":null,"description":null,"level":null,"x":null,"y":null,"color":null})"},
        {RoomUpdates{.level = -2, .x = 1.0F, .y = 1e-7F}.to_body(),
         R"({"title":null,"description":null,"level":-2,"x":1.0,"y":1e-07,"color":null})"},
        {AreaUpdates{.name = "Renamed"}.to_body(), R"({"name":"Renamed","atlas_id":null})"},
        {AreaUpdates{.atlas_id = std::optional<Uuid>()}.to_body(), R"({"name":null,"atlas_id":null})"},
        {AreaUpdates{.atlas_id = kAreaId.uuid()}.to_body(),
         R"({"name":null,"atlas_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"})"},
        {NewArea{.name = "New"}.to_body(), R"({"name":"New","atlas_id":null})"},
        {shape.to_body(),
         R"({"level":0,"x":0.0,"y":0.0,"width":0.0,"height":0.0,"background_color":null,"stroke_color":null,)"
         R"("shape_type":"Rectangle","border_radius":2.5,"stroke_width":null})"},
        {exit.to_body(),
         R"({"from_direction":"Northeast","to_area_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","to_room_number":-3,)"
         R"("to_direction":null,"path":"a\"b\\c\n\u0001é","is_hidden":null,"is_closed":null,"is_locked":null,)"
         R"("weight":0.1,"command":null})"},
        {LabelUpdates{}.to_body(),
         R"({"level":null,"x":null,"y":null,"width":null,"height":null,"horizontal_alignment":null,)"
         R"("vertical_alignment":null,"text":null,"color":null,"background_color":null,"font_size":null,)"
         R"("font_weight":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_json(c.body), c.compact);
}

TEST(MapRecords, PrettyBodyPutsEachMemberOnItsOwnLine) {
    // The pretty form indents by two spaces, puts a space after the colon, which the compact form
    // lacks, and has no newline at the end.
    EXPECT_EQ(pretty_json(NewArea{.name = "New"}.to_body()),
              "{\n  \"name\": \"New\",\n  \"atlas_id\": null\n}");
}

TEST(MapRecords, ExitUpdateMergesFlagsAndReplacesTargetAsAGroup) {
    // Initialised by position. The three booleans are is_hidden, is_closed and is_locked, so
    // reordering members of the same type in Exit would still compile but change what this test
    // says.
    const Exit existing{ExitId(Uuid::from_u64_pair(1, 1)),
                        ExitDirection::South,
                        kAreaId,
                        RoomNumber{4},
                        ExitDirection::North,
                        "path",
                        true,
                        false,
                        true,
                        2.0F,
                        "knock"};
    // Only is_closed is set. The direction, the other two flags and the weight keep their old
    // values, but target area, room number, target direction, path and command are taken from the
    // update even when unset, so they become empty. A caller that wants to change one flag and
    // keep the target must send the target again.
    const Exit closed = Exit::apply_updates(ExitUpdates{.is_closed = true}, existing);
    EXPECT_EQ(closed, (Exit{existing.id, ExitDirection::South, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, true, true, true, 2.0F, std::nullopt}));

    // The hidden and locked flags go from true to false here, which shows that a false in the
    // update counts as a value and is not mistaken for unset. The id is not part of the updates
    // and stays that of the existing exit.
    const ExitUpdates all{ExitDirection::Up,
                          AreaId(Uuid::from_u64_pair(9, 9)),
                          RoomNumber{7},
                          ExitDirection::Down,
                          "p2",
                          false,
                          false,
                          false,
                          0.5F,
                          "c2"};
    EXPECT_EQ(Exit::apply_updates(all, existing),
              (Exit{existing.id, ExitDirection::Up, AreaId(Uuid::from_u64_pair(9, 9)), RoomNumber{7},
                    ExitDirection::Down, "p2", false, false, false, 0.5F, "c2"}));
}

}  // namespace
}  // namespace quorle::map
