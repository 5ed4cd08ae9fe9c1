// The cloud backend against a local stand-in for the map service: the request of each of the twenty
// operations, how answers become records or errors, time-outs, the API key's safety and the log lines.

#include "map/src/backends/cloud/cloud_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "map/tests/support/map_service/local_map_service.hpp"

namespace quorle::map {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::LocalMapService;
using testing::ScriptedAnswer;
using ::testing::StartsWith;

// Has to be a text that turns up nowhere else in the log, because the log test searches whole
// lines for it.
constexpr const char* kKey = "secret-key-4711";
// Short enough that a stalled answer fails the test quickly.
constexpr HttpTimeouts kFastTimeouts{.connect = 2s, .low_speed = 1s};

// The canonical texts that paths and JSON must carry. The same constants feed the placeholders of
// with_ids and, but for the area, the typed ids below, so requests and expectations cannot drift
// apart.
constexpr const char* kA = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
constexpr const char* kE = "11111111-1111-4111-8111-111111111111";
constexpr const char* kL = "22222222-2222-4222-8222-222222222222";
constexpr const char* kS = "33333333-3333-4333-8333-333333333333";

// Read from upper case: paths must carry the lower-case text all the same.
const AreaId kAreaId(Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3").value());
const ExitId kExitId(Uuid::parse(kE).value());
const LabelId kLabelId(Uuid::parse(kL).value());
const ShapeId kShapeId(Uuid::parse(kS).value());

// Fills the id placeholders into a path or a JSON text: "/areas/{A}" becomes "/areas/" followed by
// kA. Other braces stay as they are, since only the exact three-character placeholders match.
std::string with_ids(std::string text) {
    const std::pair<std::string_view, std::string_view> ids[] = {
        {"{A}", kA}, {"{E}", kE}, {"{L}", kL}, {"{S}", kS}};
    for (const auto& [placeholder, id] : ids) {
        // The search starts again from the front after each replacement. It ends because no id
        // contains a placeholder.
        for (auto pos = text.find(placeholder); pos != std::string::npos; pos = text.find(placeholder))
            text.replace(pos, placeholder.size(), id);
    }
    return text;
}

// This and the constants below are built at start-up in the order they are written. One that is
// assembled from another, such as kExitJson from kExitFields, must therefore come after it.
const std::string kAreaJson =
    with_ids(R"({"id":"{A}","name":"Town","created_at":"2024-01-01T00:00:00Z","rev":1})");
const std::string kAreaDetailsJson = with_ids(
    R"({"id":"{A}","name":"Town","created_at":"2024-01-01T00:00:00Z","rev":1,"properties":[],
        "rooms":[{"room_number":1,"title":"Hall","description":"","level":0,"x":0,"y":0,"color":"",
                  "properties":[],"exits":[]}],"labels":[],"shapes":[]})");
const std::string kRoomJson = with_ids(
    R"({"area_id":"{A}","room_number":-5,"title":"Hall","description":"","level":0,"x":0,"y":0,"color":"",
        "created_at":"2024-01-01T00:00:00Z"})");
// Kept apart from the id so that the same exit can also be served without one, which a creation
// must refuse. The label and shape fields below are split for the same reason.
const std::string kExitFields =
    R"("from_direction":"East","to_area_id":null,"to_room_number":null,"to_direction":null,"path":null,
       "is_hidden":false,"is_closed":false,"is_locked":false,"weight":1.5,"command":null)";
const std::string kExitJson = with_ids(R"({"id":"{E}",)" + kExitFields + "}");
const std::string kLabelFields =
    R"("level":0,"x":0,"y":0,"width":4,"height":1,"horizontal_alignment":"Left","vertical_alignment":"Top",
       "text":"Gate","color":"red","background_color":"","font_size":12,"font_weight":400)";
const std::string kLabelJson = with_ids(R"({"id":"{L}",)" + kLabelFields + "}");
const std::string kShapeFields =
    R"("level":0,"x":0,"y":0,"width":4,"height":2,"background_color":null,"stroke_color":null,
       "shape_type":"Rectangle","border_radius":0,"stroke_width":1)";
const std::string kShapeJson = with_ids(R"({"id":"{S}",)" + kShapeFields + "}");

// What an operation gave, as text: a summary of its record, "done" for nothing, or the error's display text.
template <class T>
std::string outcome(const MapResult<T>& result, std::function<std::string(const T&)> summary) {
    // An error yields its message in place of the summary, so one string comparison covers both
    // success and failure.
    if (!result) return result.error().message();
    return summary(*result);
}
// A result without a record has nothing to summarise, so a fixed word stands for success.
std::string outcome(const MapResult<void>& result) { return result ? "done" : result.error().message(); }

