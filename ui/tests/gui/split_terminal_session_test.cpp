// The terminal of a real session window fed by a game server on 127.0.0.1: lines of 64 KiB in one pane
// and in two panes side by side, drawn while the player goes on typing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <string>

#include "core/tests/support/scripted_server.hpp"
#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"
#include "ui/tests/support/resident_memory.hpp"
#include "ui/tests/support/screenshots.hpp"
#include "ui/tests/support/session_window_fixture.hpp"

namespace quorle::ui {
namespace {

using core::test::ScriptedServer;
using testing::resident_bytes;

// Three lines of 64 KiB (words, one unbroken word, runs of colour), then more output.
std::string long_output() {
    constexpr std::size_t kLength = 65'536;
    std::string words;
    while (words.size() < kLength) words += "lorem ipsum dolor sit amet, ";
    words.resize(kLength);
    std::string colours;
    for (int i = 0; i < 64; ++i)
        colours += "\x1b[3" + std::to_string(1 + i % 7) + "m" + std::string(1024, 'c');
    return words + "\r\n" + std::string(kLength, 'x') + "\r\n" + colours + "\x1b[0m\r\n";
}

std::string more_output() {
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "more output " + std::to_string(i) + "\r\n";
    return text;
}

class SplitTerminalSessionTest : public testing::SessionWindowFixture {
  protected:
    SplitTerminalSessionTest() : SessionWindowFixture(Fonts::Bundled) {}

    // Paints the window as often as a line needs to be drawn from its cached picture.
    void paint_window(const std::string& name) const {
        for (int i = 0; i < 2; ++i) (void)host->window(1)->grab();
        (void)testing::screenshot(*host->window(1), name);
    }
};

TEST_F(SplitTerminalSessionTest, LinesOf64KiBInOneAndInTwoPanesLeaveMemoryBoundedAndCommandsAnswered) {
    const ScriptedServer::Script script{
        ScriptedServer::expect_line("alice"), ScriptedServer::expect_line("secret"),
        ScriptedServer::send(long_output()),  ScriptedServer::pause(),
        ScriptedServer::send(more_output()),  ScriptedServer::expect_line("look"),
        ScriptedServer::wait_for_close(),
    };
    ScriptedServer server({script, script});
    ASSERT_TRUE(create_mud_profile(server.port()));
    host->window(1)->resize(1280, 800);
    const std::size_t before = resident_bytes();

    for (std::size_t session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        connect_profile();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(session, "more output 20"); }, 20000));
        // The second session's pane stands beside the first: both draw their long lines.
        paint_window(session == 0 ? "session_long_lines" : "session_long_lines_side_by_side");
        QLineEdit* input = field(session);
        ASSERT_NE(input, nullptr);
        QTest::keyClicks(input, "look");
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.received(session).find("look\r\n") != std::string::npos; }, 10000));
    }
    paint_window("session_long_lines_answered");
    const auto terminals = host->window(1)->findChildren<SplitTerminalPane*>();
    EXPECT_EQ(terminals.size(), 2);
    for (SplitTerminalPane* terminal : terminals) {
        const TerminalPane& live = terminal->live_view();
        EXPECT_LE(live.picture_bytes(), 2 * static_cast<std::size_t>(live.width()) * live.height() * 4);
    }
    // Before, one such line asked for a cached picture of hundreds of gigabytes. The sanitizer's shadow
    // and its quarantine of freed blocks count in resident memory too.
#ifdef __SANITIZE_ADDRESS__
    constexpr std::size_t kLimit = std::size_t{1'500} << 20;
#else
    constexpr std::size_t kLimit = std::size_t{400} << 20;
#endif
    const std::size_t grown = resident_bytes() - std::min(resident_bytes(), before);
    EXPECT_LT(grown, kLimit);
    host->close_all_main_windows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->exited(); }, 5000));
    EXPECT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorle::ui
