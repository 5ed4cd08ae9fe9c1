/*
 * Checks how parsed JSON becomes the fields of a record. RecordFields matches an object's members
 * by name and an array's elements by position in the same field list; the converters then turn
 * single values into numbers, texts, lists or enumerator indexes. Errors name the kind of value
 * found and the kind expected.
 */
#include "base/json_record.hpp"

#include <gtest/gtest.h>

namespace quorle::base {
namespace {

// The order matters: it gives both the index for get and the position in the array form, so name
// is 0 and count is 1.
constexpr std::string_view kFields[] = {"name", "count"};
constexpr std::string_view kLanguages[] = {"Plaintext", "JS", "TS"};

// value() throws on invalid JSON, so a mistyped test text fails its test at once.
JsonValue parse(std::string_view text) { return parse_json(text).value(); }

TEST(RecordFields, ReadsObjectsInAnyOrderAndArraysInFieldOrder) {
    struct Case {
        const char* text;
        const char* name;   // null: absent
        const char* count;  // null: absent
        const char* error;  // null: success
    };
    // Unknown members are ignored, even repeated ones, while a known field may appear only once.
    // An array may be too short, which leaves the later fields null, but not too long.
    const Case cases[] = {
        {R"({"count": 2, "name": "a", "other": {"x": [1]}})", "a", "2", nullptr},
        {R"({"other": 1, "other": 2})", nullptr, nullptr, nullptr},
        {R"(["a", 2])", "a", "2", nullptr},
        {R"(["a"])", "a", nullptr, nullptr},
        {R"(["a", 2, 3])", nullptr, nullptr, "invalid length 3, expected fewer elements in array"},
        {R"({"name": "a", "name": "b"})", nullptr, nullptr, "duplicate field `name`"},
        {R"("text")", nullptr, nullptr, "invalid type: string, expected a map or a sequence"},
    };
    for (const auto& c : cases) {
        const JsonValue value = parse(c.text);
        auto fields = RecordFields::read(value, kFields);
        if (c.error != nullptr) {
            ASSERT_FALSE(fields) << c.text;
            EXPECT_EQ(fields.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(fields) << c.text;
        if (c.name) {
            ASSERT_NE(fields->get(0), nullptr);
            EXPECT_EQ(fields->get(0)->text, c.name);
        } else {
            EXPECT_EQ(fields->get(0), nullptr);
        }
        if (c.count) {
            ASSERT_NE(fields->get(1), nullptr);
            // The number 2 is compared through its text.
            EXPECT_EQ(fields->get(1)->text, c.count);
        } else {
            EXPECT_EQ(fields->get(1), nullptr);
        }
    }
}

TEST(RecordFields, MissingFieldErrorDependsOnTheForm) {
    const JsonValue object = parse("{}");
    const JsonValue array = parse("[]");
    // An object can name the field it lacks; an array can only report its length against the two
    // fields.
    EXPECT_EQ(RecordFields::read(object, kFields)->missing(0).message(), "missing field `name`");
    EXPECT_EQ(RecordFields::read(array, kFields)->missing(0).message(),
              "invalid length 0, expected 2 elements in sequence");
}

TEST(RecordConverters, ReportTypeErrorsWithoutValues) {
    EXPECT_EQ(read_u64(parse("-1")).error().message(), "invalid value: negative integer, expected u64");
    EXPECT_EQ(read_u64(parse("2.5")).error().message(), "invalid type: floating point, expected u64");
    // A number inside quotes is not converted.
    EXPECT_EQ(read_u64(parse("\"5\"")).error().message(), "invalid type: string, expected u64");
    EXPECT_EQ(read_string(parse("42")).error().message(), "invalid type: integer, expected a string");
    // One above the largest i32, which is 2147483647; the smallest one below must still be read.
    EXPECT_EQ(read_i32(parse("2147483648")).error().message(),
              "invalid value: integer out of range, expected i32");
    EXPECT_EQ(*read_i32(parse("-2147483648")), -2147483648);
    EXPECT_EQ(read_string_list(parse("null")).error().message(), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_string_list(parse("[\"a\", 1]")).error().message(),
              "invalid type: integer, expected a string");
    // An absent field, given as a null pointer, and a JSON null both succeed with an empty
    // optional. The arrow reaches the optional inside the result.
    EXPECT_FALSE(read_optional_string(nullptr)->has_value());
    const JsonValue null = parse("null");
    EXPECT_FALSE(read_optional_string(&null)->has_value());
}

TEST(RecordConverters, ReadsEnumeratorsByNameOrAsAUnitObject) {
    // The result is the position in kLanguages, so TS gives 2.
    EXPECT_EQ(*read_enum(parse("\"TS\""), kLanguages), 2u);
    EXPECT_EQ(*read_enum(parse(R"({"JS": null})"), kLanguages), 1u);
    // Names are compared with case, so js is not JS.
    EXPECT_EQ(read_enum(parse("\"js\""), kLanguages).error().message(),
              "unknown variant `js`, expected one of `Plaintext`, `JS`, `TS`");
    // The object form needs exactly one member, and its value must be null.
    EXPECT_FALSE(read_enum(parse(R"({"JS": 1})"), kLanguages));
    EXPECT_FALSE(read_enum(parse(R"({"JS": null, "TS": null})"), kLanguages));
    // An index is not accepted in place of a name.
    EXPECT_FALSE(read_enum(parse("0"), kLanguages));
}

}  // namespace
}  // namespace quorle::base
