/*
 * Compiles regular expressions and checks their answers, singly through Pattern and together
 * through PatternSet. Fixed texts and results pin down the syntax, the Unicode classes and the
 * error messages. Elsewhere the reference is computed: one_by_one asks the patterns in turn, and a
 * set must report the same positions whether it searches them combined or, short of memory, one by
 * one. In the same way a pattern's loose form is held against its exact form, which is compiled
 * from engine_source. compile_patterns supplies the shared patterns that both one_by_one and
 * PatternSet::build work on.
 */
#include "core/src/session/runtime/trigger/pattern.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace quorle::core {
namespace {

struct SearchCase {
    const char* pattern;
    const char* text;
    std::optional<std::string> whole;  // group 0 of the leftmost match, or nothing when it must not match

    // gtest finds this function by argument-dependent lookup and uses it to name the case in its
    // output; without it the parameter would be shown as raw bytes.
    friend void PrintTo(const SearchCase& c, std::ostream* os) {
        *os << '/' << c.pattern << "/ on \"" << c.text << '"';
    }
};

class PatternSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(PatternSearch, FindsTheLeftmostMatch) {
    const auto& c = GetParam();
    auto pattern = Pattern::compile(c.pattern);
    // The streamed part is evaluated only when the assertion fails, so error() is asked for only
    // when there is no pattern.
    ASSERT_TRUE(pattern) << pattern.error().message();
    const auto groups = pattern->find(c.text);
    // find and is_match are separate calls and have to agree on whether there is a match.
    EXPECT_EQ(pattern->is_match(c.text), c.whole.has_value());
    // A set, which may search a loose form of the pattern, gives the same answer.
    auto set = PatternSet::compile(std::vector<std::string>{c.pattern});
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_EQ(set->is_match(c.text), c.whole.has_value());
    // A case without a match ends here, since there are no groups to dereference below.
    if (!c.whole) {
        EXPECT_FALSE(groups);
        return;
    }
    ASSERT_TRUE(groups);
    // Group 0 is itself optional, so it needs its own check after the one on the whole result.
    ASSERT_TRUE(groups->front());
    EXPECT_EQ(std::string(*groups->front()), *c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternSearch,
    testing::Values(
        // Unanchored and case-sensitive by default.
        SearchCase{"orc", "You see an orc here.", "orc"}, SearchCase{"orc", "An ORC.", std::nullopt},
        SearchCase{"^You", "Then You", std::nullopt}, SearchCase{"(?i)orc", "An ORC.", "ORC"},
        // Perl classes are Unicode-aware, outside and inside brackets.
        SearchCase{R"(\d+)", "gold: \u0663\u0664 coins", "\u0663\u0664"},
        SearchCase{R"(^\w+$)", "h\u00e9llo", "h\u00e9llo"}, SearchCase{R"(\w+)", "na\u00efve", "na\u00efve"},
        SearchCase{R"(a\sb)", "a\u00a0b", "a\u00a0b"}, SearchCase{R"(a\sb)", "a\u2003b", "a\u2003b"},
        SearchCase{R"(\s)", "x\u00a0y", "\u00a0"},
        SearchCase{R"([\w-]+)", "\u00e9t\u00e9-l\u00e0!", "\u00e9t\u00e9-l\u00e0"},
        SearchCase{R"([^\d]+)", "\u0661\u0662abc", "abc"}, SearchCase{R"(\D+)", "\u0663x", "x"},
        SearchCase{R"(\W+)", "h\u00e9llo, w\u00f6rld", ", "}, SearchCase{R"([\W\d]+)", "\u00e9, 5x", ", 5"},
        SearchCase{R"([a\S]+)", " \u00a0\u00e9a ", "\u00e9a"}, SearchCase{R"(\S+)", "\u00a0abc", "abc"},
        // Escapes, literal sections and brackets are not rewritten inside.
        SearchCase{R"(\\d)", R"(a\d)", R"(\d)"}, SearchCase{R"(\\d)", "5", std::nullopt},
        SearchCase{R"(\Q\d+\E)", R"(x\d+)", R"(\d+)"}, SearchCase{R"([\]\d]+)", "x]\u0663", "]\u0663"},
        SearchCase{R"([]a]+)", "x]a", "]a"}, SearchCase{R"([[:digit:]]+)", "hp 42", "42"},
        SearchCase{R"(\(?<x\))", "(<x)", "(<x)"}));

TEST(Pattern, RejectsWhatTheEngineCannotDoWithItsOwnMessage) {
    // Lookbehind, an open group, a backreference, bounds in the wrong order and a lone backslash.
    for (const char* bad : {"(?<=a)b", "(?<!a)b", "(a", R"((a)\1)", "a{2,1}", "\\"}) {
        auto pattern = Pattern::compile(bad);
        ASSERT_FALSE(pattern) << bad;
        EXPECT_NE(pattern.error().message().find(bad), std::string::npos) << pattern.error().message();
    }
}

TEST(Pattern, AnErrorQuotesAShortValidFormOfWhatTheUserWrote) {
    struct Case {
        std::string source;
        std::string quoted;
    };
    // A quote holds at most 200 characters, then three dots. The bracket and 300 letters are cut
    // to the bracket and 199 letters. The last source has 1 + 198 + 1 = 200 characters but 201
    // bytes and is quoted whole, so the limit counts characters, not bytes. A byte that is not
    // valid UTF-8 is shown as U+FFFD.
    const Case cases[] = {
        {"(?<who>\\w+", "(?<who>\\w+"},
        {"(\xff", "(\uFFFD"},
        {"(" + std::string(300, 'a'), "(" + std::string(199, 'a') + "..."},
        {"(" + std::string(198, 'a') + "\u00e9", "(" + std::string(198, 'a') + "\u00e9"},
    };
    for (const Case& c : cases) {
        auto pattern = Pattern::compile(c.source);
        ASSERT_FALSE(pattern) << c.source;
        const std::string& message = pattern.error().message();
        // The closing quote and colon are part of the comparison, so a quote that runs on too long
        // fails as well.
        EXPECT_TRUE(message.starts_with("Invalid regular expression \"" + c.quoted + "\": ")) << message;
        EXPECT_TRUE(base::is_valid_utf8(message)) << message;
        EXPECT_EQ(message.find("(?P"), std::string::npos) << "never the rewritten form: " << message;
    }
}

TEST(Pattern, ReportsGroupsInOrderWithNamesAndMissingGroups) {
    auto pattern = Pattern::compile(R"((?<who>\w+) (hits|misses)( you)?(?P<how>!*))");
    ASSERT_TRUE(pattern) << pattern.error().message();
    // Group 0, the whole match, counts too: 1 + 4 groups. Both spellings of a named group, with
    // and without the P, give a name.
    ASSERT_EQ(pattern->group_count(), 5u);
    EXPECT_EQ(pattern->group_name(0), "");
    EXPECT_EQ(pattern->group_name(1), "who");
    EXPECT_EQ(pattern->group_name(2), "");
    EXPECT_EQ(pattern->group_name(4), "how");

    const auto groups = pattern->find("The orc misses.");
    ASSERT_TRUE(groups);
    // The match cannot start at "The", because the word after it is neither hits nor misses, so it
    // starts at "orc". No " you" follows, which leaves group 3 without a value, while !* matches
    // zero characters and gives group 4 an empty text.
    const std::vector<MatchGroup> expected{"orc misses", "orc", "misses", std::nullopt, ""};
    EXPECT_EQ(*groups, expected);
    // A group that matched the empty text is there; one that took no part is not.
    EXPECT_TRUE((*groups)[4].has_value());
}

// Walking the patterns in order makes the positions ascending, the order that matches must give
// too.
std::vector<int> one_by_one(const std::vector<SharedPattern>& patterns, std::string_view text) {
    std::vector<int> out;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i]->is_match(text)) out.push_back(static_cast<int>(i));
    }
    return out;
}

