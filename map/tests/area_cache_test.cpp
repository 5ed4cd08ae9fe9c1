/*
 * Tests the snapshot of one area: how exits become drawable relations, how search keys and the
 * highest room number are derived, and what a change yields. The tests build a snapshot from room
 * fixtures, apply changes that return new snapshots, and compare the results with the source.
 * Relations are first turned into sorted text, so a table of expected lines can state them
 * whatever order they come in. The fixtures place room n at x = n and y = -n, which is where
 * positions such as 2,-2 come from.
 */
#include "map/src/mapper/area_cache/area_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "map/tests/support/map_fixtures.hpp"

namespace quorle::map {
namespace {

using namespace quorle::map::testing;
using D = ExitDirection;

const AreaId kArea = area_id(1);
const AreaId kOther = area_id(2);

// One relation as comparable text: anchor, kind, directions, what lies at the other end, paired.
std::string describe(const ExitRelation& r) {
    // Gives the middle part of the line, one overload per kind of target. Only the two level kinds
    // carry a target room, and it must exist, since its number is printed.
    struct {
        std::string operator()(const ExitRelation::NoTarget&) const { return "stub"; }
        std::string operator()(const ExitRelation::ToArea& k) const {
            // "own" appears when an exit names this area but no room that exists in it; an exit to
            // an existing room gets one of the level kinds.
            return "to-area " + std::string(k.area_id == kArea ? "own" : "other");
        }
        std::string operator()(const ExitRelation::CrossLevel& k) const {
            return fmt::format("cross ->{} L{} room {} at {},{}", k.to_direction, k.to_level,
                               k.to_room->room_number, k.to_x, k.to_y);
        }
        std::string operator()(const ExitRelation::SameLevel& k) const {
            return fmt::format("same ->{} room {} at {},{}", k.to_direction, k.to_room->room_number, k.to_x,
                               k.to_y);
        }
    } kind;
    // The relation holds its own copy of the anchor's level and position. It is checked here
    // rather than printed, so every relation that is described gets the check.
    EXPECT_EQ(r.level, r.room->level);
    EXPECT_EQ(r.x, r.room->x);
    EXPECT_EQ(r.y, r.room->y);
    return fmt::format("{} {} {}{}", r.room->room_number, r.direction, std::visit(kind, r.kind),
                       r.paired ? " paired" : "");
}

// Builds the area from the rooms and describes its relations. Sorting keeps the expectations
// independent of the order in which the rooms are walked.
std::vector<std::string> relations_of(const std::vector<RoomWithDetails>& rooms) {
    std::vector<std::string> out;
    for (const auto& r : AreaCache::from_details(area(kArea, rooms)).exit_relations)
        out.push_back(describe(r));
    std::ranges::sort(out);
    return out;
}

// One row of the table; the expected lines may stand in any order, because the test sorts them as
// well.
struct RelationCase {
    const char* name;
    std::vector<RoomWithDetails> rooms;
    std::vector<std::string> expected;
};

class ExitRelationTable : public ::testing::TestWithParam<RelationCase> {};

TEST_P(ExitRelationTable, DrawsEachExitOnceWithItsPairing) {
    auto expected = GetParam().expected;
    std::ranges::sort(expected);
    EXPECT_EQ(relations_of(GetParam().rooms), expected);
}

// Two exits pair only when each one's entry direction is the other's own direction: East into West
// matches West into East, but not North into East, nor a return exit that names no entry
// direction. A missing entry direction is shown as Other. Across levels there is a record at both
// rooms, paired or not, so a one-way exit also appears at its target with the directions swapped.
// An exit without an area is a stub. The row's name becomes the test's name, so it must be unique
// and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    AreaCache, ExitRelationTable,
    ::testing::Values(
        RelationCase{"ReturnWithoutEntryDirectionLeavesBothUnpaired",
                     {room(1, "A", "", 0, {exit(1, D::East, kArea, 2, D::West)}),
                      room(2, "B", "", 0, {exit(2, D::West, kArea, 1)})},
                     {"1 East same ->West room 2 at 2,-2", "2 West same ->Other room 1 at 1,-1"}},
        RelationCase{
            "PairAcrossLevelsGivesOneRecordPerEnd",
            {room(1, "A", "", 0, {exit(1, D::Up, kArea, 2, D::Down)}),
             room(2, "B", "", 1, {exit(2, D::Down, kArea, 1, D::Up)})},
            {"1 Up cross ->Down L1 room 2 at 2,-2 paired", "2 Down cross ->Up L0 room 1 at 1,-1 paired"}},
        RelationCase{"OneWayAcrossLevelsIsAnchoredAtBothRooms",
                     {room(1, "A", "", 0, {exit(1, D::Up, kArea, 2, D::Down)}), room(2, "B", "", 1)},
                     {"1 Up cross ->Down L1 room 2 at 2,-2", "2 Down cross ->Up L0 room 1 at 1,-1"}},
        RelationCase{"OneWayWithoutEntryDirectionUsesOther",
                     {room(1, "A", "", 0, {exit(1, D::Up, kArea, 2)}), room(2, "B", "", 1)},
                     {"1 Up cross ->Other L1 room 2 at 2,-2", "2 Other cross ->Up L0 room 1 at 1,-1"}},
        RelationCase{"TargetsThatAreNoRoomOfTheArea",
                     {room(1, "A", "", 0,
                           {exit(1, D::North), exit(2, D::South, kOther, 1, D::North),
                            exit(3, D::East, kArea), exit(4, D::West, kArea, 99, D::East)})},
                     {"1 North stub", "1 South to-area other", "1 East to-area own", "1 West to-area own"}},
        RelationCase{
            "SparseAndNegativeRoomNumbers",
            {room(-5, "A", "", 0, {exit(1, D::Up, kArea, 100000, D::Down), exit(2, D::In, kArea, 7)}),
             room(100000, "B", "", 2)},
            {"-5 Up cross ->Down L2 room 100000 at 100000,-100000", "-5 In to-area own",
             "100000 Down cross ->Up L0 room -5 at -5,5"}},
        RelationCase{"ExitsOfAMatchingPairThatDisagreeOnDirectionsAreNotPaired",
                     {room(1, "A", "", 0, {exit(1, D::East, kArea, 2, D::West)}),
                      room(2, "B", "", 0, {exit(2, D::North, kArea, 1, D::East)})},
                     {"1 East same ->West room 2 at 2,-2", "2 North same ->East room 1 at 1,-1"}}),
    [](const ::testing::TestParamInfo<RelationCase>& info) { return std::string(info.param.name); });

TEST(AreaCache, MatchingReturnExitsOnOneLevelAreDrawnOnceAsAPair) {
    const auto relations = relations_of({room(1, "A", "", 0, {exit(1, D::East, kArea, 2, D::West)}),
                                         room(2, "B", "", 0, {exit(2, D::West, kArea, 1, D::East)})});
    // Must stop the test on failure, as the lines below index the first relation.
    ASSERT_EQ(relations.size(), 1u);
    // Which end is drawn depends on the walk's order; either way it is the pair.
    EXPECT_TRUE(relations[0] == "1 East same ->West room 2 at 2,-2 paired" ||
                relations[0] == "2 West same ->East room 1 at 1,-1 paired")
        << relations[0];
}

TEST(AreaCache, SearchKeyIsFormedFromTitleAndDescription) {
    // The key is title, "\r\n" and description, so even two empty texts leave the separator.
    const AreaCache built = AreaCache::from_details(area(kArea, {room(1, "", "")}));
    EXPECT_EQ(built.room(RoomNumber{1})->search_key.text(), "\r\n");

    // Upserting an unknown number creates the room. With neither text set no key is formed, so it
    // stays empty instead of "\r\n".
    const AreaCache bare = built.upsert_room(RoomNumber{2}, RoomUpdates{.color = "red"});
    EXPECT_EQ(bare.room(RoomNumber{2})->search_key.text(), "");
    EXPECT_EQ(bare.room(RoomNumber{2})->level, 0);
    EXPECT_EQ(bare.room(RoomNumber{2})->color, "red");

    // One text is enough to form the key, with the absent description taken as empty; the colour
    // from the earlier upsert survives.
    const AreaCache titled = bare.upsert_room(RoomNumber{2}, RoomUpdates{.title = "Hall"});
    EXPECT_EQ(titled.room(RoomNumber{2})->search_key.text(), "Hall\r\n");
    EXPECT_EQ(titled.room(RoomNumber{2})->color, "red");
    // A change that touches neither text must leave the key as it was.
    const AreaCache moved = titled.upsert_room(RoomNumber{2}, RoomUpdates{.x = 5.0F});
    EXPECT_EQ(moved.room(RoomNumber{2})->search_key, titled.room(RoomNumber{2})->search_key);
    EXPECT_EQ(moved.room(RoomNumber{2})->x, 5.0F);
}

TEST(AreaCache, ChangedCopyLeavesTheSourceUntouchedAndSharesUnchangedRooms) {
    const AreaCache source = AreaCache::from_details(area(kArea, {room(1, "A"), room(2, "B"), room(3, "C")}));
    const AreaCache changed = source.upsert_room(RoomNumber{1}, RoomUpdates{.title = "A2"});

    EXPECT_EQ(source.room(RoomNumber{1})->title, "A");
    EXPECT_EQ(source.rooms.front()->room_number, RoomNumber{1});
    EXPECT_EQ(changed.room(RoomNumber{1})->title, "A2");
    // The revision goes up by one per change, so the rename further down, made on the changed
    // copy, ends at source.rev + 2.
    EXPECT_EQ(changed.rev, source.rev + 1);
    // The changed room moves to the end; the others are the same snapshots.
    ASSERT_EQ(changed.rooms.size(), 3u);
    // These compare pointers, not contents: a copy of room 2 with equal fields would fail here.
    EXPECT_EQ(changed.rooms[0], source.rooms[1]);
    EXPECT_EQ(changed.rooms[1], source.rooms[2]);
    EXPECT_EQ(changed.rooms[2], changed.room(RoomNumber{1}));
    EXPECT_EQ(changed.room(RoomNumber{2}), source.room(RoomNumber{2}));
    EXPECT_EQ(changed.rename("Other").rev, source.rev + 2);
}

TEST(AreaCache, UpsertingAnExitReplacesItAtTheEndOfTheList) {
    // Exit id 1 is there twice on purpose. The upsert must remove both before it appends the
    // replacement, which takes the list from three exits to two.
    const AreaCache source = AreaCache::from_details(
        area(kArea, {room(1, "A", "", 0, {exit(1, D::North), exit(2, D::South), exit(1, D::Up)})}));
    Exit replacement = exit(1, D::East);
    const auto changed = source.upsert_exit(RoomNumber{1}, replacement);
    ASSERT_TRUE(changed.has_value());
    const auto& exits = changed->room(RoomNumber{1})->exits;
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].id, exit_id(2));
    EXPECT_EQ(exits[1], replacement);

    // Deleting an exit id that the room does not have succeeds and leaves the list alone; only a
    // missing room is an error.
    const auto without = changed->delete_exit(RoomNumber{1}, exit_id(7));
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(without->room(RoomNumber{1})->exits, exits);
}

