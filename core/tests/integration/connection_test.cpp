#include "core/src/session/connection/connection.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/connection/read_budget.hpp"
#include "core/tests/support/line_printing.hpp"
#include "core/tests/support/scripted_server.hpp"

namespace quorle::core {
namespace {

using namespace std::chrono_literals;
using test::ScriptedServer;
using testing::ElementsAre;
using testing::HasSubstr;

// The connection task on a session's io_context, run by the test thread, with the session loop's external
// channel read back as a list of short descriptions. Flush requests are left out: how many there are
// depends on how the kernel cuts the stream into reads.
class ConnectionTest : public testing::Test {
  protected:
    ConnectionTest() : channel_(base::make_channel<RuntimeAction>()) {}

    [[nodiscard]] base::Sender<RuntimeAction> action_tx() const { return channel_.first; }

    // Runs the io_context until `done` holds (checked after each batch of actions); false after `timeout`.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            io_.restart();
            io_.run_for(2ms);
            drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }
    bool run_until_seen(const std::string& description, std::chrono::milliseconds timeout = 10s) {
        return run_until([&] { return count(description) > 0; }, timeout);
    }
    // Runs until no task is left.
    void run_to_end() {
        io_.restart();
        io_.run();
        drain();
    }

    [[nodiscard]] std::size_t count(const std::string& description) const {
        return static_cast<std::size_t>(std::ranges::count(log_, description));
    }

    void drain() {
        while (auto action = channel_.second.try_receive()) {
            std::visit(
                [&](const auto& a) {
                    using A = std::decay_t<decltype(a)>;
                    if constexpr (std::is_same_v<A, RuntimeAction::Echo>) {
                        log_.push_back("echo: " + *a.text);
                    } else if constexpr (std::is_same_v<A, RuntimeAction::Connected>) {
                        log_.emplace_back("connected");
                    } else if constexpr (std::is_same_v<A, RuntimeAction::Disconnected>) {
                        log_.emplace_back("disconnected");
                    } else if constexpr (std::is_same_v<A, RuntimeAction::SendCommand>) {
                        log_.push_back("command: " + *a.text + (a.local_echo ? "" : " (no echo)"));
                    } else if constexpr (std::is_same_v<A, RuntimeAction::IncomingLine>) {
                        log_.push_back(std::string("line: ").append(a.line->text()));
                        lines_.push_back(a.line);
                    } else if constexpr (std::is_same_v<A, RuntimeAction::IncomingPartialLine>) {
                        log_.push_back(std::string("partial: ").append(a.line->text()));
                    } else if constexpr (!std::is_same_v<A, RuntimeAction::FlushOutput>) {
                        log_.emplace_back("other");
                    }
                },
                action->value);
        }
    }

    asio::io_context io_;
    std::pair<base::Sender<RuntimeAction>, base::Receiver<RuntimeAction>> channel_;
    std::vector<std::string> log_;
    std::vector<SharedStyledLine> lines_;
};

TEST_F(ConnectionTest, ConnectsSendsTheLoginWithoutEchoThenReadsWritesAndReportsTheLoss) {
    ScriptedServer server({{
        ScriptedServer::send("Welcome\r\nName: "),
        ScriptedServer::expect_line("look"),
        ScriptedServer::send("You see a hall.\r\n"),
    }});
    const base::log::LogCapture capture(base::log::Level::Info);
    Connection connection(action_tx());
    connection.set_on_connect(make_send_on_connect(action_tx(), make_shared_text("alice\nsecret")));
    connection.spawn(io_.get_executor(), "127.0.0.1", server.port());

    ASSERT_TRUE(run_until_seen("partial: Name: "));
    ASSERT_TRUE(connection.write(make_shared_text("look\r\n")));
    ASSERT_TRUE(run_until_seen("echo: Connection lost"));

    const std::string address = fmt::format("127.0.0.1:{}", server.port());
    EXPECT_THAT(log_, ElementsAre("echo: Connecting to " + address + "...", "echo: Connected.",
                                  "command: alice\nsecret (no echo)", "connected", "line: Welcome",
                                  "partial: Name: ", "line: You see a hall.", "echo: Connection lost",
                                  "disconnected"));
    ASSERT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), ElementsAre());
    EXPECT_EQ(server.received(0), "look\r\n");

    run_to_end();
    auto late = connection.write(make_shared_text("look\r\n"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "Socket no longer exists");
    EXPECT_TRUE(capture.contains("Connecting to " + address + "..."));
    EXPECT_TRUE(capture.contains("Connected"));
}

