/*
 * Checks how a styled line gets its colours and keeps them through edits. Tables of cases feed SGR
 * parameters to Style::apply_sgr and edit operations to StyledLine::apply_operation, and single
 * tests cover display colours, joining and the functions that make lines. Offsets are bytes into
 * UTF-8 text, and an edit returns a new shared line while the one it was given stays as it was.
 * The last test chains thousands of random edits, each working on the result before it, and checks
 * validity after every step.
 */
#include "core/src/session/styled_line.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.hpp"
#include "core/src/session/runtime/line_operation.hpp"
#include "core/tests/support/line_printing.hpp"

namespace quorle::core {
namespace {

using test::ansi;
using test::kDefault;
using test::rgb;

// Objects in one file are initialised from top to bottom, so these styles have to stand above the
// tables that use them.
const Style kRed = ansi(AnsiColor::Red);
const Style kGreen = ansi(AnsiColor::Green);

// One step of styling: the style in force, the parameters as written in the sequence, such as
// "1;31", and the style that must follow. The starting style matters because codes change only
// part of it.
struct SgrCase {
    Style from;
    const char* parameters;
    Style expected;
};

class ApplySgr : public testing::TestWithParam<SgrCase> {};

// The parameter text is first split into items by sgr_items, with separators as items of their
// own, since apply_sgr takes the parsed form.
TEST_P(ApplySgr, SetsTheStyleOfTheSequence) {
    const SgrCase& c = GetParam();
    EXPECT_EQ(c.from.apply_sgr(test::sgr_items(c.parameters)), c.expected) << "parameters " << c.parameters;
}

// Bold is held as the bright flag of an ANSI colour, so bold on the default style is bright white.
const Style kBoldWhite = ansi(AnsiColor::White, true);
// The RGB value is the foreground here. An RGB colour has no bright flag, which is what the cases
// with codes 1 and 22 rely on.
const Style kOnRgb{VtColor::Rgb{1, 2, 3}, VtColor::DefaultBackground{}};
// Both colours differ from the default, so a reset that left the background alone would be
// noticed.
const Style kHighlighted{VtColor::Ansi{AnsiColor::Blue, true}, VtColor::Rgb{9, 9, 9}};

// Palette index 67 lies in the colour cube: 67 - 16 = 51 = 1*36 + 2*6 + 3, and steps of 51 give
// (51, 102, 153). Greys run from 0 at index 232 to 255 at 255, so 244 gives 12*255/23, cut to 133.
// An index of 300 yields the default style, but an RGB part of 300 keeps its low byte, 44. Codes
// apply in order: on an RGB colour "1;31" loses the bold, because 1 has no flag to set, while
// "31;1" keeps it.
INSTANTIATE_TEST_SUITE_P(
    Interpreted, ApplySgr,
    testing::Values(
        SgrCase{kDefault, "1", kBoldWhite}, SgrCase{kDefault, "31", kRed},
        SgrCase{kDefault, "1;31", ansi(AnsiColor::Red, true)},
        SgrCase{kDefault, "31;1", ansi(AnsiColor::Red, true)},
        SgrCase{kBoldWhite, "32", ansi(AnsiColor::Green, true)},
        SgrCase{kDefault, "91", ansi(AnsiColor::Red, true)}, SgrCase{kRed, "0", kDefault},
        SgrCase{kHighlighted, "0", kDefault}, SgrCase{kDefault, "38;5;196", rgb(255, 0, 0)},
        SgrCase{kDefault, "38;5;244", rgb(133, 133, 133)}, SgrCase{kDefault, "38;5;255", rgb(255, 255, 255)},
        SgrCase{kDefault, "38;5;232", rgb(0, 0, 0)}, SgrCase{kDefault, "38;5;67", rgb(51, 102, 153)},
        SgrCase{kDefault, "38;5;9", ansi(AnsiColor::Red, true)},
        SgrCase{kDefault, "38;5;3", ansi(AnsiColor::Yellow)}, SgrCase{kDefault, "38;5;300", kDefault},
        SgrCase{kRed, "38;5;300", kDefault}, SgrCase{kDefault, "38;2;300;0;7", rgb(44, 0, 7)},
        SgrCase{kDefault, "38;5;196;1", rgb(255, 0, 0)}, SgrCase{kOnRgb, "1;31", kRed},
        SgrCase{kOnRgb, "31;1", ansi(AnsiColor::Red, true)}, SgrCase{kDefault, "0;;1", kBoldWhite},
        SgrCase{kRed, ";", kRed}));

// What real servers send: bold red on black, a bare reset, the default colours, attributes and backgrounds
// a line does not show, and the colon forms of the extended colours.
INSTANTIATE_TEST_SUITE_P(
    AsTerminalsRead, ApplySgr,
    testing::Values(SgrCase{kDefault, "1;31;40", ansi(AnsiColor::Red, true)}, SgrCase{kRed, "", kDefault},
                    SgrCase{kHighlighted, "", kDefault}, SgrCase{kBoldWhite, "31;39", kBoldWhite},
                    SgrCase{ansi(AnsiColor::Red, true), "39", kBoldWhite}, SgrCase{kOnRgb, "39", kDefault},
                    SgrCase{ansi(AnsiColor::Red, true), "22", kRed}, SgrCase{kOnRgb, "22", kOnRgb},
                    SgrCase{kRed, "44", kRed}, SgrCase{kRed, "1;44", ansi(AnsiColor::Red, true)},
                    SgrCase{kRed, "4;5;7;9;2;3;8;6", kRed}, SgrCase{kRed, "49;100;107;21;24;29", kRed},
                    SgrCase{kRed, "0;48;5;1", kDefault}, SgrCase{kRed, "48;2;1;2;3;32", kGreen},
                    SgrCase{kDefault, "38:5:196", rgb(255, 0, 0)},
                    SgrCase{kDefault, "38:2:1:2:3", rgb(1, 2, 3)},
                    SgrCase{kDefault, "38;5:196", rgb(255, 0, 0)}, SgrCase{kRed, "48:5:1", kRed}));

// A sequence with an unknown code, or one that ends inside an extended colour, changes nothing, also for the
// codes before the offending item.
INSTANTIATE_TEST_SUITE_P(Rejected, ApplySgr,
                         testing::Values(SgrCase{kRed, "1;12", kRed}, SgrCase{kRed, "53", kRed},
                                         SgrCase{kRed, "38", kRed}, SgrCase{kRed, "38;5", kRed},
                                         SgrCase{kRed, "38;5;", kRed}, SgrCase{kRed, "48;5", kRed},
                                         SgrCase{kRed, "38;2;1;2", kRed}, SgrCase{kRed, "38;;5;1", kRed},
                                         SgrCase{kRed, "38;7;1", kRed}, SgrCase{kRed, "0;38;2;1;2;", kRed},
                                         SgrCase{kRed, "48;2;1;2", kRed}));

// The items are built by hand because the value under test is the largest a parameter can hold.
// Its low byte is 255, and 256 and 257 leave 0 and 1, which gives rgb(255, 0, 1).
TEST(ApplySgrItems, OverlongNumberSaturatesAndKeepsItsLowByte) {
    const std::vector<CsiParam> items = {
        CsiParam::of_number(38),     CsiParam::of_separator(';'),    CsiParam::of_number(2),
        CsiParam::of_separator(';'), CsiParam::of_number(INT64_MAX), CsiParam::of_separator(';'),
        CsiParam::of_number(256),    CsiParam::of_separator(';'),    CsiParam::of_number(257)};
    EXPECT_EQ(kDefault.apply_sgr(items), rgb(255, 0, 1));
}

TEST(DisplayColor, MatchesTheTerminalPalette) {
    struct Case {
        VtColor color;
        Rgba expected;
    };
    // Normal white is 204 per channel where normal yellow uses 170, so white does not follow from
    // the other colours. The default background is the one entry with alpha 0: it is transparent,
    // not black.
    const Case cases[] = {
        {VtColor::Ansi{AnsiColor::Yellow, false}, {170, 170, 0, 255}},
        {VtColor::Ansi{AnsiColor::White, false}, {204, 204, 204, 255}},
        {VtColor::Ansi{AnsiColor::White, true}, {255, 255, 255, 255}},
        {VtColor::Ansi{AnsiColor::Black, true}, {85, 85, 85, 255}},
        {VtColor::Ansi{AnsiColor::Cyan, true}, {85, 255, 255, 255}},
        {VtColor::Rgb{1, 2, 3}, {1, 2, 3, 255}},
        {VtColor::Echo{}, {192, 255, 255, 255}},
        {VtColor::Output{}, {255, 255, 192, 255}},
        {VtColor::Warn{}, {255, 192, 85, 255}},
        {VtColor::DefaultBackground{}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_color(c.color), c.expected) << testing::PrintToString(c.color);
}

// Leaving out the raw text gives a line without one, which differs from a line whose raw text is
// empty.
StyledLine line(std::string text, std::vector<VtSpan> spans, std::optional<std::string> raw = std::nullopt) {
    return StyledLine{std::move(text), std::move(spans), std::move(raw)};
}

// Operations hold their text as shared text, so the tables need this conversion from a literal.
SharedText str(const char* s) { return make_shared_text(s); }

// The name becomes part of the googletest test name, so it must be unique in the table and use
// only letters, digits and underscores.
struct OperationCase {
    const char* name;
    StyledLine input;
    LineOperation operation;
    StyledLine expected;
};

// "a\u00e9\u20acb": a at 0, e-acute at 1..3, euro sign at 3..6, b at 6; 7 bytes.
const std::string kMixed =
    "a\xC3\xA9\xE2\x82\xAC"
    "b";

// Ranges are half open. In the first case "goblin" at 10..16 becomes "orc" at 10..13, and the rest
// moves back by 3, so the line ends at 19 instead of 22; the raw text stays as received. Insert
// also replaces its range, but brings its own style, while Replace takes the style found at the
// start. In the mixed text, offsets 2 and 5 move back to 1 and 3, so the insert replaces exactly
// the two-byte character. Empty spans appear in the expected lines because the comparison counts
// them.
const OperationCase kOperationCases[] = {
    {"ReplaceWordKeepsTheLineStyle",
     line("You see a goblin here.", {{kDefault, 0, 22}}, "\x1b[0mYou see a goblin here."),
     LineOperation::Replace{str("orc"), 10, 16},
     line("You see a orc here.", {{kDefault, 0, 10}, {kDefault, 10, 13}, {kDefault, 13, 19}},
          "\x1b[0mYou see a goblin here.")},
    {"ReplaceTakesTheFirstSpansStyle", line("abcdef", {{kRed, 0, 3}, {kGreen, 3, 6}}),
     LineOperation::Replace{str("XYZ"), 2, 4}, line("abXYZef", {{kRed, 0, 2}, {kRed, 2, 5}, {kGreen, 5, 7}})},
    {"ReplaceOnALineWithoutSpansUsesTheDefaultStyle", line("", {}), LineOperation::Replace{str("hi"), 0, 0},
     line("hi", {{kDefault, 0, 2}})},
    {"InsertAtTheStart", line("abc", {{kDefault, 0, 3}}), LineOperation::Insert{str("X"), 0, 0, kRed},
     line("Xabc", {{kRed, 0, 1}, {kDefault, 1, 4}})},
    {"InsertEmptyTextSplitsTheSpan", line("abc", {{kGreen, 0, 3}}),
     LineOperation::Insert{str(""), 1, 1, kRed}, line("abc", {{kGreen, 0, 1}, {kGreen, 1, 3}})},
    {"InsertPastTheEndAppends", line("abc", {{kDefault, 0, 3}}),
     LineOperation::Insert{str("X"), 10, 10, kRed}, line("abcX", {{kDefault, 0, 3}, {kRed, 3, 4}})},
    {"ReplacePastTheEndAppends", line("abc", {{kGreen, 0, 3}}), LineOperation::Replace{str("XY"), 7, 9},
     line("abcXY", {{kGreen, 0, 3}, {kGreen, 3, 5}})},
    {"InsertOverTwoSpansWithEmptySpanAtTheEnd", line("abcd", {{kRed, 0, 2}, {kGreen, 2, 4}, {kRed, 4, 4}}),
     LineOperation::Insert{str("Z"), 1, 4, kDefault},
     line("aZ", {{kRed, 0, 1}, {kDefault, 1, 2}, {kRed, 2, 2}})},
    {"HighlightEmptyRangeChangesNothing", line("abc", {{kDefault, 0, 3}}),
     LineOperation::Highlight{1, 1, kRed}, line("abc", {{kDefault, 0, 3}})},
    {"HighlightReversedRangeChangesNothing", line("abc", {{kDefault, 0, 3}}),
     LineOperation::Highlight{2, 1, kRed}, line("abc", {{kDefault, 0, 3}})},
    {"HighlightFromTheEndChangesNothing", line("abc", {{kDefault, 0, 3}}),
     LineOperation::Highlight{3, 9, kRed}, line("abc", {{kDefault, 0, 3}})},
    {"HighlightInsideASpanSplitsIt", line("abcdef", {{kDefault, 0, 6}}, "raw"),
     LineOperation::Highlight{2, 4, kRed},
     line("abcdef", {{kDefault, 0, 2}, {kRed, 2, 4}, {kDefault, 4, 6}}, "raw")},
    {"HighlightPastTheEndRecoloursToTheEnd", line("abcdef", {{kGreen, 0, 3}, {kDefault, 3, 6}}),
     LineOperation::Highlight{2, 100, kRed}, line("abcdef", {{kGreen, 0, 2}, {kRed, 2, 6}})},
    {"RemovePastTheEndCutsToTheEnd", line("abcdef", {{kDefault, 0, 6}}), LineOperation::Remove{2, 100},
     line("ab", {{kDefault, 0, 2}})},
    {"RemoveEmptyRangeDropsOnlyEmptySpansThere",
     line("abcdef", {{kDefault, 0, 2}, {kRed, 2, 2}, {kGreen, 2, 6}}), LineOperation::Remove{2, 2},
     line("abcdef", {{kDefault, 0, 2}, {kGreen, 2, 6}})},
    {"RemoveAcrossSpans", line("abcdef", {{kRed, 0, 2}, {kGreen, 2, 4}, {kDefault, 4, 6}}),
     LineOperation::Remove{1, 5}, line("af", {{kRed, 0, 1}, {kDefault, 1, 2}})},
    // Offsets inside a character move back to its start.
    {"InsertRangeInsideCharactersSnapsToTheirStarts", line(kMixed, {{kDefault, 0, 7}}),
     LineOperation::Insert{str("X"), 2, 5, kRed},
     line("aX\xE2\x82\xAC"
          "b",
          {{kDefault, 0, 1}, {kRed, 1, 2}, {kDefault, 2, 6}})},
    {"HighlightStartingInsideACharacterCoversIt", line(kMixed, {{kDefault, 0, 7}}),
     LineOperation::Highlight{4, 100, kRed}, line(kMixed, {{kDefault, 0, 3}, {kRed, 3, 7}})},
    {"RemoveEndingInsideACharacterKeepsIt", line(kMixed, {{kDefault, 0, 7}}), LineOperation::Remove{0, 5},
     line("\xE2\x82\xAC"
          "b",
          {{kDefault, 0, 4}})},
    // A start after the end is an empty range at the start.
    {"RemoveReversedRangeRemovesNothing", line("abcdef", {{kDefault, 0, 6}}), LineOperation::Remove{5, 1},
     line("abcdef", {{kDefault, 0, 6}})},
    {"InsertReversedRangeInsertsAtTheStart", line(kMixed, {{kDefault, 0, 7}}),
     LineOperation::Insert{str("Z"), 4, 1, kRed},
     line("a\xC3\xA9Z\xE2\x82\xAC"
          "b",
          {{kDefault, 0, 3}, {kRed, 3, 4}, {kDefault, 4, 8}})},
    {"ReplaceReversedPastTheEndAppends", line("ab", {{kGreen, 0, 2}}), LineOperation::Replace{str("!"), 9, 4},
     line("ab!", {{kGreen, 0, 2}, {kGreen, 2, 3}})},
    // Inserted text from a script that is not valid UTF-8 cannot break the line.
    {"InsertedInvalidUtf8BecomesReplacementCharacters", line("ab", {{kDefault, 0, 2}}),
     LineOperation::Insert{str("\xC3"), 1, 1, kRed},
     line("a\xEF\xBF\xBD"
          "b",
          {{kDefault, 0, 1}, {kRed, 1, 4}, {kDefault, 4, 5}})},
};

class ApplyOperation : public testing::TestWithParam<OperationCase> {};

// The original is compared with the input again after the edit, because other holders of the
// shared line must not see a change.
TEST_P(ApplyOperation, EditsTheLineAndLeavesTheOriginal) {
    const OperationCase& c = GetParam();
    const auto original = std::make_shared<const StyledLine>(c.input);
    const SharedStyledLine edited = StyledLine::apply_operation(c.operation, original);
    // Only a gag may yield null, and the checks below dereference the result.
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(*edited, c.expected);
    EXPECT_EQ(*original, c.input);
    // Also guards the table itself: an expected line with a gap or overlap between spans would
    // fail here.
    EXPECT_TRUE(test::spans_tile_text(*edited));
}

// Names each test after its case, so that a failure shows more than an index.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyOperation, testing::ValuesIn(kOperationCases),
                         [](const testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

// A gagged line is reported as a null pointer, not as an empty line, so whoever applies operations
// has to test for null before using the result.
TEST(ApplyOperationGag, YieldsNoLine) {
    const auto original = std::make_shared<const StyledLine>(StyledLine::echo("hidden"));
    EXPECT_EQ(StyledLine::apply_operation(LineOperation::Gag{}, original), nullptr);
    EXPECT_EQ(original->text(), "hidden");
}

TEST(Concat, ShiftsTheSecondLinesSpansAndJoinsRawTexts) {
    const StyledLine prompt = line("Prompt> ", {{kRed, 0, 8}}, "\x1b[31mPrompt> ");
    const StyledLine echo = StyledLine::echo("hi");

    // The prompt is 8 bytes long, so the echo's span 0..2 becomes 8..10. The echo has no raw text
    // and adds nothing to the joined one, although its text is part of the line.
    EXPECT_EQ(StyledLine::concat(prompt, echo),
              line("Prompt> hi", {{kRed, 0, 8}, {Style::echo(), 8, 10}}, "\x1b[31mPrompt> "));
    EXPECT_EQ(StyledLine::concat(echo, prompt).raw(), prompt.raw());
    EXPECT_EQ(StyledLine::concat(prompt, prompt).raw(), *prompt.raw() + *prompt.raw());
    // With no raw text on either side the result has none, rather than an empty one.
    EXPECT_EQ(StyledLine::concat(echo, echo).raw(), std::nullopt);
}

TEST(MadeLines, HaveOneSpanOverTheTextAndRawOnlyFromTheServer) {
    // An empty line still gets one span, 0..0, so its style is not lost.
    EXPECT_EQ(StyledLine::echo(""), line("", {{Style::echo(), 0, 0}}));
    EXPECT_EQ(StyledLine::output("look"), line("look", {{Style::output(), 0, 4}}));
    EXPECT_EQ(StyledLine::warn("oops"), line("oops", {{Style::warn(), 0, 4}}));
    // The raw text is made valid UTF-8 too: the byte 0xFF turns into the three bytes of the
    // replacement character, while the escape sequence stays.
    EXPECT_EQ(StyledLine::from_server("x", {{kDefault, 0, 1}}, "\x1b[1mx\xFF").raw(), "\x1b[1mx\xEF\xBF\xBD");
}

// Whatever offsets and texts a script hands in, every edit keeps valid UTF-8 and spans that tile the text.
TEST(ApplyOperationProperty, ArbitraryEditsKeepTheLineWellFormed) {
    // The fixed seed repeats the same edits on each run with a given standard library, so the step
    // number in a failure leads back to it.
    std::mt19937 rng(20240601);
    // Characters of one to four bytes, so that random offsets often fall inside one, and an empty
    // piece.
    const std::vector<std::string> pieces = {"a", "bc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                             " ", ""};
    const Style styles[] = {kDefault, kRed, kGreen, rgb(1, 2, 3)};
    // Gives 0 to n - 1. A count of 0 would wrap around to the largest size, so callers pass at
    // least 1.
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };

    auto current = std::make_shared<const StyledLine>(StyledLine::echo("start \xE2\x82\xAC"));
    for (int step = 0; step < 5000; ++step) {
        const std::size_t n = current->text().size();
        // Reaches up to 3 bytes past the end, and the added 4 keeps the count above 0 for an empty
        // line. Begin and end are drawn independently, so reversed and empty ranges occur as well.
        const std::size_t begin = pick(n + 4);
        const std::size_t end = pick(n + 4);
        std::string text;
        for (std::size_t k = pick(4); k > 0; --k) text += pieces[pick(pieces.size())];
        // A continuation byte without a start, then the first byte of a three-byte character
        // without the rest: both are invalid UTF-8 that the edit has to replace.
        if (pick(10) == 0) text += "\x80\xE2";
        const Style style = styles[pick(4)];
        std::optional<LineOperation> op;
        // Gag is left out because it yields no line to carry on with.
        switch (pick(4)) {
            case 0:
                op.emplace(LineOperation::Insert{make_shared_text(text), begin, end, style});
                break;
            case 1:
                op.emplace(LineOperation::Replace{make_shared_text(text), begin, end});
                break;
            case 2:
                op.emplace(LineOperation::Highlight{begin, end, style});
                break;
            default:
                op.emplace(LineOperation::Remove{begin, end});
                break;
        }
        auto next = StyledLine::apply_operation(*op, current);
        // These checks stop the test at the first failure, since the next step would build on the
        // broken line and hide which edit caused it.
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(base::is_valid_utf8(next->text())) << "step " << step;
        ASSERT_TRUE(test::spans_tile_text(*next)) << "step " << step << " " << testing::PrintToString(*next);
        // Keep lines short so that removals and inserts both matter.
        current =
            next->text().size() > 64 ? std::make_shared<const StyledLine>(StyledLine::echo("again")) : next;
    }
}

}  // namespace
}  // namespace quorle::core
