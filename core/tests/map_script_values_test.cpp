// The values that cross between scripts and the map ops: ids, 32-bit integers and floats, the two text rules.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/tests/support/map_script_fixture.hpp"

namespace quorle::core {
namespace {

using map::AreaId;
using map::Uuid;

// Cutting -1n to 64 bits gives this same value, which is how the scripts below name the areas that
// hold it.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

map::AreaWithDetails area_of(AreaId id, std::string name, std::vector<map::RoomWithDetails> rooms = {}) {
    map::AreaWithDetails details;
    details.area.id = id;
    details.area.name = std::move(name);
    details.rooms = std::move(rooms);
    return details;
}

map::RoomWithDetails room_of(std::int32_t number, std::string title = "", std::string description = "") {
    map::RoomWithDetails room;
    room.room_number = map::RoomNumber{number};
    room.title = std::move(title);
    room.description = std::move(description);
    return room;
}

class MapScriptValues : public test::MapScriptTest {
  protected:
    // The first three ids differ only in their first half, so a wrongly read first element shows
    // up as another area's name. Room 5 carries the texts that the number 7 and undefined turn
    // into, for the search test.
    void SetUp() override {
        seed({
            area_of(AreaId(Uuid::from_u64_pair(1, 2)), "OneTwo", {room_of(1), room_of(5, "7", "undefined")}),
            area_of(AreaId(Uuid::from_u64_pair(0, 2)), "ZeroTwo"),
            area_of(AreaId(Uuid::from_u64_pair(kMax, 2)), "MaxTwo"),
            area_of(AreaId(Uuid::from_u64_pair(kMax, kMax)), "Max"),
        });
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(start());
    }
};

TEST_F(MapScriptValues, IdsCrossAsNumbersUpToTheSafeLimitAndAsBigIntsAbove) {
    EXPECT_EQ(eval("const one = mapper.getAreaById([1, 2]).id; `${one} ${typeof one[0]} ${typeof one[1]}`"),
              "1,2 number number");
    EXPECT_EQ(eval("const max = mapper.getAreaById([1n, 2n]).room(1).area_id; String(max)"), "1,2");
    // -1n wraps to 2^64 - 1 in both halves. That is above 2^53 - 1, the largest safe integer of a
    // number, so it comes back as a BigInt; as a number it would round to 18446744073709551616.
    EXPECT_EQ(
        eval("const all = mapper.getAreaById([-1n, -1n]).id; `${all} ${typeof all[0]} ${typeof all[1]}`"),
        "18446744073709551615,18446744073709551615 bigint bigint");
}

TEST_F(MapScriptValues, IdsAreReadFromArraysObjectsNumbersAndBigInts) {
    struct Case {
        const char* id;
        const char* result;
    };
    // Numbers lose their fraction and are held to the range: 1.9 gives 1, -5 and NaN give 0, 1e30
    // gives kMax. BigInts wrap modulo 2^64 instead, so 2n ** 64n + 1n gives 1. The object with
    // length 7 passes, while real arrays of a length other than 2 are refused.
    const Case cases[] = {
        {"[1, 2]", "OneTwo"},
        {"[1n, 2n]", "OneTwo"},
        {"({0: 1, 1: 2, length: 7})", "OneTwo"},
        {"[1.9, 2]", "OneTwo"},
        {"[-5, 2]", "ZeroTwo"},
        {"[NaN, 2]", "ZeroTwo"},
        {"[-1n, 2]", "MaxTwo"},
        {"[1e30, 2]", "MaxTwo"},
        {"[2n ** 64n + 1n, 2]", "OneTwo"},
        {"[1, 2, 3]", "TypeError: expected an array of length 2, got length 3"},
        {"[1]", "TypeError: expected an array of length 2, got length 1"},
        {"'1,2'", "TypeError: expected an object, got string"},
        {"undefined", "TypeError: expected an object, got undefined"},
        {"[1, '2']", "TypeError: expected an integer, got string"},
        {"({0: 1})", "TypeError: expected an integer, got undefined"},
        {"throwing", "TypeError: Unable to get element 0 from array"},
        {"[3, 3]", "Error: Area not found"},
    };
    for (const Case& c : cases) {
        // The value of the try statement is the name or the error text, so both outcomes come back
        // as a string. The getter throws 1, yet the script sees a TypeError in its place.
        EXPECT_EQ(
            eval(std::string(
                     "var throwing = [1, 2]; Object.defineProperty(throwing, 0, { get() { throw 1; } });"
                     "try { mapper.getAreaById(") +
                 c.id + ").name } catch (e) { String(e) }"),
            c.result)
            << c.id;
    }
}

TEST_F(MapScriptValues, IntegersTakeTheirLowBitsAndFloatsTheNearestValue) {
    struct Case {
        const char* call;
        const char* read;
        const char* result;
    };
    // A number is first cut to a 64-bit integer, then its low 32 bits are kept. 3000000000 becomes
    // 3000000000 - 2^32 = -1294967296; 1e20 stops at the 64-bit maximum, whose low bits are all
    // ones, hence -1, and -1e20 at the minimum, whose low bits are 0. Floats are refused only if
    // they round to infinity: 3.40282356e38 is just above the largest float but still rounds down
    // to it.
    const Case cases[] = {
        {"setRoomLevel(a, 1, 2.9)", "level", "2"},
        {"setRoomLevel(a, 1, -2.9)", "level", "-2"},
        {"setRoomLevel(a, 1, 4294967295)", "level", "-1"},
        {"setRoomLevel(a, 1, 4294967296)", "level", "0"},
        {"setRoomLevel(a, 1, 1e20)", "level", "-1"},
        {"setRoomLevel(a, 1, -1e20)", "level", "0"},
        {"setRoomLevel(a, 1, NaN)", "level", "0"},
        {"setRoomLevel(a, 1, 3000000000)", "level", "-1294967296"},
        {"setRoomLevel(a, 1, 2n ** 32n + 5n)", "level", "5"},
        {"setRoomLevel(a, 1, '3')", "level", "TypeError: expected i32"},
        {"setRoomLevel(a, 1, null)", "level", "TypeError: expected i32"},
        {"setRoomTitle(a, 1.7, 'seven')", "title", "seven"},
        {"setRoomTitle(a, '1', 'x')", "title", "TypeError: expected i32"},
        {"setRoomTitle(a, undefined, 'x')", "title", "TypeError: expected i32"},
        {"setRoomX(a, 1, 0.1)", "x", "0.10000000149011612"},
        {"setRoomX(a, 1, 1e300)", "x", "TypeError: expected finite f32"},
        {"setRoomX(a, 1, -Infinity)", "x", "TypeError: expected finite f32"},
        {"setRoomX(a, 1, -3.4028235e38)", "x", "-3.4028234663852886e+38"},
        {"setRoomX(a, 1, 3.40282356e38)", "x", "3.4028234663852886e+38"},
        {"setRoomY(a, 1, -(2n ** 63n))", "y", "-9223372036854776000"},
        {"setRoomX(a, 1, '5')", "x", "TypeError: expected f32"},
    };
    for (const Case& c : cases) {
        // The value is read back through a new getAreaById, so it is the stored one. Rooms are not
        // seeded again between cases, but a case that reads a value has just set it.
        EXPECT_EQ(eval(std::string("var a = [1, 2]; try { mapper.") + c.call +
                       "; String(mapper.getAreaById(a).room(1)." + c.read + ") } catch (e) { String(e) }"),
                  c.result)
            << c.call;
    }
}

TEST_F(MapScriptValues, NamesTakeOnlyStringsWhileSearchesConvertAnyValue) {
    EXPECT_EQ(
        eval("mapper.setRoomTitle([1, 2], 1, 42); JSON.stringify(mapper.getAreaById([1, 2]).room(1).title)"),
        "\"\"");
    // A lone surrogate has no UTF-8 form and comes back as U+FFFD. The expected literal is split
    // because a b straight after \xBD would be read as another hex digit.
    EXPECT_EQ(eval("mapper.setRoomTitle([1, 2], 1, 'a\\uD800b'); mapper.getAreaById([1, 2]).room(1).title"),
              "a\xEF\xBF\xBD"
              "b");
    // 7 and undefined are turned into "7" and "undefined", the title and description of room 5.
    EXPECT_EQ(eval("mapper.listRoomsByTitleAndDescription(7, undefined).map((r) => r.room_number).join()"),
              "5");
    EXPECT_EQ(
        eval("mapper.listRoomsByTitleAndDescription({ toString() { return '7'; } }, 'undefined').length"),
        "1");
    // An exception from the script's own toString passes through unchanged.
    EXPECT_EQ(eval("try { mapper.listRoomsByTitleAndDescription('7', { toString() { throw new "
                   "RangeError('no'); } }) "
                   "} catch (e) { String(e) }"),
              "RangeError: no");
}

}  // namespace
}  // namespace quorle::core
