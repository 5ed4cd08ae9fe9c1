// The terminal of a real session window fed by a game server on 127.0.0.1: lines of 64 KiB in one pane
// and in two panes side by side, drawn while the player goes on typing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>

#include "core/src/models/profile.hpp"
#include "core/src/models/server.hpp"
#include "core/tests/support/scripted_server.hpp"
#include "core/tests/support/temp_home.hpp"
#include "ui/src/app/app_host.hpp"
#include "ui/src/app/program_services.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/task_executor.hpp"
#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"
#include "ui/tests/support/resident_memory.hpp"
#include "ui/tests/support/screenshots.hpp"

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

class SplitTerminalSessionTest : public ::testing::Test {
  protected:
    SplitTerminalSessionTest() {
        // As the program does before it opens a window: the terminal draws in Geist Mono.
        EXPECT_TRUE(register_fonts().has_value());
        host->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app().main_windows.contains(1); }, 5000));
    }
    ~SplitTerminalSessionTest() override {
        host.reset();
        services->threads.join_all();
    }

    void connect_profile() {
        send(quorle_window::ToolbarAction{toolbar::ConnectPressed{}});
        send(quorle_window::ModalMessage{connect::ConnectProfile{"mud", "alice"}});
    }
    void send(quorle_window::Message m) { host->dispatch(app::QuorleWindowMessage{1, std::move(m)}); }
    const App& app() const { return host->app(); }
    const SessionPane* pane(std::size_t index) const {
        const auto& panes = app().main_windows.at(1).session_panes;
        return index < panes.size() ? &panes[index] : nullptr;
    }
    bool shows(std::size_t index, std::string_view text) const {
        const SessionPane* p = pane(index);
        if (p == nullptr) return false;
        for (const auto& numbered : p->buffer->iter_from())
            if (numbered.entry.line->text().find(text) != std::string::npos) return true;
        return false;
    }
    QLineEdit* field(std::size_t index) const {
        return host->window(1)->findChild<QLineEdit*>(QString::fromStdString(pane(index)->input_id()));
    }
    // Paints the window as often as a line needs to be drawn from its cached picture.
    void paint_window(const std::string& name) const {
        for (int i = 0; i < 2; ++i) (void)host->window(1)->grab();
        (void)testing::screenshot(*host->window(1), name);
    }

    core::testing::TempHome home;
    std::unique_ptr<ProgramServices> services = std::make_unique<ProgramServices>();
    QtTaskExecutor executor{QApplication::instance()};
    std::unique_ptr<AppHost> host = std::make_unique<AppHost>(
        executor, [] {}, services.get());
};

TEST_F(SplitTerminalSessionTest, LinesOf64KiBInOneAndInTwoPanesLeaveMemoryBoundedAndCommandsAnswered) {
    const ScriptedServer::Script script{
        ScriptedServer::expect_line("alice"), ScriptedServer::expect_line("secret"),
        ScriptedServer::send(long_output()),  ScriptedServer::pause(),
        ScriptedServer::send(more_output()),  ScriptedServer::expect_line("look"),
        ScriptedServer::wait_for_close(),
    };
    ScriptedServer server({script, script});
    ASSERT_TRUE(core::create_server("mud", {.host = "127.0.0.1", .port = server.port()}));
    ASSERT_TRUE(
        core::create_profile("mud", "alice", {.caption = "Alice", .send_on_connect = "alice\nsecret"}));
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
