// A line's compact storage gives back exactly what it was built from: every colour, every offset and the
// raw text byte for byte, however it was put together (built, joined, grown in place, copied, shrunk).

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/src/session/styled_line.hpp"
#include "core/tests/support/line_printing.hpp"

namespace quorle::core {
namespace {

using test::kDefault;

TEST(StyledLineStorage, KeepsEveryKindOfColourAndOffset) {
    const std::vector<VtSpan> spans = {
        {{VtColor::Ansi{AnsiColor::Black, false}, VtColor::DefaultBackground{}}, 0, 1},
        {{VtColor::Ansi{AnsiColor::White, true}, VtColor::Rgb{255, 0, 7}}, 1, 2},
        {{VtColor::Rgb{1, 2, 3}, VtColor::Echo{}}, 2, 2},
        {{VtColor::Echo{}, VtColor::Output{}}, 2, 3},
        {{VtColor::Output{}, VtColor::Warn{}}, 3, 4},
        {{VtColor::Warn{}, VtColor::Ansi{AnsiColor::Magenta, true}}, 4, 5},
        {{VtColor::DefaultBackground{}, VtColor::Rgb{0, 0, 0}}, 5, 5},
    };
    const StyledLine line("abcde", spans);
    EXPECT_EQ(line.spans(), spans);
    EXPECT_EQ(line.spans().to_vector(), spans);
    EXPECT_EQ(line.text(), "abcde");
    EXPECT_FALSE(line.has_raw());
    EXPECT_EQ(line.raw(), std::nullopt);

    // Offsets no line can reach read back as the largest 32-bit offset; the colours stay.
    const StyledLine huge("x", {{kDefault, 0, std::numeric_limits<std::size_t>::max()}});
    EXPECT_EQ(huge.spans().front(), (VtSpan{kDefault, 0, std::numeric_limits<std::uint32_t>::max()}));
}

struct RawCase {
    const char* name;
    std::string text;
    std::optional<std::string> raw;
};

// Raw texts equal to the text, with escape sequences around and inside it, long runs (counts of several
// bytes), ones that do not hold the text in order (an edited line), and empty ones.
TEST(StyledLineStorage, GivesBackTheRawTextExactly) {
    const std::string long_text(300, 'a');
    const RawCase cases[] = {
        {"none", "text", std::nullopt},
        {"same", "Hello", "Hello"},
        {"escapes", "Red text", "\x1b[31mRed \x1b[0mtext"},
        {"escape that ends in a text letter", "mmm", "\x1b[31mmmm\x1b[0m"},
        {"controls", "ab c", "a\tb\x07 c"},
        {"long copy and insert", long_text, "\x1b[1m" + long_text + std::string(200, '\x1b') + "z"},
        {"text not inside", "abc", "xyz"},
        {"text out of order", "ba", "ab"},
        {"empty raw", "abc", ""},
        {"empty text", "", "\x1b[0m"},
        {"both empty", "", ""},
        {"replacement character", "\xEF\xBF\xBD", "\x1b[1m\xEF\xBF\xBD"},
    };
    for (const RawCase& c : cases) {
        const StyledLine line(c.text, {{kDefault, 0, c.text.size()}}, c.raw);
        EXPECT_EQ(line.text(), c.text) << c.name;
        EXPECT_EQ(line.has_raw(), c.raw.has_value()) << c.name;
        EXPECT_EQ(line.raw(), c.raw) << c.name;
        EXPECT_EQ(StyledLine(line).raw(), c.raw) << c.name;
    }
}

// A random line over a small alphabet: its spans mostly tile the text on the default background, now and
// then leave a gap or sit on a colour; its raw text, when it has one, is its text with bytes put in
// between, or now and then any bytes at all.
StyledLine random_line(std::mt19937& rng, std::string* text_out = nullptr,
                       std::optional<std::string>* raw_out = nullptr) {
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const char alphabet[] = "ab\x1b[m";
    std::string text;
    std::vector<VtSpan> spans;
    for (std::size_t k = pick(5); k > 0; --k) {
        const std::size_t begin = text.size() + (pick(8) == 0 ? 1 : 0);
        for (std::size_t n = pick(6); n > 0; --n) text += alphabet[pick(2)];
        const VtColor fg = VtColor::Rgb{static_cast<std::uint8_t>(pick(256)), 0, 0};
        const VtColor bg = pick(8) == 0 ? VtColor(VtColor::Ansi{AnsiColor::Blue, false})
                                        : VtColor(VtColor::DefaultBackground{});
        spans.push_back({Style{fg, bg}, begin, text.size()});
    }
    std::optional<std::string> raw;
    switch (pick(4)) {
        case 0:
            break;
        case 1:
            raw = text;
            break;
        case 2: {
            raw.emplace();
            for (const char c : text) {
                for (std::size_t n = pick(3) == 0 ? pick(4) : 0; n > 0; --n) *raw += alphabet[pick(5)];
                *raw += c;
            }
            break;
        }
        default:
            raw.emplace();
            for (std::size_t n = pick(8); n > 0; --n) *raw += alphabet[pick(5)];
            break;
    }
    if (text_out != nullptr) *text_out = text;
    if (raw_out != nullptr) *raw_out = raw;
    return StyledLine(text, spans, raw);
}

// What `concat` must give, worked out on plain strings and span lists.
StyledLine expected_join(const StyledLine& a, const StyledLine& b) {
    std::string text(a.text());
    text += b.text();
    std::vector<VtSpan> spans = a.spans().to_vector();
    for (VtSpan span : b.spans()) {
        span.begin_pos += a.text().size();
        span.end_pos += a.text().size();
        spans.push_back(span);
    }
    std::optional<std::string> raw;
    if (a.has_raw() || b.has_raw()) raw = a.raw().value_or("") + b.raw().value_or("");
    return StyledLine(text, spans, raw);
}

TEST(StyledLineStorage, RandomLinesJoinAndGrowToWhatTheirPartsHold) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        std::optional<std::string> raw;
        const StyledLine first = random_line(rng, &text, &raw);
        ASSERT_EQ(first.text(), text);
        ASSERT_EQ(first.raw(), raw);