std::vector<std::string> many_sources() {
    std::vector<std::string> sources;
    for (int i = 0; i < 60; ++i) {
        // Four kinds take turns, 15 of each: anchored at the start, a digit between word
        // boundaries, a named group, and a word ending the text. The gold pattern is the same all
        // 15 times and the digits repeat through i % 7, so equal patterns must still be reported
        // under their own positions.
        switch (i % 4) {
            case 0:
                sources.push_back(fmt::format(R"(^{} (\w+))", i));
                break;
            case 1:
                sources.push_back(fmt::format(R"(\b{}\b)", i % 7));
                break;
            case 2:
                sources.push_back(R"((?<n>\d+) gold)");
                break;
            default:
                sources.push_back(fmt::format(R"({}\w*e$)", static_cast<char>('a' + i % 26)));
                break;
        }
    }
    return sources;
}

TEST(PatternSet, ReportsEveryMatchingPatternInAscendingOrder) {
    const auto sources = many_sources();
    auto patterns = compile_patterns(sources);
    ASSERT_TRUE(patterns) << patterns.error().message();
    const auto set = PatternSet::build(*patterns, PatternSet::kCombinedMaxMem);
    // Too small for the engine to build: the patterns are then tested one by one, with the same answers.
    const auto fallback = PatternSet::build(*patterns, 4096);
    // Both ways of searching have to be in use here, or the comparisons below would test one of
    // them twice.
    ASSERT_FALSE(set.tests_one_by_one());
    ASSERT_TRUE(fallback.tests_one_by_one());

    // For "4 apple" the answer is {4, 11, 15, 25, 53}: position 4 is the anchored 4, 11 and 15
    // find "le" and "pple" at the end, and 25 and 53 are the digit 4, since both leave 4 when
    // divided by 7.
    for (const char* text : {"12 coins and 5 gold", "4 apple", "nothing here", "3 6 5 0 1", "", "0 blade",
                             "you have 33 gold, 3 more gold than the blade"}) {
        const auto expected = one_by_one(*patterns, text);
        EXPECT_EQ(set.matches(text), expected) << text;
        EXPECT_EQ(fallback.matches(text), expected) << text;
        EXPECT_EQ(set.is_match(text), !expected.empty()) << text;
        EXPECT_EQ(fallback.is_match(text), !expected.empty()) << text;
    }
}

