/*
 * Sends queued map operations through saved_writes_text and parse_saved_writes, and checks that
 * nothing in the text changes on the way. The first test takes one operation of each of fourteen
 * types, parses their text and writes the result a second time. The second compares the output for
 * one room update with a literal, so a change of key order, indentation or null handling shows up
 * there.
 */
#include "map/src/mapper/saved_writes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "map/tests/support/map_fixtures.hpp"

namespace quorle::map {
namespace {

using namespace quorle::map::testing;
using namespace sync_operation;

TEST(SavedWrites, EveryKindReadsBackAsTheSameRequests) {
    const AreaId a = area_id(1);
    const RoomKey key{a, RoomNumber{-3}};
    std::deque<SyncOperation> operations;
    // The quotes and the newline have to be escaped inside a JSON string and restored by the
    // parser.
    operations.emplace_back(UpdateArea{a, "Old \"Town\"\n"});
    operations.emplace_back(DeleteArea{a});
    operations.emplace_back(SetAreaProperty{a, "zone", "a/b?"});
    operations.emplace_back(DeleteAreaProperty{a, "zone"});
    operations.emplace_back(UpsertRoom{key, RoomUpdates{.title = "Hall", .level = 2, .x = 0.1F, .y = -1.5F}});
    operations.emplace_back(DeleteRoom{key});
    operations.emplace_back(SetRoomProperty{key, "note", ""});
    operations.emplace_back(DeleteRoomProperty{key, "note"});
    operations.emplace_back(UpdateExit{a, exit_id(2),
                                       ExitUpdates{.from_direction = ExitDirection::Northeast,
                                                   .to_area_id = a,
                                                   .to_room_number = RoomNumber{4},
                                                   .is_hidden = false,
                                                   .weight = 2.5F}});
    operations.emplace_back(DeleteExit{a, exit_id(2)});
    operations.emplace_back(UpdateLabel{
        a, LabelId(area_id(3).uuid()),
        LabelUpdates{.horizontal_alignment = HorizontalAlignment::Right, .text = "Keep", .font_size = 12}});
    operations.emplace_back(DeleteLabel{a, LabelId(area_id(3).uuid())});
    operations.emplace_back(
        UpdateShape{a, ShapeId(area_id(4).uuid()),
                    ShapeUpdates{.stroke_color = "#fff", .shape_type = ShapeType::RoundedRectangle}});
    operations.emplace_back(DeleteShape{a, ShapeId(area_id(4).uuid())});

    const std::string text = saved_writes_text(operations);
    auto read = parse_saved_writes(text);
    // Stops the test on a parse failure, because the lines below dereference the result; the size
    // check likewise has to pass before the loop indexes both sequences.
    ASSERT_TRUE(read.has_value()) << read.error().full_description();
    ASSERT_EQ(read->size(), operations.size());
    // index() tells only which type each operation holds; the field values are covered by the text
    // comparison below.
    for (std::size_t i = 0; i < operations.size(); ++i) EXPECT_EQ((*read)[i].index(), operations[i].index());
    EXPECT_EQ(saved_writes_text(std::deque<SyncOperation>(read->begin(), read->end())), text);
}

TEST(SavedWrites, TheFileIsPrettyJsonWithUpdatesInTheirSentForm) {
    std::deque<SyncOperation> operations;
    operations.emplace_back(
        UpsertRoom{{area_id(1), RoomNumber{7}},
                   RoomUpdates{.title = "Cellar", .x = std::numeric_limits<float>::quiet_NaN()}});
    // JSON has no NaN, so x is expected as null, just like the fields that were left unset.
    // Doubled braces stand for single ones in the format string.
    EXPECT_EQ(saved_writes_text(operations), fmt::format(R"({{
  "unsent_map_writes": [
    {{
      "kind": "UpsertRoom",
      "area_id": "{}",
      "room_number": 7,
      "updates": {{
        "title": "Cellar",
        "description": null,
        "level": null,
        "x": null,
        "y": null,
        "color": null
      }}
    }}
  ]
}})",
                                                         area_id(1)));
}

}  // namespace
}  // namespace quorle::map
