/*
 * Pins the exact texts of a MapError: the plain message, which formatting with fmt must match, and
 * the diagnostic form, which names the variant and quotes its text. Also checks how errors from
 * the HTTP client and the JSON reader are turned into a MapError.
 */
#include "map/src/lib/map_error.hpp"

#include <gtest/gtest.h>

namespace quorle::map {
namespace {

const AreaId kArea(Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value());

// An error with the two texts expected of it; message is compared with both message() and the fmt
// output.
struct ErrorCase {
    MapError error;
    std::string message;
    std::string debug;
};

TEST(MapError, MessagesAndDiagnosticFormsOfEveryVariant) {
    // One UUID serves for the area, exit, label and shape, so their diagnostic forms differ only
    // in the names of the variant and the id type.
    const Uuid u = kArea.uuid();
    const ErrorCase cases[] = {
        {map_error::AreaNotFound{kArea}, "Area not found: 0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
         "AreaNotFound(AreaId(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3))"},
        {map_error::RoomNotFound{{kArea, RoomNumber{12}}},
         "Room 12 not found in area 0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
         "RoomNotFound(RoomKey { area_id: AreaId(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3), room_number: "
         "RoomNumber(12) })"},
        {map_error::ExitNotFound{ExitId(u)}, "Exit not found: 0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
         "ExitNotFound(ExitId(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3))"},
        {map_error::LabelNotFound{LabelId(u)}, "Label not found: 0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
         "LabelNotFound(LabelId(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3))"},
        {map_error::ShapeNotFound{ShapeId(u)}, "Shape not found: 0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
         "ShapeNotFound(ShapeId(0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3))"},
        {map_error::PropertyNotFound{"room", "7", "note"}, "Property 'note' not found on room 7",
         R"(PropertyNotFound { entity_type: "room", entity_id: "7", property_name: "note" })"},
        {map_error::InvalidInput{"x"}, "Invalid input: x", R"(InvalidInput("x"))"},
        {map_error::DatabaseError{"x"}, "Database error: x", R"(DatabaseError("x"))"},
        {map_error::NetworkError{"HTTP 503"}, "Network error: HTTP 503", R"(NetworkError("HTTP 503"))"},
        {map_error::SerializationError{"x"}, "Serialization error: x", R"(SerializationError("x"))"},
        {map_error::AuthenticationError{"x"}, "Authentication error: x", R"(AuthenticationError("x"))"},
        {map_error::PermissionDenied{"x"}, "Permission denied: x", R"(PermissionDenied("x"))"},
        {map_error::InternalError{"x"}, "Internal error: x", R"(InternalError("x"))"},
        {map_error::PendingOperations{""}, "Pending operations: ", R"(PendingOperations(""))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(fmt::format("{}", c.error), c.message);
        EXPECT_EQ(c.error.debug_string(), c.debug);
    }
}

TEST(MapError, DiagnosticFormEscapesQuotesBackslashesAndControlCharacters) {
    const MapError error = map_error::NetworkError{"say \"hi\"\\\n\t\r\x01\x7f é"};
    EXPECT_EQ(error.debug_string(), R"(NetworkError("say \"hi\"\\\n\t\r\u{1}\u{7f} é"))");
    // The plain message passes the same text through unescaped.
    EXPECT_EQ(error.message(), "Network error: say \"hi\"\\\n\t\r\x01\x7f é");
}

TEST(MapError, ClientAndReaderErrorsKeepTheirOwnMessage) {
    // The context added last becomes the error's message, and that alone is carried over; "inner"
    // does not appear in the result.
    const base::Error cause = base::Error("inner").context("connection refused");
    EXPECT_EQ(MapError::from_http_error(cause), MapError(map_error::NetworkError{"connection refused"}));
    EXPECT_EQ(MapError::from_json_error(base::Error("missing field `rev`")).message(),
              "Serialization error: missing field `rev`");
}

}  // namespace
}  // namespace quorle::map
