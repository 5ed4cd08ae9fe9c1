#include "core/src/session/connection/vt_processor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/tests/support/line_printing.hpp"

namespace quorle::core {
namespace {

using test::ansi;
using test::kDefault;

// What the processor sent, in order: "line", "partial" (with the line) or "flush".
struct Sent {
    std::string kind;
    SharedStyledLine line;
};

class VtProcessorTest : public testing::Test {
  protected:
    VtProcessorTest() : channel_(base::make_channel<RuntimeAction>()), processor_(channel_.first) {}

    std::vector<Sent> read(std::string_view bytes) {
        processor_.process_read(bytes);
        std::vector<Sent> sent;
        while (auto action = channel_.second.try_receive()) {
            if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
                sent.push_back({"line", l->line});
            } else if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
                sent.push_back({"partial", p->line});
            } else if (std::holds_alternative<RuntimeAction::FlushOutput>(action->value)) {
                sent.push_back({"flush", nullptr});
            } else {
                sent.push_back({"other", nullptr});
            }
        }
        return sent;
    }

    static std::vector<std::string> kinds(const std::vector<Sent>& sent) {
        std::vector<std::string> out;
        for (const Sent& s : sent) out.push_back(s.kind);
        return out;
    }

    std::pair<base::Sender<RuntimeAction>, base::Receiver<RuntimeAction>> channel_;
    VtProcessor processor_;
};

using Kinds = std::vector<std::string>;

TEST_F(VtProcessorTest, LineFeedEndsALineWithoutCarriageReturnInTextOrRaw) {
    const auto sent = read("Hello\r\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(*sent[0].line, (StyledLine{"Hello", {{kDefault, 0, 5}}, "Hello"}));
}

TEST_F(VtProcessorTest, SgrClosesTheOpenSpanAndRawKeepsTheSequences) {
    const auto sent = read("\x1b[31mRed \x1b[0mtext\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(*sent[0].line, (StyledLine{"Red text",
                                         {{kDefault, 0, 0}, {ansi(AnsiColor::Red), 0, 4}, {kDefault, 4, 8}},
                                         "\x1b[31mRed \x1b[0mtext"}));
}