// Ties the request that an operation must send to the answer it is served and the text its result
// must give. run takes the backend as an argument, so a test can run the same row against its own
// backend and with other answers.
struct OperationCase {
    // Also the key by which tests pick out a single row, so it has to be unique.
    const char* name;
    std::string method;
    std::string path;
    // The compact body; empty when the request has none.
    std::string body;
    // The `data` of the success answer; empty for the operations that do not read the answer.
    std::string data;
    // The text that run returns after a success answer: the summary of the record, or "done".
    std::string success;
    std::function<std::string(CloudBackend&)> run;
};

// Builds the rows afresh for each caller. A row with empty data belongs to an operation that
// returns no record, and that is how the first test decides which kind of answer to script.
std::vector<OperationCase> operation_cases() {
    NewExit new_exit;
    // Only a few fields are set here and in the label and shape below. The expected bodies thus
    // pin the defaults of the others too, such as "Left" and "Top" for a label or false for the
    // three flags of an exit.
    new_exit.from_direction = ExitDirection::East;
    new_exit.weight = 1.5F;
    NewLabel new_label;
    new_label.text = "Gate";
    new_label.color = "red";
    NewShape new_shape;
    new_shape.width = 4.0F;
    new_shape.height = 2.0F;
    // The lambdas run after this function has returned, so they capture these keys and the new
    // records by value. A reference would dangle.
    const RoomKey room_minus_5{kAreaId, RoomNumber{-5}};
    const RoomKey room_12{kAreaId, RoomNumber{12}};

    return {
        {"create_area", "POST", "/areas", R"({"name":"Town","atlas_id":null})", kAreaJson, "area Town",
         [](CloudBackend& b) {
             // The type is spelled out because it cannot be deduced from a lambda passed where a
             // std::function is expected.
             return outcome<Area>(b.create_area(NewArea{"Town", std::nullopt}),
                                  [](const Area& a) { return "area " + a.name; });
         }},
        {"list_areas", "GET", "/areas", "", "[" + kAreaJson + "]", "1 areas",
         [](CloudBackend& b) {
             return outcome<std::vector<Area>>(
                 b.list_areas(), [](const auto& list) { return std::to_string(list.size()) + " areas"; });
         }},
        {"get_area", "GET", with_ids("/areas/{A}"), "", kAreaDetailsJson, "Town with 1 rooms",
         [](CloudBackend& b) {
             return outcome<AreaWithDetails>(b.get_area(kAreaId), [](const AreaWithDetails& d) {
                 return d.area.name + " with " + std::to_string(d.rooms.size()) + " rooms";
             });
         }},
        {"update_area", "PUT", with_ids("/areas/{A}"), R"({"name":"Village","atlas_id":null})", "", "done",
         [](CloudBackend& b) {
             // The atlas that is left empty still goes out, as an explicit null.
             return outcome(b.update_area(kAreaId, AreaUpdates{"Village", std::nullopt}));
         }},
        {"delete_area", "DELETE", with_ids("/areas/{A}"), "", "", "done",
         [](CloudBackend& b) { return outcome(b.delete_area(kAreaId)); }},
        {"set_area_property", "PUT", with_ids("/areas/{A}/properties/a%2Fb%3Fc"), R"({"value":"v \"1\""})",
         "", "done",
         [](CloudBackend& b) { return outcome(b.set_area_property(kAreaId, "a/b?c", "v \"1\"")); }},
        {"delete_area_property", "DELETE", with_ids("/areas/{A}/properties/zone"), "", "", "done",
         [](CloudBackend& b) { return outcome(b.delete_area_property(kAreaId, "zone")); }},
        {"upsert_room", "PUT", with_ids("/areas/{A}/-5"),
         R"({"title":"Hall","description":null,"level":null,"x":null,"y":null,"color":null})", kRoomJson,
         "room -5 Hall",
         [room_minus_5](CloudBackend& b) {
             // The upsert path has the room number straight after the area, as in /areas/{A}/-5,
             // while deletion and properties go through /rooms/. Fields that are not set are sent
             // as null and not left out.
             RoomUpdates updates;
             updates.title = "Hall";
             return outcome<Room>(b.upsert_room(room_minus_5, updates), [](const Room& r) {
                 return "room " + r.room_number.to_string() + " " + r.title;
             });
         }},
        {"delete_room", "DELETE", with_ids("/areas/{A}/rooms/-5"), "", "", "done",
         [room_minus_5](CloudBackend& b) { return outcome(b.delete_room(room_minus_5)); }},
        {"set_room_property", "PUT", with_ids("/areas/{A}/rooms/12/properties/my%20note"), R"({"value":"x"})",
         "", "done",
         [room_12](CloudBackend& b) { return outcome(b.set_room_property(room_12, "my note", "x")); }},
        {"delete_room_property", "DELETE", with_ids("/areas/{A}/rooms/12/properties/my%20note"), "", "",
         "done", [room_12](CloudBackend& b) { return outcome(b.delete_room_property(room_12, "my note")); }},
        {"create_exit", "POST", with_ids("/areas/{A}/rooms/-3/exits"),
         R"({"from_direction":"East","to_area_id":null,"to_room_number":null,"to_direction":null,"path":null,)"
         R"("is_hidden":false,"is_closed":false,"is_locked":false,"weight":1.5,"command":null})",
         kExitJson, std::string("exit ") + kE,
         [new_exit](CloudBackend& b) {
             // The room number appears in the path with its sign, -3, and needs no escape.
             return outcome<Exit>(b.create_exit(RoomKey{kAreaId, RoomNumber{-3}}, new_exit),
                                  [](const Exit& e) { return "exit " + e.id.to_string(); });
         }},
        {"update_exit", "PUT", with_ids("/areas/{A}/exits/{E}"),
         R"({"from_direction":null,"to_area_id":null,"to_room_number":null,"to_direction":null,"path":null,)"
         R"("is_hidden":null,"is_closed":null,"is_locked":null,"weight":2.0,"command":null})",
         "", "done",
         [](CloudBackend& b) {
             ExitUpdates updates;
             // 2 has an exact float form, and the body must write it as 2.0, with the fraction,
             // next to nulls for the nine other fields.
             updates.weight = 2.0F;
             return outcome(b.update_exit(kAreaId, kExitId, updates));
         }},
        {"delete_exit", "DELETE", with_ids("/areas/{A}/exits/{E}"), "", "", "done",
         [](CloudBackend& b) { return outcome(b.delete_exit(kAreaId, kExitId)); }},
        {"create_label", "POST", with_ids("/areas/{A}/labels"),
         R"({"level":0,"x":0.0,"y":0.0,"width":0.0,"height":0.0,"horizontal_alignment":"Left",)"
         R"("vertical_alignment":"Top","text":"Gate","color":"red","background_color":null,"font_size":0,)"
         R"("font_weight":0})",
         kLabelJson, "label Gate",
         [new_label](CloudBackend& b) {
             return outcome<Label>(b.create_label(kAreaId, new_label),
                                   [](const Label& l) { return "label " + l.text; });
         }},
        {"update_label", "PUT", with_ids("/areas/{A}/labels/{L}"),
         R"({"level":null,"x":null,"y":null,"width":null,"height":null,"horizontal_alignment":null,)"
         R"("vertical_alignment":null,"text":"Door","color":null,"background_color":null,"font_size":null,)"
         R"("font_weight":null})",
         "", "done",
         [](CloudBackend& b) {
             LabelUpdates updates;
             updates.text = "Door";
             return outcome(b.update_label(kAreaId, kLabelId, updates));
         }},
        {"delete_label", "DELETE", with_ids("/areas/{A}/labels/{L}"), "", "", "done",
         [](CloudBackend& b) { return outcome(b.delete_label(kAreaId, kLabelId)); }},
        {"create_shape", "POST", with_ids("/areas/{A}/shapes"),
         R"({"level":0,"x":0.0,"y":0.0,"width":4.0,"height":2.0,"background_color":null,"stroke_color":null,)"
         R"("shape_type":"Rectangle","border_radius":0.0,"stroke_width":null})",
         kShapeJson, std::string("shape ") + kS,
         [new_shape](CloudBackend& b) {
             return outcome<Shape>(b.create_shape(kAreaId, new_shape),
                                   [](const Shape& s) { return "shape " + s.id.to_string(); });
         }},
        {"update_shape", "PUT", with_ids("/areas/{A}/shapes/{S}"),
         R"({"level":3,"x":null,"y":null,"width":null,"height":null,"background_color":null,)"
         R"("stroke_color":null,"shape_type":null,"border_radius":null,"stroke_width":null})",
         "", "done",
         [](CloudBackend& b) {
             ShapeUpdates updates;
             updates.level = 3;
             return outcome(b.update_shape(kAreaId, kShapeId, updates));
         }},
        {"delete_shape", "DELETE", with_ids("/areas/{A}/shapes/{S}"), "", "", "done",
         [](CloudBackend& b) { return outcome(b.delete_shape(kAreaId, kShapeId)); }},
    };
}

