/*
 * Drives a session runtime and its TCP connection from a single thread against a scripted local
 * server, and checks what three sent lines leave on the wire, in the terminal updates and in the
 * log. The io_context has no thread of its own, so the socket moves only while the test runs it.
 * The connection reports through the runtime's external channel, and lines are sent only once
 * Connected has come out of it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>

#include "core/src/session/runtime/runtime.hpp"
#include "core/tests/support/runtime_harness.hpp"
#include "core/tests/support/scripted_server.hpp"

namespace quorle::core {
namespace {

using namespace std::chrono_literals;
using test::ScriptedServer;
using Lines = std::vector<std::string>;

// Commands reach the game server as the session output queues them; the login lines go out like any other
// but leave no trace in the terminal or the session log.
TEST(SessionOutputOverTcp, SentLinesReachTheServerWithCrLfAndOnlyEchoedOnesAreShownAndLogged) {
    ScriptedServer server({{
        ScriptedServer::expect_line("alice"),
        ScriptedServer::expect_line("hunter2"),
        ScriptedServer::expect_line("look"),
        ScriptedServer::wait_for_close(),
    }});
    const test::TempHome home;
    test::TempHome::make_logs_folder("aardwolf");
    auto harness = test::make_runtime("aardwolf", "main");
    Runtime& runtime = harness.runtime;
    ASSERT_TRUE(runtime.open_session_log());

    asio::io_context io;
    runtime.connection.emplace(runtime.external_tx);
    runtime.connection->spawn(io.get_executor(), "127.0.0.1", server.port());
    bool connected = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        // A run that finds no work left leaves the context stopped, and a stopped context returns
        // at once from the next run; restart() clears that state.
        io.restart();
        io.run_for(2ms);
        while (auto action = runtime.external_rx.try_receive())
            connected = connected || std::holds_alternative<RuntimeAction::Connected>(action->value);
    }
    ASSERT_TRUE(connected);

    Lines shown;
    for (const auto& [text, echo] : {std::pair{"alice", LocalEcho::Off}, std::pair{"hunter2", LocalEcho::Off},
                                     std::pair{"look", LocalEcho::On}}) {
        auto result = runtime.send_line(text, echo);
        ASSERT_TRUE(result);
        if (*result) std::ranges::copy(test::describe(test::updates_of(**result)), std::back_inserter(shown));
    }
    EXPECT_EQ(shown, (Lines{"+look", "/"}));

    while (server.received(0).size() < 20 && std::chrono::steady_clock::now() < deadline) {
        io.restart();
        io.run_for(2ms);
    }
    // The connection has to go before the unlimited run() below, which returns only when no work
    // is left. Its close is also what the server's last step waits for.
    runtime.connection.reset();
    io.restart();
    io.run();
    ASSERT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), testing::ElementsAre());
    EXPECT_EQ(server.received(0), "alice\r\nhunter2\r\nlook\r\n");
    EXPECT_EQ(test::read_file(runtime.session_log->path()), "look\n");
}

}  // namespace
}  // namespace quorle::core
