/*
 * Checks the JSON reader and writer. The reader keeps what many parsers drop: member order,
 * duplicate members and the exact text of numbers, which the as_ functions convert only on
 * request. Its errors give a kind of problem with a line and column, never a piece of the
 * document. The writer is checked against complete output texts, since indent, order and the
 * missing final line feed are all part of the result.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorle::base {
namespace {

TEST(JsonReader, KeepsMemberOrderAndDuplicates) {
    auto value = parse_json(R"( {"b": 1, "a": [true, null, "x"], "b": -2.5e1} )");
    ASSERT_TRUE(value) << value.error().message();
    ASSERT_EQ(value->members.size(), 3u);
    EXPECT_EQ(value->members[0].first, "b");
    EXPECT_EQ(value->members[2].first, "b");
    // The number is kept as it was written, not as -25.
    EXPECT_EQ(value->members[2].second.text, "-2.5e1");
    // With two members of the same name, find returns the first.
    EXPECT_EQ(value->find("b")->as_u64(), 1u);
    const auto& list = value->find("a")->items;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].boolean);
    EXPECT_TRUE(list[1].is_null());
    EXPECT_EQ(list[2].text, "x");
}

TEST(JsonReader, NumbersKeepTheirForm) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> u64;
        std::optional<std::int64_t> i64;
    };
    // An empty optional means that the conversion must refuse. 1e3 is refused although its value
    // is whole. 18446744073709551615 is the largest u64 and too big for i64; one more fits
    // neither, yet the document still parses.
    const Case cases[] = {
        {"500", 500, 500},
        {"-1", std::nullopt, -1},
        {"2.5", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"18446744073709551615", 18446744073709551615ull, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-0", std::nullopt, 0},
        {" [ -0 ] ", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->as_u64(), c.u64) << c.text;
        EXPECT_EQ(value->as_i64(), c.i64) << c.text;
    }
    // "-0" has a sign, so it is no unsigned number, wherever it stands.
    EXPECT_EQ(parse_json(" [ -0 ] ")->items.at(0).text, "-0");
    EXPECT_EQ(parse_json("[-0]")->items.at(0).text, "-0");
    // The sign of the later -10 must not be attached to the 0 before it.
    EXPECT_EQ(parse_json("[0,-10]")->items.at(0).text, "0");
}

TEST(JsonReader, ConvertsAnyNumberToADouble) {
    struct Case {
        const char* text;
        double value;
    };
    // 1e-400 is too small for a double and becomes zero, keeping its sign, instead of failing.
    const Case cases[] = {{"2.5", 2.5}, {"-1E2", -100.0}, {"7", 7.0}, {"1e-400", 0.0}, {"-1e-400", -0.0}};
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        ASSERT_TRUE(value) << c.text;
        ASSERT_TRUE(value->as_f64()) << c.text;
        EXPECT_EQ(*value->as_f64(), c.value) << c.text;
        // 0.0 and -0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*value->as_f64()), std::signbit(c.value)) << c.text;
    }
    EXPECT_FALSE(parse_json("\"2.5\"")->as_f64());
}

TEST(JsonReader, RejectsWhatIsNotExactlyOneValueAndSaysWhere) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Lines and columns count from 1 and point at the character that cannot be accepted: in the
    // first case x is the tenth. When the input just ends, the column is one past the last
    // character, so 7 characters give column 8.
    const Case cases[] = {
        {"{\"a\": 1} x", "trailing characters at line 1 column 10"},
        {"{\"a\": 1}\n\n{}", "trailing characters at line 3 column 1"},
        {"\xEF\xBB\xBF{}", "byte-order mark before the JSON value at line 1 column 1"},
        {"{\"a\": \"\xFF\"}", "invalid UTF-8 in a string at line 1 column 8"},
        {"{\"a\": }", "syntax error at line 1 column 7"},
        {"{\"a\": 1", "unexpected end of input at line 1 column 8"},
        {"", "unexpected end of input at line 1 column 1"},
        {"[1,]", "syntax error at line 1 column 4"},
        {"{\"a\": \"tab\there\"}", "control character in a string at line 1 column 11"},
        {"[\"\\u12\"]", "invalid escape in a string at line 1 column 7"},
        {"[\"\\q\"]", "invalid escape in a string at line 1 column 4"},
        // The words inside an unfinished string are not taken for the kind of problem.
        {"[\"ill-formed UTF-8 control character", "syntax error at line 1 column 37"},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error().message(), c.error) << c.text;
    }
    // White space around the value is allowed, including several line feeds after it.
    EXPECT_TRUE(parse_json(" \t\r\n{}\n\n"));
}

TEST(JsonReader, NeverQuotesTheDocumentInErrors) {
    const std::string secret = "sk-very-secret-token";
    // The secret stands unquoted after a string, as a member's value and as an array element, so
    // parsing fails right at it each time.
    for (const std::string& text :
         {"{\"api_key\": \"" + secret + "\" " + secret + "}", "{\"api_key\": " + secret + "}",
          "[\"" + secret + "\", " + secret + "]"}) {
        auto value = parse_json(text);
        ASSERT_FALSE(value);
        // The full description covers the causes too, not just the outer message.
        EXPECT_EQ(value.error().full_description().find("secret"), std::string::npos)
            << value.error().message();
    }
}

TEST(JsonReader, LimitsNestingDepth) {
    // The 129th bracket is the first beyond the default limit of 128, hence column 129 below.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    auto value = parse_json(deep);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message(), "JSON nested deeper than 128 levels at line 1 column 129");
    // The limit itself is still allowed: 200 levels pass with max_depth 200.
    EXPECT_TRUE(parse_json(deep, {.max_depth = 200}));
    // The outer object is level 1, the inner one level 2, and the array opening at column 9 of the
    // second line is level 3.
    auto nested = parse_json("{\"a\":\n  {\"b\": [1]}}", {.max_depth = 2});
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message(), "JSON nested deeper than 2 levels at line 2 column 9");
}

TEST(JsonWriter, WritesTwoSpaceIndentInInsertionOrderWithoutFinalLineFeed) {
    // ordered_json keeps members in the order they were added; the plain json type would sort them
    // by name.
    nlohmann::ordered_json value;
    value["host"] = "example.org";
    value["port"] = 4000;
    value["list"] = nlohmann::ordered_json::array();
    value["map"] = nlohmann::ordered_json::object();
    EXPECT_EQ(write_json_pretty(value),
              "{\n  \"host\": \"example.org\",\n  \"port\": 4000,\n  \"list\": [],\n  \"map\": {}\n}");
}

TEST(JsonWriter, WritesTextThatIsNotUtf8WithReplacementCharacters) {
    nlohmann::ordered_json value;
    // The literal is split because a b directly after \xFF would be read as another hex digit. The
    // lone FF byte must come out as U+FFFD, which is EF BF BD in UTF-8.
    value["path"] = std::string(
        "a\xFF"
        "b");
    EXPECT_EQ(write_json_pretty(value),
              "{\n  \"path\": \"a\xEF\xBF\xBD"
              "b\"\n}");
}

}  // namespace
}  // namespace quorle::base