// The reason is shown and logged: a typo in the host reads otherwise than a refused port.
TEST_F(ConnectionTest, AFailedConnectReportsTheFailureWithItsReasonAsALossAndNeverSendsTheLogin) {
    struct Case {
        std::string host;
        std::uint16_t port;
        std::string reason;
    };
    const Case cases[] = {
        {"127.0.0.1", test::unused_port(), std::error_code(asio::error::connection_refused).message()},
        {"nonexistent.invalid", 4000, ""},  // does not resolve; the resolver's words depend on the system
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const base::log::LogCapture capture(base::log::Level::Info);
        log_.clear();
        Connection connection(action_tx());
        connection.set_on_connect(make_send_on_connect(action_tx(), make_shared_text("alice")));
        connection.spawn(io_.get_executor(), c.host, c.port);
        EXPECT_EQ(connection.write(make_shared_text("early\r\n")).error().message(),
                  "Socket no longer exists");
        run_to_end();
        ASSERT_THAT(log_, ElementsAre(fmt::format("echo: Connecting to {}:{}...", c.host, c.port),
                                      testing::StartsWith("echo: Connection failed: "), "disconnected"));
        const std::string reason = log_[1].substr(std::string_view("echo: Connection failed: ").size());
        EXPECT_FALSE(reason.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_TRUE(capture.contains("Connection failed: " + reason));
        EXPECT_EQ(connection.write(make_shared_text("late\r\n")).error().message(),
                  "Socket no longer exists");
    }
}

// A loss must reach the window as a loss: the end report is Disconnected, not a second Connected.
TEST_F(ConnectionTest, AServerThatAcceptsAndClosesGivesConnectedThenDisconnected) {
    ScriptedServer server({ScriptedServer::Script{}});
    Connection connection(action_tx());
    connection.set_on_connect(make_send_on_connect(action_tx(), make_shared_text("alice")));
    connection.spawn(io_.get_executor(), "127.0.0.1", server.port());
    run_to_end();
    EXPECT_THAT(log_, ElementsAre(fmt::format("echo: Connecting to 127.0.0.1:{}...", server.port()),
                                  "echo: Connected.", "command: alice (no echo)", "connected",
                                  "echo: Connection lost", "disconnected"));
}

TEST_F(ConnectionTest, AUtf8CharacterAndAnEscapeSequenceSplitAcrossReadsAreStillRecognised) {
    ScriptedServer server({{
        ScriptedServer::send("caf\xC3"),
        ScriptedServer::pause(),
        ScriptedServer::send("\xA9 \x1B[3"),
        ScriptedServer::pause(),
        ScriptedServer::send("1mred\x1B[0m\r\n"),
    }});
    Connection connection(action_tx());
    connection.spawn(io_.get_executor(), "127.0.0.1", server.port());
    run_to_end();

    // Each read ends with its text so far as a partial line; the rest of the line comes as a line of its own.
    EXPECT_THAT(log_,
                ElementsAre(testing::_, "echo: Connected.", "connected", "partial: caf", "partial: \xC3\xA9 ",
                            "line: red", "echo: Connection lost", "disconnected"));
    ASSERT_EQ(lines_.size(), 1U);
    EXPECT_THAT(lines_[0]->spans().to_vector(), testing::Contains(VtSpan{test::ansi(AnsiColor::Red), 0, 3}));
    EXPECT_EQ(lines_[0]->raw(), "1mred\x1B[0m");
}

TEST_F(ConnectionTest, ASecondConnectEndsTheFirstWithoutReportingALoss) {
    ScriptedServer server({
        {ScriptedServer::send("one\r\n"), ScriptedServer::wait_for_close()},
        {ScriptedServer::send("two\r\n"), ScriptedServer::expect_line("hi"),
         ScriptedServer::wait_for_close()},
    });
    std::optional<Connection> connection;
    connection.emplace(action_tx());
    connection->spawn(io_.get_executor(), "127.0.0.1", server.port());
    ASSERT_TRUE(run_until_seen("line: one"));

    // As the Connect handler does it: the new connection is started first, then replaces the old one.
    Connection next(action_tx());
    next.spawn(io_.get_executor(), "127.0.0.1", server.port());
    connection = std::move(next);
    ASSERT_TRUE(run_until([&] { return count("line: two") == 1 && count("echo: Connection lost") == 1; }));
    EXPECT_EQ(count(fmt::format("echo: Connecting to 127.0.0.1:{}...", server.port())), 2U);
    EXPECT_EQ(count("connected"), 2U);
    ASSERT_TRUE(connection->write(make_shared_text("hi\r\n")));

    // The session ends: dropping the handle closes the socket, again without a loss report.
    ASSERT_TRUE(run_until([&] { return server.received(1) == "hi\r\n"; }));
    connection.reset();
    run_to_end();
    ASSERT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), ElementsAre());
    EXPECT_EQ(count("echo: Connection lost"), 2U);
    EXPECT_EQ(count("disconnected"), 0U);
}