TEST(AreaCache, MaxRoomNumberFollowsInsertionsAndDeletions) {
    const AreaCache area_9 = AreaCache::from_details(area(kArea, {room(9), room(3), room(7)}));
    EXPECT_EQ(area_9.max_room_number, 9);
    EXPECT_EQ(area_9.replace_room(RoomNumber{5}, area_9.room(RoomNumber{3})).max_room_number, 9);
    // Removing the highest room has to find the next highest among those left, 7 here; removing a
    // lower one leaves 9.
    EXPECT_EQ(area_9.delete_room(RoomNumber{9}).max_room_number, 7);
    EXPECT_EQ(area_9.delete_room(RoomNumber{3}).max_room_number, 9);

    const AreaCache single = AreaCache::from_details(area(kArea, {room(4)}));
    EXPECT_EQ(single.delete_room(RoomNumber{4}).max_room_number, 0);
    // An area without rooms reports 0, but that 0 must not act as a lower bound: rooms -8, -2 and
    // -5 give -2.
    EXPECT_EQ(AreaCache::from_details(area(kArea, {})).max_room_number, 0);
    EXPECT_EQ(AreaCache::from_details(area(kArea, {room(-8), room(-2), room(-5)})).max_room_number, -2);
    const AreaCache negative = AreaCache::from_details(area(kArea, {room(-8), room(-2)}));
    EXPECT_EQ(negative.delete_room(RoomNumber{-2}).max_room_number, -8);
}