// GoogleTest builds a new fixture for each test, so every test talks to a service of its own and
// request counts begin at zero.
class CloudBackendTest : public ::testing::Test {
  protected:
    // Gives a backend on the local service with the short time-outs. Tests that need another
    // address or other time-outs construct theirs directly.
    [[nodiscard]] CloudBackend backend(std::string key = kKey) const {
        return CloudBackend(service_.base_url(), std::move(key), kFastTimeouts);
    }

    // Outlives the backends, which are locals of the test bodies.
    LocalMapService service_;
};

TEST_F(CloudBackendTest, SendsEachOperationAsOneRequestAndReadsItsAnswer) {
    CloudBackend cloud = backend();
    const auto cases = operation_cases();
    // Guards against a row lost in editing, which the loop below would not notice.
    ASSERT_EQ(cases.size(), 20u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OperationCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // The operations that do not read a success answer do not mind one that is no JSON.
        service_.answer(
            c.method, c.path,
            c.data.empty() ? ScriptedAnswer::with_body(200, "fine") : ScriptedAnswer::with_data(c.data));
        EXPECT_EQ(c.run(cloud), c.success);

        const auto requests = service_.requests();
        // After the case with index i there must be i + 1 requests in all, so an operation that
        // sent a second one, say a retry, would fail here.
        ASSERT_EQ(requests.size(), i + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
        const auto content_type = request.header("content-type");
        // Only DELETE goes without a content type. The GET requests carry it although their body
        // is empty.
        if (c.method == "DELETE") {
            EXPECT_EQ(content_type, std::nullopt);
        } else {
            EXPECT_EQ(content_type, "application/json");
            // Gives the place of a header in the order received. A missing header would count as
            // one past the last.
            const auto position = [&](std::string_view name) {
                return std::ranges::find_if(request.headers, [&](const auto& h) { return h.first == name; }) -
                       request.headers.begin();
            };
            EXPECT_LT(position("authorization"), position("content-type"));
        }
    }
    // One client for the backend: every request came on the first connection.
    for (const auto& request : service_.requests()) EXPECT_EQ(request.connection, 1u) << request.path;
}

// Operations that ignore a success answer must still read a failure, so all rows are run against
// the same 404.
TEST_F(CloudBackendTest, FailsEachOperationWithTheStatusItsStandardPhraseAndTheBody) {
    CloudBackend cloud = backend();
    for (const OperationCase& c : operation_cases()) {
        SCOPED_TRACE(c.name);
        ScriptedAnswer failure = ScriptedAnswer::with_body(404, "no such thing");
        // The service's own wording must not reach the message: the expected text has "Not Found",
        // derived from the code 404, and not this reason.
        failure.reason = "Nope";
        service_.answer(c.method, c.path, failure);
        EXPECT_EQ(c.run(cloud), "Network error: HTTP 404 Not Found: no such thing");
    }
}

TEST_F(CloudBackendTest, CountsEveryTwoHundredStatusAsSuccessButNeedsJsonWhereItReadsTheAnswer) {
    CloudBackend cloud = backend();
    const auto cases = operation_cases();
    // Runs a row by name with whatever answer was queued last. The result of find is used
    // unchecked, so the name must be one of the rows.
    const auto run = [&](std::string_view name) {
        return std::ranges::find(cases, name, &OperationCase::name)->run(cloud);
    };
    // An empty 204 is enough where the answer is not read. A creation has to build its record from
    // the body, and an empty text is not JSON, so the same answer fails there as a decoding error.
    service_.answer_next(ScriptedAnswer::with_body(204, ""));
    EXPECT_EQ(run("update_label"), "done");
    service_.answer_next(ScriptedAnswer::with_body(204, ""));
    EXPECT_EQ(run("delete_shape"), "done");
    service_.answer_next(ScriptedAnswer::with_body(204, ""));
    EXPECT_THAT(run("create_shape"), StartsWith("Network error: error decoding response body: "));
    service_.answer_next(ScriptedAnswer::with_body(204, ""));
    EXPECT_THAT(run("create_area"), StartsWith("Network error: error decoding response body: "));
    service_.answer_next(ScriptedAnswer::with_data(kExitJson, 201));
    EXPECT_EQ(run("create_exit"), std::string("exit ") + kE);
    // 299 has no standard phrase and is the top of the range, yet it counts as success like 200.
    service_.answer_next(ScriptedAnswer::with_data(kAreaJson, 299));
    EXPECT_EQ(run("create_area"), "area Town");
}

TEST_F(CloudBackendTest, ReadsTheDataMemberOfTheEnvelope) {
    CloudBackend cloud = backend();
    struct Case {
        const char* body;
        std::string expected;
    };
    // The rows follow the stages of reading. A body that is no JSON is a network error. JSON
    // without a data member, which includes arrays and plain strings, is a serialization error,
    // and so is data of the wrong type, such as null for a list. Extra members beside data are
    // ignored.
    const Case cases[] = {
        {"[]", "Serialization error: Missing data field in response"},
        {R"({"items":[]})", "Serialization error: Missing data field in response"},
        {R"("data")", "Serialization error: Missing data field in response"},
        {R"({"data":null})", "Serialization error: invalid type: null, expected a sequence"},
        {R"({"data":[],"extra":1})", "0 areas"},
        {"not json", "Network error: error decoding response body: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        service_.answer_next(ScriptedAnswer::with_body(200, c.body));
        const auto listed = cloud.list_areas();
        const std::string got = listed ? std::to_string(listed->size()) + " areas" : listed.error().message();
        // Only the start is compared, because the parser's own description follows the colon in
        // the last row.
        EXPECT_THAT(got, StartsWith(c.expected));
    }
}

TEST_F(CloudBackendTest, FailsACreationThatComesBackWithoutAnId) {
    CloudBackend cloud = backend();
    // Each object is complete but for the id, so the error can only concern that field.
    const std::pair<const char*, std::string> cases[] = {
        {"create_exit", "{" + kExitFields + "}"},
        {"create_label", "{" + kLabelFields + "}"},
        {"create_shape", "{" + kShapeFields + "}"},
    };
    const auto operations = operation_cases();
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        service_.answer_next(ScriptedAnswer::with_data(data, 201));
        // Wrapped in a string_view so that the characters are compared. Two const char pointers
        // would be compared by address.
        EXPECT_EQ(std::ranges::find(operations, std::string_view(name), &OperationCase::name)->run(cloud),
                  "Serialization error: missing field `id`");
    }
}

TEST_F(CloudBackendTest, QuotesAtMostFourKibibytesOfAnErrorBodyDecodedByItsCharset) {
    CloudBackend cloud = backend();
    // E9 is the accented e in the declared charset, and the message must carry it as UTF-8, C3 A9.
    ScriptedAnswer latin1 = ScriptedAnswer::with_body(500, "caf\xE9");
    latin1.headers.emplace_back("content-type", "text/plain; charset=iso-8859-1");
    service_.answer_next(latin1);
    EXPECT_EQ(outcome(cloud.delete_area(kAreaId)),
              "Network error: HTTP 500 Internal Server Error: caf\xC3\xA9");

    service_.answer_next(ScriptedAnswer::with_body(500, std::string(10'000, 'x')));
    const std::string prefix = "Network error: HTTP 500 Internal Server Error: ";
    // Of the 10,000 bytes the first 4,096 are quoted, and the mark after them tells that there was
    // more.
    EXPECT_EQ(outcome(cloud.delete_area(kAreaId)), prefix + std::string(4096, 'x') + "… (truncated)");

    // A body that breaks off: nothing follows the colon.
    ScriptedAnswer cut = ScriptedAnswer::with_body(500, "partial");
    cut.cut_body = true;
    service_.answer_next(cut);
    // The status came through before the break, so it is still reported. The bytes that did arrive
    // are dropped, and the message ends with the colon and its space.
    EXPECT_EQ(outcome(cloud.delete_area(kAreaId)), prefix);
}

// One byte that is not UTF-8 in one room title must not hide the whole area: it reads as U+FFFD, and only
// there.
TEST_F(CloudBackendTest, ReadsServiceTextThatIsNotUtf8WithReplacementCharacters) {
    CloudBackend cloud = backend();
    std::string details = kAreaDetailsJson;
    // The six characters replaced are the title with its quotes. E9 followed by a space is
    // malformed, while C3 A9 after it is a valid character that must survive unchanged.
    details.replace(details.find("\"Hall\""), 6, "\"Caf\xE9 \xC3\xA9\"");
    service_.answer_next(ScriptedAnswer::with_data(details));
    const auto area = cloud.get_area(kAreaId);
    ASSERT_TRUE(area.has_value()) << area.error().message();
    ASSERT_EQ(area->rooms.size(), 1u);
    EXPECT_EQ(area->rooms[0].title, "Caf\xEF\xBF\xBD \xC3\xA9");
    EXPECT_EQ(area->area.name, "Town");
}

// A name of dots only would be a dot segment: the path would name the room itself, or the property list.
TEST_F(CloudBackendTest, SendsAPropertyNameOfDotsAsOneSegmentOfItsOwn) {
    CloudBackend cloud = backend();
    const std::string room = with_ids("/areas/{A}/rooms/5/properties/");
    // "a." and "../x" keep or lose their dots by the same rule: only a segment of nothing but dots
    // needs them encoded, and in "../x" the escaped slash already makes it one ordinary segment.
    // An empty name leaves a path that ends in a slash.
    const std::pair<const char*, const char*> cases[] = {
        {".", "%2E"}, {"..", "%2E%2E"}, {"...", "%2E%2E%2E"}, {"a.", "a."}, {"../x", "..%2Fx"}, {"", ""},
    };
    const RoomKey key{kAreaId, RoomNumber{5}};
    for (const auto& [name, segment] : cases) {
        SCOPED_TRACE(name);
        service_.answer_next(ScriptedAnswer::with_body(204, ""));
        EXPECT_EQ(outcome(cloud.set_room_property(key, name, "v")), "done");
        service_.answer_next(ScriptedAnswer::with_body(204, ""));
        EXPECT_EQ(outcome(cloud.delete_area_property(kAreaId, name)), "done");
        const auto requests = service_.requests();
        // The subtraction below would wrap round with fewer than two requests.
        ASSERT_GE(requests.size(), 2u);
        // Each round sends two requests, the room's PUT and then the area's DELETE, so these are
        // the last two on record.
        EXPECT_EQ(requests[requests.size() - 2].path, room + segment);
        EXPECT_EQ(requests.back().path, with_ids("/areas/{A}/properties/") + segment);
    }
}

// A huge room text is sent whole but logged as its first four kibibytes and its size.
TEST_F(CloudBackendTest, LogsAtMostFourKibibytesOfARequestBodyWithItsSize) {
    CloudBackend cloud = backend();
    const base::log::LogCapture log(base::log::Level::Info);
    RoomUpdates updates;
    // Two-byte characters, so that the cut falls inside one unless it is placed with care.
    updates.title = "x";
    // The title's two-byte characters start after 15 bytes of the indented text, the opening
    // brace, the member name and the x included. That leaves 4,081 bytes of the 4,096, an odd
    // number, so a plain cut would split a character.
    for (int i = 0; i < 300'000; ++i) *updates.title += "\xC3\xA9";
    service_.answer_next(ScriptedAnswer::with_data(kRoomJson));
    ASSERT_TRUE(cloud.upsert_room({kAreaId, RoomNumber{-5}}, std::move(updates)).has_value());

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::size_t sent = requests[0].body.size();
    // 300,000 characters of two bytes each, so the body went out uncut.
    EXPECT_GT(sent, 600'000u);
    std::size_t logged = 0;
    for (const auto& line : log.lines()) {
        logged += line.size();
        if (line.find("Body: ") == std::string::npos) continue;
        // The log shows the indented JSON as a quoted string, hence the escaped line breaks and
        // quotes.
        EXPECT_THAT(line, HasSubstr(std::string(R"(Ok("{\n  \"title\": \"x)") + "\xC3\xA9"));
        // The excerpt ends on a whole character, and the size after it is that of the compact body
        // sent, not of the indented text.
        EXPECT_THAT(line, ::testing::EndsWith("\xC3\xA9\") … (" + std::to_string(sent) + " bytes)"));
    }
    // Counts all captured lines together, so a second copy of the excerpt in another line would
    // break the limit of 6,144 bytes.
    EXPECT_LT(logged, 6u * 1024u);
}

TEST_F(CloudBackendTest, FollowsNoRedirect) {
    CloudBackend cloud = backend();
    ScriptedAnswer moved = ScriptedAnswer::with_body(302, "elsewhere");
    moved.headers.emplace_back("location", service_.base_url() + "/other");
    service_.answer_next(moved);
    // Waits for a second request that must not come. If the redirect were followed, this answer
    // would turn the result into "listed".
    service_.answer_next(ScriptedAnswer::with_data("[]"));
    EXPECT_EQ(outcome<std::vector<Area>>(cloud.list_areas(), [](const auto&) { return "listed"; }),
              "Network error: HTTP 302 Found: elsewhere");
    EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(CloudBackendTest, GivesUpOnAStalledAnswer) {
    CloudBackend cloud = backend();
    // The connection itself succeeds here, so it is the low_speed limit of one second that has to
    // end the wait, not the connect limit.
    service_.answer_next(ScriptedAnswer::stalled());
    const auto started = std::chrono::steady_clock::now();
    const auto listed = cloud.list_areas();
    ASSERT_FALSE(listed.has_value());
    EXPECT_THAT(listed.error().message(), StartsWith("Network error: Operation too slow"));
    // Ten times the limit, to leave room for a busy machine while still failing if the limit is
    // not applied.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A listener whose accept queue is full takes no further connections: their handshakes go unanswered.
TEST_F(CloudBackendTest, GivesUpOnAConnectionThatIsNeverAccepted) {
    asio::io_context io;
    // Port 0 lets the system pick a free port, which is read back after listen.
    asio::ip::tcp::acceptor full(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), false);
    // The smallest possible backlog, and nothing calls accept, so a few connections are enough to
    // fill the queue.
    full.listen(0);
    const auto endpoint = full.local_endpoint();
    std::vector<asio::ip::tcp::socket> waiting;
    for (int i = 0; i < 4; ++i) {
        asio::ip::tcp::socket socket(io);
        socket.open(asio::ip::tcp::v4());
        // Without this, connect would block as soon as the queue is full, and the test would hang
        // before it reached the backend.
        socket.non_blocking(true);
        // The plain call: asio's own would wait for the handshake that never completes.
        static_cast<void>(::connect(socket.native_handle(), endpoint.data(), endpoint.size()));
        // Keeps the sockets open until the end of the test, so that their places in the queue stay
        // taken.
        waiting.push_back(std::move(socket));
    }
    // Gives the system time to settle the handshakes, so that the queue is full before the backend
    // tries.
    std::this_thread::sleep_for(50ms);

    // The connect limit of 300 ms is the one under test, so it is set well below the five seconds
    // allowed at the end.
    CloudBackend cloud(fmt::format("http://127.0.0.1:{}", endpoint.port()), kKey,
                       HttpTimeouts{.connect = 300ms, .low_speed = 1s});
    const auto started = std::chrono::steady_clock::now();
    const std::string text = outcome(cloud.delete_area(kAreaId));
    EXPECT_THAT(text, StartsWith("Network error: "));
    // Accepts either case of the first letter, since the wording comes from below the backend.
    EXPECT_THAT(text, ::testing::ContainsRegex("[Tt]imeout"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(CloudBackendTest, RefusesAKeyThatWouldInjectHeadersBeforeSendingAnything) {
    // Line breaks would start a new header. The other control bytes, 01, 1F and 7F, are refused as
    // well, whether they stand in the middle or at the end.
    for (const char* bad : {"key\nx-injected: 1", "key\r\n", "key\x01", "key\x1F", "key\x7F", "\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
        CloudBackend cloud = backend(bad);
        // Construction accepts such a key, and the error comes from each operation instead. Two
        // kinds are tried, one with a record to return and one without.
        EXPECT_EQ(outcome(cloud.delete_area(kAreaId)),
                  "Network error: the API key is not a valid header value");
        EXPECT_EQ(outcome<std::vector<Area>>(cloud.list_areas(), [](const auto&) { return "listed"; }),
                  "Network error: the API key is not a valid header value");
    }
    EXPECT_TRUE(service_.requests().empty());

    // A tab may stand in a header value.
    CloudBackend tabbed = backend("key\twith tab");
    // Nothing was scripted, so the service gives its own 404. That it answered at all shows that
    // this key was let through.
    EXPECT_EQ(outcome(tabbed.delete_area(kAreaId)), "Network error: HTTP 404 Not Found: no scripted answer");
    ASSERT_EQ(service_.requests().size(), 1u);
    EXPECT_EQ(service_.requests()[0].header("authorization"), "Bearer key\twith tab");
}

TEST_F(CloudBackendTest, DropsTrailingSlashesOfTheBaseUrl) {
    for (const std::string suffix : {"", "/", "///"}) {
        CloudBackend cloud(service_.base_url() + suffix, kKey, kFastTimeouts);
        // The slashes are dropped from the stored URL itself. With one left over, joining it to
        // "/areas" would give "//areas".
        EXPECT_EQ(cloud.base_url(), service_.base_url());
        service_.answer_next(ScriptedAnswer::with_data("[]"));
        EXPECT_TRUE(cloud.list_areas().has_value());
        EXPECT_EQ(service_.requests().back().path, "/areas") << suffix;
    }
}

TEST_F(CloudBackendTest, WritesTheRequestLogLinesWithoutTheKey) {
    CloudBackend cloud = backend();
    const std::string url = service_.base_url();
    {
        // Captures from the lowest level so that no line escapes the search for the key. The block
        // ends this capture before the second one starts with another level.
        const base::log::LogCapture log(base::log::Level::Trace);
        service_.answer_next(ScriptedAnswer::with_data("[]"));
        ASSERT_TRUE(cloud.list_areas().has_value());
        service_.answer_next(ScriptedAnswer::with_data(kAreaJson));
        ASSERT_TRUE(cloud.create_area(NewArea{"Town", std::nullopt}).has_value());
        service_.answer_next(ScriptedAnswer::with_body(204, ""));
        ASSERT_TRUE(cloud.delete_area(kAreaId).has_value());
        // A service that repeats the key back in its error.
        service_.answer_next(ScriptedAnswer::with_body(401, std::string("bad token ") + kKey));
        const auto refused = cloud.delete_area(kAreaId);
        ASSERT_FALSE(refused.has_value());
        // The key is blanked out of the error message too, not only out of the log, because
        // callers may print the message.
        EXPECT_EQ(refused.error().message(), "Network error: HTTP 401 Unauthorized: bad token [redacted]");

        const auto lines = log.lines();
        std::vector<std::string> cloud_lines;
        for (const auto& line : lines) {
            // Applies to each captured line, including those that the filter below drops.
            EXPECT_THAT(line, ::testing::Not(HasSubstr(kKey)));
            // Picks the request lines out of whatever else is logged at this level. The break
            // keeps a line that matches two starts from being added twice.
            for (const char* start : {"GET ", "POST ", "PUT ", "DELETE ", "Body: "}) {
                if (line.find(start) != std::string::npos) {
                    cloud_lines.push_back(line);
                    break;
                }
            }
        }
        // A GET is logged when it starts and again with its status, a POST as one line followed by
        // its body, a DELETE once. The refused DELETE leaves the same line as the one that
        // succeeded, so its failure shows only in the result.
        const std::vector<std::string> expected = {
            "GET " + url + "/areas - (initiating)",
            "GET " + url + "/areas - 200 OK",
            "POST " + url + "/areas",
            R"(Body: Ok("{\n  \"name\": \"Town\",\n  \"atlas_id\": null\n}"))",
            "DELETE " + url + "/areas/" + kA,
            "DELETE " + url + "/areas/" + kA,
        };
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(cloud_lines.size(), expected.size()) << ::testing::PrintToString(cloud_lines);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_THAT(cloud_lines[i], ::testing::EndsWith(expected[i]));
    }
    {
        // The request lines rank below warnings, so a capture from Warn upwards must not hold the
        // POST.
        const base::log::LogCapture log(base::log::Level::Warn);
        service_.answer_next(ScriptedAnswer::with_data(kAreaJson));
        ASSERT_TRUE(cloud.create_area(NewArea{"Town", std::nullopt}).has_value());
        EXPECT_FALSE(log.contains("POST"));
    }
}

TEST_F(CloudBackendTest, RunsOperationsFromSeveralThreadsIndependently) {
    // The usual time-outs: the slow answer is slow, not stalled.
    CloudBackend cloud(service_.base_url(), kKey);
    ScriptedAnswer slow = ScriptedAnswer::with_data(kAreaDetailsJson);
    // Twice the low_speed limit of kFastTimeouts, which would end this request before its answer
    // came.
    slow.delay = 2s;
    service_.answer_next(slow);
    // The async policy matters: a deferred task would not start until get, and the wait below
    // would run out with no request sent.
    auto first = std::async(std::launch::async, [&] { return cloud.get_area(kAreaId); });
    // The slow answer must be taken by the first request before the next is queued and the second
    // thread starts. Otherwise the second request could receive it.
    ASSERT_TRUE(service_.wait_for_requests(1));
    service_.answer_next(ScriptedAnswer::with_data(kAreaDetailsJson));
    auto second = std::async(std::launch::async, [&] { return cloud.get_area(kAreaId); });
    // Waits for the second operation alone. If the backend ran one request at a time, this would
    // return only after the first, and the check below would find that one finished.
    EXPECT_TRUE(second.get().has_value());
    // The second came back while the first still waited for its answer, on a connection of its own.
    EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout);
    EXPECT_TRUE(first.get().has_value());
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first connection was still busy, so it could not be shared, unlike in the sequential
    // test, where one connection serves all requests.
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

}  // namespace
}  // namespace quorle::map