TEST_F(ConnectionTest, LinesQueuedFasterThanTheSocketTakesThemGoOutWholeAndInOrder) {
    constexpr int kLines = 4000;
    const std::string filler(1000, 'x');
    ScriptedServer::Script script;
    for (int i = 0; i < kLines; ++i)
        script.push_back(ScriptedServer::expect_line(fmt::format("{} {}", i, filler)));
    ScriptedServer server({script});

    Connection connection(action_tx());
    connection.spawn(io_.get_executor(), "127.0.0.1", server.port());
    ASSERT_TRUE(run_until_seen("connected"));
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(connection.write(make_shared_text(fmt::format("{} {}\r\n", i, filler))));
    ASSERT_TRUE(run_until([&] { return server.wait_until_done(0ms); }));
    EXPECT_THAT(server.failures(), ElementsAre());
}

// A session that falls behind makes the task stop reading, so the server's sends wait (its burst is far more
// than the session may hold plus what the kernel buffers); once the session catches up, every line arrives,
// whole and in order.
TEST_F(ConnectionTest, StopsReadingWhileTheSessionFallsBehindAndLosesNothing) {
    constexpr int kLines = 400'000;
    const std::string filler(90, 'x');
    std::string burst;
    for (int i = 0; i < kLines; ++i) burst += fmt::format("{:06} {}\r\n", i, filler);
    ScriptedServer server({{ScriptedServer::send(std::move(burst))}}, 60s);

    Connection connection(action_tx());
    connection.spawn(io_.get_executor(), "127.0.0.1", server.port());
    // The session is stalled: nothing is taken from its channel for three seconds.
    const auto stall_end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < stall_end) {
        io_.restart();
        io_.run_for(5ms);
    }
    EXPECT_FALSE(server.wait_until_done(0ms)) << "the whole burst was read while the session stalled";

    int next = 0;
    std::string partial;
    bool in_order = true;
    std::size_t taken_bytes = 0;
    const auto take = [&] {
        while (auto action = channel_.second.try_receive()) {
            if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
                partial += p->line->text();
                taken_bytes += p->line->text().size();
            } else if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
                const std::string text = std::string(partial).append(l->line->text());
                partial.clear();
                if (text != fmt::format("{:06} {}", next, filler)) in_order = false;
                ++next;
                taken_bytes += l->line->text().size() + 2;
            }
        }
    };
    take();
    EXPECT_GT(taken_bytes, 0u);
    // At most one read more than the limit was taken in while nothing was handled.
    EXPECT_LE(taken_bytes, ReadBudget::kMaxHeldBytes + 65'536);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (next < kLines && in_order && std::chrono::steady_clock::now() < deadline) {
        io_.restart();
        io_.run_for(2ms);
        take();
    }
    EXPECT_TRUE(in_order) << "line " << next;
    EXPECT_EQ(next, kLines);
    EXPECT_TRUE(server.wait_until_done());
}

}  // namespace
}  // namespace quorle::core