// The revision moves even though nothing was deleted. It is set back on the copy, and the
// remaining fields are then compared one by one.
TEST(AreaCache, DeletingAMissingRoomChangesOnlyTheRevision) {
    const AreaCache source = AreaCache::from_details(area(kArea, {room(1, "A", "", 0, {exit(1, D::North)})}));
    AreaCache deleted = source.delete_room(RoomNumber{42});
    EXPECT_EQ(deleted.rev, source.rev + 1);
    deleted.rev = source.rev;
    EXPECT_EQ(deleted.rooms, source.rooms);
    EXPECT_EQ(deleted.rooms_by_number, source.rooms_by_number);
    EXPECT_EQ(deleted.exit_relations, source.exit_relations);
    EXPECT_EQ(deleted.max_room_number, source.max_room_number);
    EXPECT_EQ(deleted.name, source.name);
}

// The error carries the full key, area and number, and is the same for property and exit changes.
// Unlike these, upsert_room creates a missing room and delete_room ignores it.
TEST(AreaCache, RoomChangesOfAMissingRoomFailWithRoomNotFound) {
    const AreaCache source = AreaCache::from_details(area(kArea, {room(1)}));
    const MapError expected = map_error::RoomNotFound{RoomKey{kArea, RoomNumber{7}}};
    const auto property = source.set_room_property(RoomNumber{7}, "note", "x");
    ASSERT_FALSE(property.has_value());
    EXPECT_EQ(property.error(), expected);
    EXPECT_EQ(property.error().message(), "Room 7 not found in area " + kArea.to_string());
    EXPECT_EQ(source.upsert_exit(RoomNumber{7}, exit(1, D::North)).error(), expected);
    EXPECT_EQ(source.delete_exit(RoomNumber{7}, exit_id(1)).error(), expected);
}