TEST(PatternSet, KeepsTheUnicodeMeaningOfClassesOutsideAscii) {
    // Texts on which a class that is wider than the pattern's own would answer differently.
    const std::vector<std::string> sources{
        R"(^\w+$)",        R"(^\d+$)",   R"(^\s$)",      R"(^\D$)",     R"(^\W$)",
        R"(^\S$)",         R"(^[^\w]$)", R"(^[^\s\d]$)", R"(^[\d\s]$)", R"(^[\w\W]$)",
        R"(^(?i)[k\w]+$)", R"(^[^\D]$)", R"(^\w\s\d$)",  "plain",
    };
    auto patterns = compile_patterns(sources);
    ASSERT_TRUE(patterns) << patterns.error().message();
    const auto set = PatternSet::build(*patterns, PatternSet::kCombinedMaxMem);
    ASSERT_FALSE(set.tests_one_by_one());
    const std::vector<int> none;
    // The euro sign is no word character, no digit and no space; the circled one is no decimal digit.
    const struct {
        std::string text;
        std::vector<int> expected;
    } cases[] = {
        {"h\u00e9llo", {0, 10}},        {"\u20ac", {3, 4, 5, 6, 7, 9}},
        {"\u2460", {3, 4, 5, 6, 7, 9}}, {"\u0663", {0, 1, 5, 8, 9, 10, 11}},
        {"\u00a0", {2, 3, 4, 6, 8, 9}}, {"\u00e9\u2003\u0663", {12}},
        {"\u00e9\u20ac\u0663", none},   {"\u212a", {0, 3, 5, 7, 9, 10}},
        {"a plain text", {13}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one_by_one(*patterns, c.text), c.expected) << c.text;
        EXPECT_EQ(set.matches(c.text), c.expected) << c.text;
        EXPECT_EQ(set.is_match(c.text), !c.expected.empty()) << c.text;
    }
}

// On ASCII text a pattern is searched in its loose form, which must give the pattern's own matches and
// captures: the exact form, compiled on its own, is the reference.
TEST(Pattern, ItsLooseFormFindsWhatItFindsInAsciiText) {
    const std::vector<std::string> sources{
        R"(^(\w+) (\W+)(\d*)(\D)(\s+)(\S+))",
        R"([^\w\s]+(\w)?)",
        R"((?i)([k\w]+)\s(\S+))",
        R"(^The (\w+) (hits|misses) you with its ([\w ]+?)(?:, drawing blood)?\.$)",
        R"(([\W\d]+)|([^\D]+)x)",
        R"(\b(\w)(\w*)\b)",
    };
    std::string every_ascii;
    // Counting from 0 puts a NUL into the text, which is kept because std::string carries its
    // length.
    for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    // The last text holds the same 128 characters but starts at the space, so the control
    // characters come after the printable ones and other runs of characters meet.
    const std::vector<std::string> texts{
        "The orc hits you with its club, drawing blood.",
        "The orc misses you with its rusty dagger.",
        "abc !?-42x \t\vend",
        "K-9 ks_ \f\r_",
        "",
        every_ascii,
        every_ascii.substr(32) + every_ascii.substr(0, 32),
    };
    for (const auto& source : sources) {
        auto loose = Pattern::compile(source);
        ASSERT_TRUE(loose) << loose.error().message();
        // Without a loose form there would be nothing to compare.
        ASSERT_TRUE(loose->loose()) << source;
        auto exact = Pattern::compile(loose->engine_source());
        ASSERT_TRUE(exact) << exact.error().message();
        // Were this one loose as well, both sides below could share the same mistake.
        ASSERT_FALSE(exact->loose()) << source;
        for (const auto& text : texts) {
            EXPECT_EQ(loose->find(text), exact->find(text)) << source << " on " << text;
            EXPECT_EQ(loose->is_match(text), exact->is_match(text)) << source << " on " << text;
        }
    }
}

