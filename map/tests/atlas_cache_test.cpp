/*
 * Tests the snapshot of all areas and its index from title and description to rooms. A change puts
 * a new area snapshot into a new atlas, while the old atlas must go on answering for its own
 * areas. Small fixed atlases pin down the matching rules and the order of results. A long random
 * run then checks that the index kept up to date by changes agrees with one built afresh.
 */
#include "map/src/mapper/atlas_cache/atlas_cache.hpp"

#include <gtest/gtest.h>

#include <random>

#include "map/tests/support/map_fixtures.hpp"

namespace quorle::map {
namespace {

using namespace quorle::map::testing;

// Reduces the entries to area id and room number, in the order the atlas gives them, so the
// expectations check that order too.
std::vector<std::pair<AreaId, std::int32_t>> found(const AtlasCache& atlas, std::string_view title,
                                                   std::string_view description) {
    std::vector<std::pair<AreaId, std::int32_t>> out;
    for (const RoomEntry& entry : atlas.rooms_by_title_and_description(title, description)) {
        out.emplace_back(entry.area_id, entry.room->room_number.value);
    }
    return out;
}

// Area 2 is listed first although results are expected by ascending area id. Three rooms share the
// same texts, two of them within one area, and room 3 has both texts empty.
AtlasCache two_areas() {
    return AtlasCache::build({
        {area_id(2),
         area_cache(area_id(2), {room(1, "Road", "Dusty."), room(2, "Gate", "Shut."), room(3, "", "")})},
        {area_id(1), area_cache(area_id(1), {room(5, "Road", "Dusty."), room(6, "Road", "Dusty.")})},
    });
}

TEST(AtlasCache, FindsRoomsOfEveryAreaByExactTitleAndDescription) {
    const AtlasCache atlas = two_areas();
    using Found = std::vector<std::pair<AreaId, std::int32_t>>;
    EXPECT_EQ(found(atlas, "Road", "Dusty."), (Found{{area_id(1), 5}, {area_id(1), 6}, {area_id(2), 1}}));
    EXPECT_EQ(found(atlas, "Gate", "Shut."), (Found{{area_id(2), 2}}));
    // Case and trailing spaces count.
    EXPECT_EQ(found(atlas, "road", "Dusty."), Found{});
    EXPECT_EQ(found(atlas, "Road ", "Dusty."), Found{});
    EXPECT_EQ(found(atlas, "Road", "Dusty. "), Found{});
    // The title here contains the separator: its key is "Road\r\nDusty.\r\n", which differs from
    // the stored "Road\r\nDusty." by the last line break.
    EXPECT_EQ(found(atlas, "Road\r\nDusty.", ""), Found{});
    EXPECT_EQ(found(atlas, "", ""), (Found{{area_id(2), 3}}));

    // A room made by an upsert that set neither text has the empty key, which no title and description form.
    const AtlasCache with_bare = atlas.replace_area(
        area_id(1),
        std::make_shared<const AreaCache>(atlas.area(area_id(1))->upsert_room(RoomNumber{9}, {})));
    EXPECT_EQ(found(with_bare, "", ""), (Found{{area_id(2), 3}}));
}

TEST(AtlasCache, AChangedTitleIsFoundOnlyInTheNewAtlas) {
    const AtlasCache before = two_areas();
    // Only the title is set, so the room keeps "Dusty." and must move from the key of "Road" to
    // that of "Lane".
    const AtlasCache after = before.replace_area(
        area_id(2), std::make_shared<const AreaCache>(
                        before.area(area_id(2))->upsert_room(RoomNumber{1}, RoomUpdates{.title = "Lane"})));
    using Found = std::vector<std::pair<AreaId, std::int32_t>>;
    EXPECT_EQ(found(after, "Lane", "Dusty."), (Found{{area_id(2), 1}}));
    EXPECT_EQ(found(after, "Road", "Dusty."), (Found{{area_id(1), 5}, {area_id(1), 6}}));
    EXPECT_EQ(found(before, "Road", "Dusty."), (Found{{area_id(1), 5}, {area_id(1), 6}, {area_id(2), 1}}));
    EXPECT_EQ(found(before, "Lane", "Dusty."), Found{});
    EXPECT_EQ(before.room({area_id(2), RoomNumber{1}})->title, "Road");
    EXPECT_EQ(after.room({area_id(2), RoomNumber{1}})->title, "Lane");
    // Untouched areas are shared between the two atlases.
    EXPECT_EQ(after.area(area_id(1)), before.area(area_id(1)));
}

TEST(AtlasCache, FindsAreasAndRoomsByIdAndKey) {
    const AtlasCache atlas = two_areas();
    EXPECT_EQ(atlas.area_ids(), (std::vector<AreaId>{area_id(1), area_id(2)}));
    EXPECT_EQ(atlas.room({area_id(1), RoomNumber{6}})->room_number, RoomNumber{6});
    // Room 1 exists in area 2 but not in area 1, so the look-up must go by the whole key. An
    // unknown room and an unknown area both give null.
    EXPECT_EQ(atlas.room({area_id(1), RoomNumber{1}}), nullptr);
    EXPECT_EQ(atlas.room({area_id(3), RoomNumber{1}}), nullptr);
    EXPECT_EQ(atlas.area(area_id(3)), nullptr);
    EXPECT_EQ(AtlasCache().area_ids(), std::vector<AreaId>{});

    // Inserting under an id that is already there replaces the area: its old rooms can no longer
    // be found by key or by text.
    const AtlasCache replaced =
        atlas.insert_area(area_id(2), area_cache(area_id(2), {room(8, "Gate", "Shut.")}));
    EXPECT_EQ(replaced.area_ids(), (std::vector<AreaId>{area_id(1), area_id(2)}));
    EXPECT_EQ(replaced.room({area_id(2), RoomNumber{1}}), nullptr);
    using Found = std::vector<std::pair<AreaId, std::int32_t>>;
    EXPECT_EQ(found(replaced, "Gate", "Shut."), (Found{{area_id(2), 8}}));
    EXPECT_EQ(found(replaced, "Road", "Dusty."), (Found{{area_id(1), 5}, {area_id(1), 6}}));
}

// A title search must never give a room that the room look-up does not.
TEST(AtlasCache, ARepeatedRoomNumberIsIndexedOnceAsTheRoomItsKeyFinds) {
    // Both rooms have number 4 and the later one wins, so the text of the first must not be in the
    // index.
    AtlasCache atlas = AtlasCache::build(
        {{area_id(1), area_cache(area_id(1), {room(4, "Hall", "old"), room(4, "Hall", "new")})}});
    EXPECT_EQ(found(atlas, "Hall", "old").size(), 0u);
    EXPECT_EQ(found(atlas, "Hall", "new").size(), 1u);
    EXPECT_EQ(atlas.room({area_id(1), RoomNumber{4}})->description, "new");
    // The same after the area is put in again, the path that updates the index rather than building it.
    atlas = atlas.replace_area(area_id(1), area_cache(area_id(1), {room(4, "Gate", "a"), room(4, "Gate", "b"),
                                                                   room(5, "Gate", "a")}));
    using Found = std::vector<std::pair<AreaId, std::int32_t>>;
    // The first room 4 had this text as well, but the second one displaced it, which leaves only
    // room 5.
    EXPECT_EQ(found(atlas, "Gate", "a"), (Found{{area_id(1), 5}}));
    EXPECT_EQ(found(atlas, "Gate", "b"), (Found{{area_id(1), 4}}));
    EXPECT_TRUE(found(atlas, "Hall", "new").empty());
}

// The index is updated per change rather than rebuilt; after any sequence of changes it must answer exactly
// as an index built from scratch over the same areas.
TEST(AtlasCache, ChangedAtlasesAnswerLikeOnesBuiltFromScratch) {
    // The fixed seed makes a failing step come up again on the next run.
    std::mt19937 random(7);
    // Gives 0 to n - 1; n must be above zero. The remainder is taken unsigned, so it cannot turn
    // negative.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> titles = {"Road", "Gate", "Hall", ""};
    const std::vector<std::string> descriptions = {"Dusty.", "", "Dark."};
    const auto random_room = [&](std::int32_t number) {
        return room(number, titles[pick(4)], descriptions[pick(3)]);
    };

    AreaMap areas;
    for (std::uint64_t a = 1; a <= 4; ++a) {
        std::vector<RoomWithDetails> rooms;
        // Six draws from eight numbers often repeat one, which brings duplicate room numbers into
        // the run.
        for (int r = 0; r < 6; ++r) rooms.push_back(random_room(pick(8)));
        areas.emplace(area_id(a), area_cache(area_id(a), rooms));
    }
    AtlasCache atlas = AtlasCache::build(areas);
    std::vector<AtlasCache> history;

    for (int step = 0; step < 400; ++step) {
        // Ids go up to 5 while only areas 1 to 4 exist at first, so the run also adds an area.
        const AreaId id = area_id(static_cast<std::uint64_t>(1 + pick(5)));
        const AreaPtr current = atlas.area(id);
        // Numbers 8 and 9 are in no generated area, so upserts create rooms and deletions can
        // miss.
        const RoomNumber number{pick(10)};
        AreaPtr next;
        // An area that is not there yet can only be built anew, which is the default branch.
        switch (current ? pick(5) : 4) {
            case 0:
                next = std::make_shared<const AreaCache>(
                    current->upsert_room(number, RoomUpdates{.title = titles[pick(4)]}));
                break;
            case 1:
                // Only the colour: the room keeps its key but moves to the end of its area's rooms.
                next = std::make_shared<const AreaCache>(
                    current->upsert_room(number, RoomUpdates{.color = "red"}));
                break;
            case 2:
                next = std::make_shared<const AreaCache>(current->delete_room(number));
                break;
            case 3: {
                auto changed = current->set_room_property(number, "note", "x");
                // The change fails when the room is missing; the area is then replaced by itself,
                // which must not upset the index.
                next = changed ? std::make_shared<const AreaCache>(std::move(*changed)) : current;
                break;
            }
            default: {
                std::vector<RoomWithDetails> rooms;
                // Zero to three rooms, so an area may also become empty and all its entries must
                // go.
                for (int r = pick(4); r > 0; --r) rooms.push_back(random_room(pick(8)));
                next = area_cache(id, rooms);
            }
        }
        // Kept before the change, so each stored atlas is one that a later step has built upon.
        history.push_back(atlas);
        atlas = atlas.replace_area(id, next);

        const AtlasCache rebuilt = AtlasCache::build(atlas.areas());
        for (const auto& title : titles) {
            for (const auto& description : descriptions) {
                const auto a = atlas.rooms_by_title_and_description(title, description);
                const auto b = rebuilt.rooms_by_title_and_description(title, description);
                // Compares the order as well as the contents, for all twelve pairs of title and
                // description, including those that no room has.
                ASSERT_TRUE(std::ranges::equal(a, b))
                    << "step " << step << ": " << title << "/" << description;
            }
        }
    }
    // Older atlases still answer for their own areas.
    for (const AtlasCache& old : history) {
        // Checked only after all the steps, so that a later change writing into index data shared
        // with an older atlas would show up here.
        const AtlasCache rebuilt = AtlasCache::build(old.areas());
        ASSERT_TRUE(std::ranges::equal(old.rooms_by_title_and_description("Road", "Dusty."),
                                       rebuilt.rooms_by_title_and_description("Road", "Dusty.")));
    }
}

}  // namespace
}  // namespace quorle::map