TEST(AreaCache, LaterDuplicatesWinInPropertiesAndRoomNumbers) {
    AreaWithDetails details = area(kArea, {room(1, "first"), room(2, "other"), room(1, "second")});
    details.properties = {{"zone", "a"}, {"zone", "b"}};
    details.rooms[1].properties = {{"note", "x"}, {"note", "y"}};
    const AreaCache built = AreaCache::from_details(details);
    // The last entry of a repeated name wins, and names are matched with their case, so "Zone"
    // finds nothing.
    EXPECT_EQ(built.property("zone"), "b");
    EXPECT_EQ(built.property("Zone"), std::nullopt);
    // The first room 1 is gone from the list, which moves room 2 up to index 0 and leaves the
    // second room 1 behind it.
    EXPECT_EQ(built.rooms[0]->property("note"), "y");
    // The list keeps only the room that its number finds, so nothing that walks the list meets the other.
    ASSERT_EQ(built.rooms.size(), 2u);
    EXPECT_EQ(built.rooms[1], built.room(RoomNumber{1}));
    EXPECT_EQ(built.rooms_by_number.size(), 2u);
    EXPECT_EQ(built.room(RoomNumber{1})->title, "second");
    EXPECT_EQ(built.room(RoomNumber{3}), nullptr);
}

// The next number is one past the highest of the area's rooms and of the room numbers that its
// exits into this same area name. With room 2 and an exit to 40 that is 41; if the exit leads to
// another area, or names none, it is 3. When the highest is already the largest 32-bit value there
// is no next number, and the result is empty rather than wrapped.
TEST(AreaCacheNextRoomNumber, PassesRoomsAndTheRoomsThatOwnExitsStillLeadTo) {
    const auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* what;
        std::vector<RoomWithDetails> rooms;
        std::optional<std::int32_t> next;
    };
    const Case cases[] = {
        {"no rooms", {}, 1},
        {"highest room", {room(3), room(7)}, 8},
        {"negative rooms only", {room(-5), room(-9)}, -4},
        {"stale exit into this area", {room(2, "R", "", 0, {exit(1, D::North, kArea, 40)})}, 41},
        {"exit into another area", {room(2, "R", "", 0, {exit(1, D::North, kOther, 40)})}, 3},
        {"exit without an area", {room(2, "R", "", 0, {exit(1, D::North, std::nullopt, 40)})}, 3},
        {"highest room taken", {room(kMax)}, std::nullopt},
        {"exit to the highest number", {room(1, "R", "", 0, {exit(1, D::Up, kArea, kMax)})}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto next = area_cache(kArea, c.rooms)->next_room_number();
        // Unwraps the room number so that an empty result compares with an empty expectation.
        EXPECT_EQ(next ? std::optional(next->value) : std::nullopt, c.next) << c.what;
    }
}

// Room 1 still has its exit to 2 after room 2 is deleted. Handing out 2 again would make that exit
// lead to an unrelated new room, so the next number is 3 although the highest room is 1.
TEST(AreaCacheNextRoomNumber, StaysPastAStaleExitAfterItsRoomIsDeleted) {
    const AreaPtr area = area_cache(kArea, {room(1, "A", "", 0, {exit(1, D::East, kArea, 2)}), room(2)});
    const AreaCache without = area->delete_room(RoomNumber{2});
    EXPECT_EQ(without.max_room_number, 1);
    ASSERT_TRUE(without.next_room_number());
    EXPECT_EQ(without.next_room_number()->value, 3);
}

}  // namespace
}  // namespace quorle::map