TEST(Pattern, TooLargeWithItsUnicodeClassesIsRejectedWhenAdded) {
    // The size comes from repeating the Unicode class. In the nested pattern 5 times 100 makes 500
    // copies of \w, which is too many although neither count is large; the 300 copies at the end
    // of the test still fit.
    for (const char* large : {R"(\w{400})", R"((?:x\w{100}){5})", R"([^\w]{500})"}) {
        auto pattern = Pattern::compile(large);
        ASSERT_FALSE(pattern) << large;
        EXPECT_NE(pattern.error().message().find("pattern too large"), std::string::npos)
            << pattern.error().message();
    }
    EXPECT_TRUE(Pattern::compile(R"(\w{300})"));
}

TEST(PatternSet, GivesTheSameMatchesWhenItsDfaRunsOutOfRoomDuringAMatch) {
    // The first pattern needs thousands of DFA states on a long text of a and b; a budget just large enough
    // to build the set has room for a few dozen, so a match keeps running out of room. The engine then starts
    // its cache again or gives up, and the set asks each pattern: either way the answers must not change.
    const std::vector<std::string> sources{"(a|b)*a[ab]{12}$", "b[ab]{0,30}bbbbbbbba", "a{9}", "c"};
    auto patterns = compile_patterns(sources);
    ASSERT_TRUE(patterns) << patterns.error().message();
    std::string text;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // The arithmetic wraps at 32 bits and the seed is fixed, so every run gets the same text.
        // Bit 16 picks the letter because the lowest bit of such a generator merely alternates.
        state = state * 1103515245U + 12345U;
        text += (state >> 16) % 2 == 0 ? 'a' : 'b';
    }
    // The budget grows by an eighth, 1024, 1152, 1296 and so on, until the set can be built. It
    // ends close to the true minimum, which leaves little room for the search itself.
    std::int64_t smallest = 1024;
    while (PatternSet::build(*patterns, smallest).tests_one_by_one()) smallest += smallest / 8;
    for (const std::int64_t budget : {smallest, smallest + smallest / 4, 2 * smallest}) {
        const auto set = PatternSet::build(*patterns, budget);
        ASSERT_FALSE(set.tests_one_by_one()) << budget;
        // Adding "ac" gives the last pattern its only match and takes away that of the first,
        // which needs the text to end in 12 letters a or b.
        for (const std::string& searched : {text, text + "ac", text.substr(0, 100)}) {
            const auto expected = one_by_one(*patterns, searched);
            EXPECT_EQ(set.matches(searched), expected) << budget;
            EXPECT_EQ(set.is_match(searched), !expected.empty()) << budget;
        }
    }
}

TEST(PatternSet, EmptySetMatchesNothingAndCompileReportsTheFirstBadPattern) {
    const PatternSet empty;
    EXPECT_TRUE(empty.matches("anything").empty());
    // The empty text is worth its own check, as many patterns would match it.
    EXPECT_FALSE(empty.is_match(""));

    // Two of these are bad, and the message has to quote the earlier one.
    const std::vector<std::string> sources{"fine", "(bad", "[worse"};
    auto set = PatternSet::compile(sources);
    ASSERT_FALSE(set);
    EXPECT_NE(set.error().message().find("(bad"), std::string::npos);

    auto good = PatternSet::compile(std::vector<std::string>{"x", R"(\d)"});
    ASSERT_TRUE(good);
    // The digit is not ASCII, so a set made by compile keeps the Unicode meaning of \d as well.
    EXPECT_EQ(good->matches("x \u0663"), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace quorle::core