TEST_F(VtProcessorTest, StyleCarriesIntoTheNextLine) {
    const auto sent = read("\x1b[32mgreen\nstill\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "line", "flush"}));
    EXPECT_EQ(sent[1].line->spans(), (std::vector<VtSpan>{{ansi(AnsiColor::Green), 0, 5}}));
}

TEST_F(VtProcessorTest, TextWithoutLineFeedIsSentAsPartialLineAndItsRestAsALineOfItsOwn) {
    const auto prompt = read("Password:");
    ASSERT_EQ(kinds(prompt), (Kinds{"partial", "flush"}));
    EXPECT_EQ(*prompt[0].line, (StyledLine{"Password:", {{kDefault, 0, 9}}, "Password:"}));

    const auto rest = read("abc\n");
    ASSERT_EQ(kinds(rest), (Kinds{"line", "flush"}));
    EXPECT_EQ(*rest[0].line, (StyledLine{"abc", {{kDefault, 0, 3}}, "abc"}));
}

TEST_F(VtProcessorTest, BytesWithoutTextWaitInRawForTheNextLine) {
    EXPECT_EQ(kinds(read("\x1b[1m\x1b]0;title\x07")), (Kinds{"flush"}));
    const auto sent = read("hi\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(sent[0].line->raw(), "\x1b[1m\x1b]0;title\x07hi");
    // The empty span that the SGR closed went with the discarded partial line.
    EXPECT_EQ(sent[0].line->spans(), (std::vector<VtSpan>{{ansi(AnsiColor::White, true), 0, 2}}));
}

TEST_F(VtProcessorTest, EveryLineOfAReadIsSentAtItsLineFeedAndOnlyTheFlushAtTheEnd) {
    const auto sent = read("one\n\ntwo\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "line", "line", "flush"}));
    EXPECT_EQ(*sent[1].line, (StyledLine{"", {{kDefault, 0, 0}}, ""}));
    EXPECT_EQ(sent[2].line->raw(), "two");
}

// A tab is kept: tables laid out with tabs must not run together.
TEST_F(VtProcessorTest, ControlsAndOtherSequencesAddNoTextButTabsStay) {
    const auto sent =
        read("a\tb\x08\x07 \x1b[2J\x1b[1;1H\x1b[K\x1b]2;x\x1b\\\x1bP1$q\x1b\\\x1b_apc\x1b\\c\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(sent[0].line->text(), "a\tb c");
    EXPECT_EQ(sent[0].line->spans(), (std::vector<VtSpan>{{kDefault, 0, 5}}));
    EXPECT_EQ(sent[0].line->raw(),
              "a\tb\x08\x07 \x1b[2J\x1b[1;1H\x1b[K\x1b]2;x\x1b\\\x1bP1$q\x1b\\\x1b_apc\x1b\\c");
}

TEST_F(VtProcessorTest, InvalidUtf8BecomesReplacementInTextAndRaw) {
    const auto sent = read(
        "a\xFE"
        "b\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(sent[0].line->text(),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(sent[0].line->raw(),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(sent[0].line->spans(), (std::vector<VtSpan>{{kDefault, 0, 5}}));
}

// Bytes the text never shows (inside sequences and strings, telnet data, a character broken across reads)
// still reach the raw copy as valid UTF-8, also after a line whose raw copy needed no repair.
TEST(VtProcessorRaw, InvalidBytesOutsideTheTextAreReplacedInTheRawCopy) {
    struct Case {
        std::vector<std::string> reads;
        std::string last_raw;  // before its invalid sequences are replaced
    };
    const std::vector<Case> cases = {
        {{"fine\n\x1b]0;\xFE\x07ok\n"}, "\x1b]0;\xFE\x07ok"},
        {{"\x1b[\xFFmok\n"}, "\x1b[\xFFmok"},
        {{"\x1bP1$q\xC3\x1b\\ok\n"}, "\x1bP1$q\xC3\x1b\\ok"},
        {{"ab\xE2\x82", "z\n"}, "\xE2\x82z"},
        {{"caf\xC3\xA9 ", "\x80\n"}, "\x80"},
        {{"x\n",
          "a\xFF\xFF"
          "b\n"},
         "a\xFF\xFF"
         "b"},
    };
    for (const Case& c : cases) {
        auto [tx, rx] = base::make_channel<RuntimeAction>();
        VtProcessor processor(tx);
        SharedStyledLine last;
        for (const std::string& bytes : c.reads) {
            processor.process_read(bytes);
            while (auto action = rx.try_receive()) {
                if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) last = l->line;
            }
        }
        ASSERT_NE(last, nullptr) << c.last_raw;
        EXPECT_EQ(last->raw(), base::lossy_utf8(c.last_raw)) << c.last_raw;
        EXPECT_TRUE(base::is_valid_utf8(*last->raw())) << c.last_raw;
    }
}

TEST_F(VtProcessorTest, RejectedSgrStillClosesTheSpan) {
    const auto sent = read("\x1b[31ma\x1b[44mb\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    const Style red = ansi(AnsiColor::Red);
    EXPECT_EQ(sent[0].line->spans(), (std::vector<VtSpan>{{kDefault, 0, 0}, {red, 0, 1}, {red, 1, 2}}));
}

TEST_F(VtProcessorTest, CharactersAndSequencesSplitAcrossReadsAreRecognised) {
    EXPECT_EQ(kinds(read("\xE2\x82")), (Kinds{"flush"}));
    const auto first = read("\xAC\x1b[3");
    ASSERT_EQ(kinds(first), (Kinds{"partial", "flush"}));
    EXPECT_EQ(*first[0].line, (StyledLine{"\xE2\x82\xAC", {{kDefault, 0, 3}}, "\xE2\x82\xAC\x1b[3"}));

    const auto second = read("1mX\r\n");
    ASSERT_EQ(kinds(second), (Kinds{"line", "flush"}));
    EXPECT_EQ(*second[0].line, (StyledLine{"X", {{kDefault, 0, 0}, {ansi(AnsiColor::Red), 0, 1}}, "1mX"}));
}

TEST_F(VtProcessorTest, LineEndsAtItsTextLimitAsIfALineFeedCame) {
    // 70,000 bytes in one read, then in two reads whose partial lines count towards the same line.
    const std::string long_text(70'000, 'x');
    const std::size_t rest = long_text.size() - VtProcessor::kMaxLineText;
    const auto sent = read(long_text);
    ASSERT_EQ(kinds(sent), (Kinds{"line", "partial", "flush"}));
    EXPECT_EQ(sent[0].line->text().size(), VtProcessor::kMaxLineText);
    EXPECT_EQ(sent[0].line->raw()->size(), VtProcessor::kMaxLineRaw);
    EXPECT_EQ(sent[1].line->text().size(), rest);
    EXPECT_EQ(kinds(read("y\n")), (Kinds{"line", "flush"}));

    const auto first = read(std::string(40'000, 'a'));
    ASSERT_EQ(kinds(first), (Kinds{"partial", "flush"}));
    const auto second = read(std::string(30'000, 'b'));
    ASSERT_EQ(kinds(second), (Kinds{"line", "partial", "flush"}));
    EXPECT_EQ(second[0].line->text(), std::string(VtProcessor::kMaxLineText - 40'000, 'b'));
    EXPECT_EQ(second[0].line->raw(), "");  // the line's 4 KiB of raw copy went with its first part
    EXPECT_EQ(second[1].line->text().size(), 70'000 - VtProcessor::kMaxLineText);
}

TEST_F(VtProcessorTest, TextLimitNeverCutsACharacter) {
    // "é" is two bytes: the limit falls inside the last one, which begins the next line.
    const std::string text = std::string(VtProcessor::kMaxLineText - 1, 'x') + "\xC3\xA9z\n";
    const auto sent = read(text);
    ASSERT_EQ(kinds(sent), (Kinds{"line", "line", "flush"}));
    EXPECT_EQ(sent[0].line->text(), std::string(VtProcessor::kMaxLineText - 1, 'x'));
    EXPECT_EQ(sent[1].line->text(), "\xC3\xA9z");
}

TEST_F(VtProcessorTest, RawCopyKeepsItsFirstBytesAcrossPartialLinesAndEscapesAlone) {
    // Escape sequences alone, read after read, are carried to the next line only up to the limit.
    const std::string reset = "\x1b[0m";
    for (int i = 0; i < 2'000; ++i) ASSERT_EQ(kinds(read(reset)), (Kinds{"flush"}));
    const auto sent = read("text\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "flush"}));
    EXPECT_EQ(sent[0].line->text(), "text");
    ASSERT_EQ(sent[0].line->raw()->size(), VtProcessor::kMaxLineRaw);
    EXPECT_TRUE(sent[0].line->raw()->starts_with(reset + reset));

    // A line in two parts keeps 4 KiB of raw copy in all; a full copy is never left inside a character.
    const auto first = read(std::string(3'000, 'a'));
    const auto second = read(std::string(1'095, 'b') + "\xE2\x82\xAC" + "cc\n");
    ASSERT_EQ(kinds(second), (Kinds{"line", "flush"}));
    EXPECT_EQ(first[0].line->raw()->size() + second[0].line->raw()->size(), VtProcessor::kMaxLineRaw - 1);
    EXPECT_EQ(second[0].line->raw(), std::string(1'095, 'b'));

    const auto next = read("short\n");
    EXPECT_EQ(next[0].line->raw(), "short");
}

TEST_F(VtProcessorTest, CharacterSplitAcrossReadsIsWholeInTheRawCopy) {
    const auto first = read("caf\xC3");
    ASSERT_EQ(kinds(first), (Kinds{"partial", "flush"}));
    EXPECT_EQ(*first[0].line, (StyledLine{"caf", {{kDefault, 0, 3}}, "caf"}));
    const auto second = read("\xA9 \xF0\x9F");
    ASSERT_EQ(kinds(second), (Kinds{"partial", "flush"}));
    EXPECT_EQ(*second[0].line, (StyledLine{"\xC3\xA9 ", {{kDefault, 0, 3}}, "\xC3\xA9 "}));
    const auto third = read("\x98\x80\n");
    ASSERT_EQ(kinds(third), (Kinds{"line", "flush"}));
    EXPECT_EQ(*third[0].line, (StyledLine{"\xF0\x9F\x98\x80", {{kDefault, 0, 4}}, "\xF0\x9F\x98\x80"}));
}

// Telnet commands are taken out of the text and kept in the raw copy, also when split across reads; IAC IAC
// is one 0xFF data byte, which is not UTF-8.
TEST_F(VtProcessorTest, TelnetCommandsAreNotText) {
    const std::string will_echo = "\xFF\xFB\x01";
    const std::string do_naws = "\xFF\xFD\x1F";
    const std::string sub = "\xFF\xFA\x18\x01\n\xFF\xFF\xFF\xF0";  // a line feed inside does not end a line
    const std::string ga = "\xFF\xF9";
    const std::string eor = "\xFF\xEF";
    const std::string nop = "\xFF\xF1";

    const auto welcome = read(will_echo + do_naws + sub + "Welcome" + nop + "!\r\n");
    ASSERT_EQ(kinds(welcome), (Kinds{"line", "flush"}));
    EXPECT_EQ(welcome[0].line->text(), "Welcome!");
    EXPECT_EQ(
        welcome[0].line->raw(),
        base::lossy_utf8(will_echo + do_naws + "\xFF\xFA\x18\x01\xFF\xFF\xFF\xF0" + "Welcome" + nop + "!"));

    const auto prompt = read("hp 10> " + ga);
    ASSERT_EQ(kinds(prompt), (Kinds{"partial", "flush"}));
    EXPECT_EQ(prompt[0].line->text(), "hp 10> ");

    // Split after IAC, after IAC WILL, and inside a subnegotiation.
    EXPECT_EQ(kinds(read("a\xFF")), (Kinds{"partial", "flush"}));
    EXPECT_EQ(kinds(read("\xF9")), (Kinds{"flush"}));
    EXPECT_EQ(kinds(read("\xFF\xFB")), (Kinds{"flush"}));
    EXPECT_EQ(kinds(read("\x01"
                         "b\xFF\xFA\x18")),
              (Kinds{"partial", "flush"}));
    const auto end = read(
        "xyz\xFF\xF0"
        "c" +
        eor +
        "\xFF\xFF"
        "d\n");
    ASSERT_EQ(kinds(end), (Kinds{"line", "flush"}));
    EXPECT_EQ(end[0].line->text(),
              "c\xEF\xBF\xBD"
              "d");
}

// IAC before a byte that is no telnet command is two data bytes: inside a control string the second one may
// be its end. Read whole and cut at every point, the lines are the same.
TEST(VtProcessorIac, IacBeforeANonCommandByteIsData) {
    struct Case {
        std::string bytes;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"9\x1b]\xFF\x07"
         "after0\r\nafter1\r\n",
         {"9after0", "after1"}},
        {"a\xFF b\n", {"a\xEF\xBF\xBD b"}},
        {"\x1b[\xFF\x41x\n", {"x"}},
        // Still commands: GA, EOR, an option, and IAC IAC as one data byte.
        {"p>\xFF\xF9\xFF\xEF\xFF\xFB\x01\xFF\xFFq\n", {"p>\xEF\xBF\xBDq"}},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            auto [tx, rx] = base::make_channel<RuntimeAction>();
            VtProcessor processor(tx);
            processor.process_read(c.bytes.substr(0, cut));
            processor.process_read(c.bytes.substr(cut));
            std::vector<std::string> texts;
            std::string current;
            while (auto action = rx.try_receive()) {
                if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
                    texts.push_back(current + std::string(l->line->text()));
                    current.clear();
                } else if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
                    current += p->line->text();
                }
            }
            EXPECT_EQ(texts, c.texts) << testing::PrintToString(c.bytes) << " cut at " << cut;
        }
    }
}

TEST_F(VtProcessorTest, StraySubnegotiationHidesLittle) {
    const auto sent = read("\xFF\xFA\x18" + std::string(5'000, 'x') + "\nLOST-LINE\n");
    ASSERT_EQ(kinds(sent), (Kinds{"line", "line", "flush"}));
    EXPECT_EQ(sent[0].line->text(), std::string(5'001 - TelnetFilter::kMaxSubnegotiationBytes, 'x'));
    EXPECT_EQ(sent[1].line->text(), "LOST-LINE");
}

TEST(VtProcessorClosed, GoesOnWhenTheSessionLoopIsGone) {
    auto [tx, rx] = base::make_channel<RuntimeAction>();
    VtProcessor processor(tx);
    { auto gone = std::move(rx); }
    // The loop is really gone: every send the processor makes is refused.
    ASSERT_FALSE(tx.send(RuntimeAction{RuntimeAction::FlushOutput{}}));
    EXPECT_NO_THROW(processor.process_read("line\npartial"));
    EXPECT_NO_THROW(processor.process_read("more\n"));
    EXPECT_NO_THROW(processor.flush_partial());
}

}  // namespace
}  // namespace quorle::core