        StyledLine expected = first;
        StyledLine grown = first;
        for (int piece = 0; piece < 12; ++piece) {
            const StyledLine more = random_line(rng);
            ASSERT_EQ(StyledLine::concat(expected, more), expected_join(expected, more));
            expected = expected_join(expected, more);
            grown.append(more);
            ASSERT_EQ(grown, expected) << "round " << round << " piece " << piece;
        }
        const StyledLine copy = grown;
        grown.shrink_to_fit();
        EXPECT_EQ(grown, expected);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(grown.storage().total(), copy.storage().total());
        EXPECT_EQ(grown.raw(), expected.raw());
    }
}

// The raw text costs only what the text lacks: nothing when they are equal, the escape sequences and a few
// bytes of counts otherwise.
TEST(StyledLineStorage, StoresTheRawTextAsWhatTheTextLacks) {
    const std::string text = "You see a goblin here.";
    EXPECT_EQ(StyledLine(text, {{kDefault, 0, text.size()}}, text).storage().raw, 0u);
    const std::string escapes = "\x1b[31m\x1b[0m";
    const StyledLine coloured(text, {{kDefault, 0, text.size()}}, "\x1b[31m" + text + "\x1b[0m");
    EXPECT_LE(coloured.storage().raw, escapes.size() + 4);
    EXPECT_EQ(coloured.storage().text, text.size());
}

// Spans that tile the text keep no starts, spans on the default background no backgrounds.
TEST(StyledLineStorage, KeepsOnlyTheSpanFieldsTheLineNeeds) {
    const Style on_blue{VtColor::Ansi{AnsiColor::Red, false}, VtColor::Ansi{AnsiColor::Blue, false}};
    const std::vector<VtSpan> tiling = {{kDefault, 0, 2}, {kDefault, 2, 4}};
    const std::vector<VtSpan> coloured = {{kDefault, 0, 2}, {on_blue, 2, 4}};
    const std::vector<VtSpan> gap = {{kDefault, 0, 1}, {kDefault, 2, 4}};
    const std::vector<VtSpan> late_start = {{kDefault, 1, 4}};
    for (const auto& [spans, bytes] :
         {std::pair{tiling, 8u}, std::pair{coloured, 12u}, std::pair{gap, 12u}, std::pair{late_start, 12u}}) {
        const StyledLine line("abcd", spans);
        EXPECT_EQ(line.spans(), spans);
        EXPECT_EQ(line.storage().spans, spans.size() * bytes) << testing::PrintToString(line);
    }
    // Joined, a line keeps the fields both parts need, also where only the join breaks the tiling.
    EXPECT_EQ(StyledLine::concat(StyledLine("ab", {{kDefault, 0, 1}}), StyledLine("cd", {{kDefault, 0, 2}}))
                  .spans(),
              (std::vector<VtSpan>{{kDefault, 0, 1}, {kDefault, 2, 4}}));
    EXPECT_EQ(StyledLine::concat(StyledLine("ab", tiling), StyledLine("cd", coloured)).spans(),
              (std::vector<VtSpan>{{kDefault, 0, 2}, {kDefault, 2, 4}, {kDefault, 2, 4}, {on_blue, 4, 6}}));
}

}  // namespace
}  // namespace quorle::core
