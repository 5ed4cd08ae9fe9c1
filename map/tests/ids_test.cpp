/*
 * Pins the text and number forms of the map's identifiers and the names of its enums. A UUID is
 * parsed from text, written back in canonical lower case, split into two 64-bit halves and joined
 * again. The typed ids and room keys wrap such values, and are checked for their debug text and as
 * hash keys. The enum tests go from value to name and back.
 */
#include "map/src/lib/ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "map/src/lib/enums.hpp"

namespace quorle::map {
namespace {

constexpr std::string_view kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ParsesEveryStandardTextFormToTheSameValue) {
    const char* const forms[] = {
        "67e55044-10b1-426f-9247-bb680e5fe0c8",
        "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "67e5504410b1426f9247bb680e5fe0c8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        const auto parsed = Uuid::parse(form);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        EXPECT_EQ(parsed->to_string(), kCanonical);
    }
}

TEST(Uuid, RejectsMalformedTextWithTheParserPrefix) {
    // The urn prefix is accepted only before the hyphenated form, and a leading space is not
    // skipped.
    const char* const bad[] = {
        "",
        "abc",
        "67e55044-10b1-426f-9247-bb680e5fe0c",    // one digit short
        "67e55044-10b1-426f-9247-bb680e5fe0cz",   // not a digit
        "67e55044+10b1-426f-9247-bb680e5fe0c8",   // hyphen misplaced
        "{67e55044-10b1-426f-9247-bb680e5fe0c8",  // unclosed brace
        "urn:uuid:67e5504410b1426f9247bb680e5fe0c8",
        " 67e55044-10b1-426f-9247-bb680e5fe0c8",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const auto parsed = Uuid::parse(text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_TRUE(parsed.error().message().starts_with("UUID parsing failed: "))
            << parsed.error().message();
    }
}

TEST(Uuid, RandomIdsAreVersionFourVariantOneAndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = Uuid::new_v4();
        const std::string text = id.to_string();
        // Hyphens stand at 8, 13, 18 and 23, so index 14 is the version digit. Index 19 opens the
        // fourth group; its top two bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;
        // insert reports false for a value already in the set, so a repeated id fails here.
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_EQ(Uuid::parse(text).value(), id);
    }
}

TEST(Uuid, SplitsIntoBigEndianHalves) {
    const Uuid id = Uuid::parse(kCanonical).value();
    const auto [high, low] = id.to_u64_pair();
    // The first 16 hex digits of the text form the high half, in reading order, whatever the byte
    // order of the machine.
    EXPECT_EQ(high, 0x67e5504410b1426fULL);
    EXPECT_EQ(low, 0x9247bb680e5fe0c8ULL);
    EXPECT_EQ(Uuid::from_u64_pair(high, low), id);
}

TEST(MapIds, DiagnosticFormsNameTheirType) {
    const Uuid uuid = Uuid::parse(kCanonical).value();
    EXPECT_EQ(AreaId(uuid).debug_string(), "AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
    EXPECT_EQ(ExitId(uuid).debug_string(), "ExitId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
    EXPECT_EQ(LabelId(uuid).debug_string(), "LabelId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
    EXPECT_EQ(ShapeId(uuid).debug_string(), "ShapeId(67e55044-10b1-426f-9247-bb680e5fe0c8)");
    // Formatting gives the bare id, without the type name that debug_string adds.
    EXPECT_EQ(fmt::format("{}", AreaId(uuid)), kCanonical);
    EXPECT_EQ(RoomNumber{-7}.debug_string(), "RoomNumber(-7)");
    EXPECT_EQ(
        (RoomKey{AreaId(uuid), RoomNumber{12}}.debug_string()),
        "RoomKey { area_id: AreaId(67e55044-10b1-426f-9247-bb680e5fe0c8), room_number: RoomNumber(12) }");
}

TEST(MapIds, RoomKeysDifferingInOneFieldAreDistinctHashKeys) {
    const AreaId a(Uuid::from_u64_pair(0, 1));
    const AreaId b(Uuid::from_u64_pair(0, 2));
    // The first key shares its area with the second and its number with the third, so equality
    // must look at both fields.
    std::unordered_set<RoomKey> keys{{a, RoomNumber{1}}, {a, RoomNumber{2}}, {b, RoomNumber{1}}};
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys.contains(RoomKey{b, RoomNumber{1}}));
    // Both parts of this key occur in the set, but not together.
    EXPECT_FALSE(keys.contains(RoomKey{b, RoomNumber{2}}));
}

TEST(MapEnums, NamesRoundTripExactlyAndLowerCaseIsUnknown) {
    // The index doubles as the enumerator's value, so the loop relies on values that run from zero
    // without gaps, in step with kNames.
    for (std::size_t i = 0; i < EnumNames<ExitDirection>::kNames.size(); ++i) {
        const auto direction = static_cast<ExitDirection>(i);
        EXPECT_EQ(enum_from_name<ExitDirection>(to_string(direction)), direction);
    }
    EXPECT_EQ(to_string(ExitDirection::Northeast), "Northeast");
    EXPECT_EQ(to_string(ExitDirection::Other), "Other");
    // Pins the number itself: an enumerator inserted before this one would shift it.
    EXPECT_EQ(static_cast<int>(ExitDirection::Southwest), 9);
    EXPECT_EQ(enum_from_name<ExitDirection>("northeast"), std::nullopt);
    EXPECT_EQ(enum_from_name<ShapeType>("RoundedRectangle"), ShapeType::RoundedRectangle);
    EXPECT_EQ(enum_from_name<VerticalAlignment>("Center"), VerticalAlignment::Center);
    EXPECT_EQ(fmt::format("{}", HorizontalAlignment::Right), "Right");
}

}  // namespace
}  // namespace quorle::map
