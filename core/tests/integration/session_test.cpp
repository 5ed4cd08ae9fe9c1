// Whole sessions on their own threads, driven through the window's stream against a local game server.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/event_stream.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/tests/support/runtime_harness.hpp"
#include "core/tests/support/scripted_server.hpp"
#include "core/tests/support/session_window.hpp"

namespace quorle::core {
namespace {

using namespace std::chrono_literals;
using test::dune_params;
using test::ScriptedServer;
using test::SessionWindow;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kServer = "Dune";

// A Plaintext script is sent as a command, with captures filled in as in "answer $1". A JS script
// is run, and a string it results in is sent. The same holds for triggers.
RuntimeAction alias(std::string name, std::string pattern, std::string script,
                    ScriptLanguage language = ScriptLanguage::Plaintext) {
    return RuntimeAction::AddAlias{make_shared_text(std::move(name)),
                                   std::make_shared<const AliasDefinition>(AliasDefinition{
                                       .pattern = std::move(pattern),
                                       .script = std::move(script),
                                       .package = std::nullopt,
                                       .enabled = true,
                                       .language = language,
                                   })};
}

// The single pattern goes in as a list of one. Raw patterns and anti-patterns stay unset, so
// nothing else decides whether a line matches.
RuntimeAction trigger(std::string name, std::string pattern, std::string script, ScriptLanguage language) {
    return RuntimeAction::AddTrigger{make_shared_text(std::move(name)),
                                     std::make_shared<const TriggerDefinition>(TriggerDefinition{
                                         .patterns = std::vector<std::string>{std::move(pattern)},
                                         .raw_patterns = std::nullopt,
                                         .anti_patterns = std::nullopt,
                                         .script = std::move(script),
                                         .package = std::nullopt,
                                         .language = language,
                                     })};
}

// No key is pressed in these tests: the hotkey is set off by sending HotkeyTriggered to the
// session that registered it.
RuntimeAction hotkey(std::string script, ScriptLanguage language) {
    return RuntimeAction::RegisterHotkey{std::make_shared<const HotkeyDefinition>(HotkeyDefinition{
                                             .key = "F1",
                                             .modifiers = {},
                                             .script = std::move(script),
                                             .package = std::nullopt,
                                             .language = language,
                                         }),
                                         make_shared_text("key")};
}

// The login may hold several lines parted by line feeds: "alice\nhunter2" reaches the server as
// two lines. Without a login, the field stays empty and nothing is sent on connecting.
RuntimeAction connect(std::uint16_t port, std::optional<std::string> login = std::nullopt) {
    std::optional<SharedText> send_on_connect;
    if (login) send_on_connect = make_shared_text(std::move(*login));
    return RuntimeAction::Connect{make_shared_text("127.0.0.1"), port, send_on_connect};
}

std::vector<std::filesystem::path> session_logs() {
    std::vector<std::filesystem::path> logs;
    // The folder already exists here; make_logs_folder() is called again for its path. The result
    // is sorted by path, which need not be the order in which the logs were begun.
    for (const auto& entry : std::filesystem::directory_iterator(test::TempHome::make_logs_folder(kServer)))
        logs.push_back(entry.path());
    std::ranges::sort(logs);
    return logs;
}

// Lines that the session queued go out only while its loop waits: a test waits for them before it ends the
// session, as a player would before closing the pane.
bool wait_for_received(const ScriptedServer& server, std::string_view text,
                       std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The text is looked for before the clock is read, so a text that arrives during the last
    // sleep still counts.
    while (server.received(0).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool wait_until_unregistered(const SessionRegistry& registry, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The registry is polled because a session leaves it on its own thread, and a test that has
    // discarded its window has no stream left on which to see the end.
    while (!registry.list().empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Members are destroyed in reverse order: the threads first, then the registry they refer to, and
// the home folder last, when no session uses it any more. Keep that order when adding members.
class SessionTest : public testing::Test {
  protected:
    SessionTest() { test::TempHome::make_logs_folder(kServer); }

    const test::TempHome home_;
    SessionRegistry registry_;
    RuntimeThreads threads_{registry_};
};

// An alias, a plain-text trigger and a trigger script whose string result is sent, against a real server;
// the profile's login lines go out but are neither shown nor logged.
TEST_F(SessionTest, RunsAWholeSessionWithAliasesTriggersAndScripts) {
    // The capture has to be in place before the session starts and stay until its thread has
    // ended, because the checks at the end compare records from the shutdown.
    const base::log::LogCapture log(base::log::Level::Info);
    ScriptedServer server({{
        ScriptedServer::expect_line("alice"),
        ScriptedServer::expect_line("hunter2"),
        ScriptedServer::send("Welcome!\r\nA rat arrives.\r\nThe goblin attacks you!\r\n> "),
        ScriptedServer::expect_line("kill rat"),
        ScriptedServer::expect_line("flee goblin"),
        ScriptedServer::expect_line("kill goblin"),
        ScriptedServer::wait_for_close(),
    }});
    SessionWindow window(threads_, dune_params(kServer, 4));
    ASSERT_TRUE(window.wait_for_ready());
    EXPECT_EQ(registry_.list(), std::vector<SessionId>{4});
    // The automations are sent ahead of the connect action, so both triggers and the alias are in
    // place when the server's first lines arrive.
    window.send(trigger("rat", R"(^A rat arrives\.$)", "kill rat", ScriptLanguage::Plaintext));
    // The script's value is the string "flee " followed by the first capture, here "flee goblin";
    // the script itself calls no send function.
    window.send(
        trigger("goblin", R"(^The (\w+) attacks you!$)", R"("flee " + matches["$1"])", ScriptLanguage::JS));
    window.send(alias("k", "^k$", "kill goblin"));
    window.send(connect(server.port(), "alice\nhunter2"));

    // The command waits for the triggers' output because the server expects its lines in a fixed
    // order: "kill goblin" must not arrive ahead of "flee goblin".
    ASSERT_TRUE(window.wait_for_text("flee goblin"));
    window.send(RuntimeAction::SendCommand{make_shared_text("k")});
    ASSERT_TRUE(wait_for_received(server, "kill goblin\r\n"));
    window.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(window.wait_for_end());
    ASSERT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), testing::ElementsAre());

    const auto lines = window.lines();
    ASSERT_FALSE(lines.empty());
    // Every status line stands on a line of its own, the window's loading line too.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Loading session...");
    EXPECT_EQ(lines[1], fmt::format("Connecting to 127.0.0.1:{}...", server.port()));
    EXPECT_EQ(lines[2], "Connected.");
    for (const char* text : {"Connected.", "Welcome!", "A rat arrives.", "kill rat",
                             "The goblin attacks you!", "flee goblin", "> ", "kill goblin"}) {
        EXPECT_TRUE(window.shows(text)) << text;
    }
    EXPECT_EQ(window.connected_count, 1u);
    for (const char* secret : {"alice", "hunter2"}) EXPECT_FALSE(window.shows(secret)) << secret;

    const auto logs = session_logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::string logged = test::read_file(logs[0]);
    // The trigger's command is logged ahead of the line that set it off.
    EXPECT_THAT(logged, HasSubstr("kill rat\nA rat arrives.\n"));
    EXPECT_THAT(logged, Not(HasSubstr("hunter2")));

    EXPECT_TRUE(registry_.list().empty());
    const auto records = log.lines();
    // Gives the index of the first record that contains the text, or the number of records when
    // none does. The three comparisons form a chain that ends below that number, so a missing
    // record makes one of them fail and none can pass by being absent.
    const auto at = [&](std::string_view text) {
        return std::ranges::find_if(records,
                                    [&](const auto& r) { return r.find(text) != std::string::npos; }) -
               records.begin();
    };
    EXPECT_LT(at("Dropping inner"), at("Unregistering session"));
    EXPECT_LT(at("Unregistering session"), at("Runtime thread shutting down"));
    EXPECT_LT(at("Runtime thread shutting down"), static_cast<std::ptrdiff_t>(records.size()));
}

// Senders from before the reload reach the new run over the same connection, and the log goes on in a new
// file.
TEST_F(SessionTest, ReloadKeepsTheConnectionAndEarlierSenders) {
    ScriptedServer server({{
        ScriptedServer::send("one\r\n"),
        ScriptedServer::expect_line("next"),
        ScriptedServer::send("two\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    SessionWindow window(threads_, dune_params(kServer, 1));
    ASSERT_TRUE(window.wait_for_ready());
    window.send(connect(server.port()));
    ASSERT_TRUE(window.wait_for_text("one"));
    const base::Sender<RuntimeAction> before_reload = *window.action_tx;

    window.send(RuntimeAction::Reload{});
    // The count runs from the window's creation: 1 was the first start, so 2 is the start after
    // the reload.
    ASSERT_TRUE(window.wait_for_ready(2));
    ASSERT_TRUE(before_reload.send(RuntimeAction::SendCommand{make_shared_text("next")}));
    ASSERT_TRUE(window.wait_for_text("two"));
    window.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(window.wait_for_end());
    ASSERT_TRUE(server.wait_until_done());
    EXPECT_THAT(server.failures(), testing::ElementsAre());
    // The reload hands the open connection over to the new run; a second Connected event would
    // mean that the session had dialled again.
    EXPECT_EQ(window.connected_count, 1u);

    const auto lines = window.lines();
    const auto one = std::ranges::find(lines, "one");
    const auto two = std::ranges::find(lines, "two");
    ASSERT_NE(one, lines.end());
    ASSERT_NE(two, lines.end());
    // "next" must stand directly before "two". If it is missing between the two lines, the search
    // returns `two` itself, and one past that is unequal to it, so the check fails then as well.
    EXPECT_EQ(std::find(one, two, "next") + 1, two);
    // Both logs may be named after the same second; their contents tell them apart.
    const auto logs = session_logs();
    ASSERT_EQ(logs.size(), 2u);
    std::vector<std::string> logged{test::read_file(logs[0]), test::read_file(logs[1])};
    // Sorted by content this time: "next" begins with a small letter, which sorts after the
    // capital that begins a status line such as "Connecting to".
    std::ranges::sort(logged);
    EXPECT_THAT(logged[0], HasSubstr("Connected.\none\n"));
    EXPECT_THAT(logged[0], Not(HasSubstr("two")));
    EXPECT_EQ(logged[1], "next\ntwo\n");
}

// A module that cannot run is named in the terminal, with the first output after the start, and again after a
// reload.
TEST_F(SessionTest, AModuleThatFailsToLoadIsNamedInTheTerminal) {
    const auto modules = home_.home() / kServer / "modules";
    std::filesystem::create_directories(modules);
    // This text cannot be parsed, so the failure comes before any module code runs. The temporary
    // stream closes the file at the end of the statement, before the session is started.
    std::ofstream(modules / "broken.js") << "let = = 1;\n";
    SessionWindow window(threads_, dune_params(kServer, 1));
    ASSERT_TRUE(window.wait_for_ready());
    window.send(RuntimeAction::Echo{make_shared_text("first output")});
    ASSERT_TRUE(window.wait_for_text("first output"));
    // Joins all lines into one text, so that a message and the place it names are found even when
    // they stand on different terminal lines.
    const auto shown = [&] {
        std::string text;
        for (const std::string& line : window.lines()) text += line + "\n";
        return text;
    };
    EXPECT_THAT(shown(),
                AllOf(HasSubstr("No module was run: SyntaxError"), HasSubstr("/modules/broken.js:1")));

    // Now the file parses but throws when it is run, which is reported with other words than a
    // syntax error: "A module failed while loading" in place of "No module was run". In both cases
    // the ":1" points to the file's first line.
    std::ofstream(modules / "broken.js") << "throw new Error('not today');\n";
    window.send(RuntimeAction::Reload{});
    ASSERT_TRUE(window.wait_for_ready(2));
    window.send(RuntimeAction::Echo{make_shared_text("after reload")});
    ASSERT_TRUE(window.wait_for_text("after reload"));
    EXPECT_THAT(shown(), AllOf(HasSubstr("A module failed while loading: Error: not today"),
                               HasSubstr("/modules/broken.js:1")));
    window.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(window.wait_for_end());
}

// A trigger that fills its heap stops with a message and a fresh script engine in its own session only; the
// other session goes on receiving and sending meanwhile, and both connections stay.
TEST_F(SessionTest, AScriptThatRunsOutOfMemoryStopsItsOwnSessionsScriptsOnly) {
    ScriptedServer hungry({{
        ScriptedServer::send("fill\r\n"),
        ScriptedServer::expect_line("after"),
        ScriptedServer::send("still connected\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    // Each reply is sent only after the matching command has come in, so a reply on the screen
    // proves that the session both sent and received. The first exchange starts once the other
    // session has been told to connect to its filling trigger, the second follows after the stop.
    ScriptedServer calm({{
        ScriptedServer::expect_line("one"),
        ScriptedServer::send("first reply\r\n"),
        ScriptedServer::expect_line("two"),
        ScriptedServer::send("second reply\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    SessionWindow filling(threads_, dune_params(kServer, 1));
    SessionWindow other(threads_, dune_params(kServer, 2));
    ASSERT_TRUE(filling.wait_for_ready());
    ASSERT_TRUE(other.wait_for_ready());
    other.send(connect(calm.port()));
    ASSERT_TRUE(other.wait_for_text("Connected."));
    // Each round keeps another array of a million filled elements reachable through `a`, so
    // collecting garbage cannot free them and the heap limit is certain to be met.
    filling.send(trigger("fill", "^fill$", "let a = []; for (;;) a.push(new Array(1e6).fill(1));",
                         ScriptLanguage::JS));
    filling.send(connect(hungry.port()));
    other.send(RuntimeAction::SendCommand{make_shared_text("one")});
    ASSERT_TRUE(other.wait_for_text("first reply"));

    ASSERT_TRUE(filling.wait_for_text("Error: the script ran out of memory and was stopped", 60s));
    // The fresh engine announces itself with another runtime-ready event, just as a reload does.
    // Commands are sent to this session again only after it.
    ASSERT_TRUE(filling.wait_for_ready(2));
    other.send(RuntimeAction::SendCommand{make_shared_text("two")});
    ASSERT_TRUE(other.wait_for_text("second reply"));
    filling.send(RuntimeAction::SendCommand{make_shared_text("after")});
    // The hungry server sends this line only in answer to "after", so it shows that the connection
    // made before the failure still works in both directions.
    ASSERT_TRUE(filling.wait_for_text("still connected"));
    EXPECT_EQ(filling.connected_count, 1u);
    EXPECT_EQ(other.connected_count, 1u);

    filling.send(RuntimeAction::Shutdown{});
    other.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(filling.wait_for_end());
    ASSERT_TRUE(other.wait_for_end());
    ASSERT_TRUE(hungry.wait_until_done());
    ASSERT_TRUE(calm.wait_until_done());
    EXPECT_THAT(hungry.failures(), testing::ElementsAre());
    EXPECT_THAT(calm.failures(), testing::ElementsAre());
}

// What the window sends on every runtime-ready event, as the session pane does: a trigger that gags spam, one
// that answers, and the end of its automations.
void send_automations(SessionWindow& window) {
    window.send(trigger("spam", R"(^\[spam\])", "line.gag()", ScriptLanguage::JS));
    window.send(trigger("ask", R"(^ask (\d+)$)", "answer $1", ScriptLanguage::Plaintext));
    // Comes last on purpose: it tells the session that the automations are complete, so both
    // triggers have to be in before it.
    window.send(RuntimeAction::AutomationsLoaded{});
}

// After a reload the server's lines wait until the window's automations are in again, however late they come:
// no gagged line shows and every question is answered once.
TEST_F(SessionTest, NoServerLineSlipsPastTheTriggersAcrossReloads) {
    constexpr int kRounds = 150;
    ScriptedServer::Script script;
    for (int i = 0; i < kRounds; ++i) {
        // The same number goes into both lines: round 7 sends "[spam] 7" and "ask 7", and the
        // session has to answer "answer 7". The numbers let the checks below tell a lost answer
        // from a repeated one.
        script.push_back(ScriptedServer::send(fmt::format("[spam] {0}\r\nask {0}\r\n", i)));
        // With 150 rounds the pauses alone keep the server sending for about 1.5 seconds, long
        // enough for several reloads to fall between its lines.
        script.push_back(ScriptedServer::pause(10ms));
    }
    script.push_back(ScriptedServer::wait_for_close());
    ScriptedServer server({script});
    SessionWindow window(threads_, dune_params(kServer, 1));
    ASSERT_TRUE(window.wait_for_ready());
    send_automations(window);
    window.send(connect(server.port()));

    const std::string last = fmt::format("answer {}\r\n", kRounds - 1);
    std::size_t reloads = 0;
    // Reloads go on until the answer to the last question, "answer 149", has come in. The limit of
    // 40 ends the loop if that answer stays away; the wait behind the loop then decides.
    while (server.received(0).find(last) == std::string::npos && reloads < 40) {
        window.send(RuntimeAction::Reload{});
        // The first start was ready event 1, so the first reload waits for 2, the second for 3,
        // and so on.
        ASSERT_TRUE(window.wait_for_ready(++reloads + 1));
        // A pane that is slow to send them: lines are waiting by then.
        std::this_thread::sleep_for(20ms);
        send_automations(window);
    }
    ASSERT_TRUE(wait_for_received(server, last));
    window.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(window.wait_for_end());
    ASSERT_TRUE(server.wait_until_done());
    // Guards the test itself: if the stream had ended after one or two reloads, the checks below
    // would say little about lines that arrive during a reload.
    EXPECT_GE(reloads, 5u);

    for (const std::string& line : window.lines()) EXPECT_EQ(line.find("[spam]"), std::string::npos) << line;
    const std::string received = server.received(0);
    for (int i = 0; i < kRounds; ++i) {
        const std::string answer = fmt::format("answer {}\r\n", i);
        const auto at = received.find(answer);
        EXPECT_NE(at, std::string::npos) << answer;
        // The second search starts just past the first hit, so it finds only a repeated answer.
        // The "\r\n" in the text matters: without it, "answer 1" would also be found in "answer
        // 14".
        EXPECT_EQ(received.find(answer, at + 1), std::string::npos) << answer;
    }
}

// A prompt that is still open at a reload ends the old log's last line; the new log starts with what follows.
TEST_F(SessionTest, APromptOpenAtAReloadEndsTheOldLogAndTheNewOneStartsWithoutAnEmptyLine) {
    // The prompt comes without a line end. The "\r\n" that closes it is held back until "go"
    // arrives, and so falls into the time after the reload, where it must not put an empty line
    // into the new log.
    ScriptedServer server({{
        ScriptedServer::send("Welcome\r\nprompt> "),
        ScriptedServer::expect_line("go"),
        ScriptedServer::send("\r\nnext\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    SessionWindow window(threads_, dune_params(kServer, 1));
    ASSERT_TRUE(window.wait_for_ready());
    window.send(connect(server.port()));
    ASSERT_TRUE(window.wait_for_text("prompt> "));
    window.send(RuntimeAction::Reload{});
    ASSERT_TRUE(window.wait_for_ready(2));
    window.send(RuntimeAction::AutomationsLoaded{});
    // Neither shown nor logged, so that only the server's text reaches the new log.
    window.send(RuntimeAction::SendRaw{make_shared_text("go"), false});
    ASSERT_TRUE(window.wait_for_text("next"));
    window.send(RuntimeAction::Shutdown{});
    ASSERT_TRUE(window.wait_for_end());
    ASSERT_TRUE(server.wait_until_done());

    const auto logs = session_logs();
    ASSERT_EQ(logs.size(), 2u);
    std::vector<std::string> logged{test::read_file(logs[0]), test::read_file(logs[1])};
    // The two logs are told apart by content, since the order of their paths need not be the order
    // of the runs. After this the one with the prompt comes first.
    if (logged[1].find("prompt> ") != std::string::npos) std::swap(logged[0], logged[1]);
    // Only the end is compared, because status lines such as "Connected." come before it. The line
    // feed after the prompt was not sent by the server before the reload; the old log was closed
    // with it.
    EXPECT_TRUE(logged[0].ends_with("Welcome\nprompt> \n")) << logged[0];
    EXPECT_EQ(logged[1], "next\n");
}

// However a session is caught at program end, joining the threads returns and leaves nothing registered.
TEST_F(SessionTest, ProgramEndReleasesEverySession) {
    threads_.join_all();  // none yet: returns at once

    std::string flood;
    // Every "x;" is a command of its own, so this one hotkey script produces three times as many
    // commands as the stream has places. With nobody taking events, the session has to come to a
    // stop in the middle of sending.
    for (int i = 0; i < 3 * static_cast<int>(kSessionStreamCapacity); ++i) flood += "x;";
    const auto module = home_.home() / kServer / "modules" / "spin.js";
    // A case may have an action to register, a module to write, or neither. With an action, the
    // session is brought to ready first and the hotkey is then set off; a module is written before
    // the session starts, so that it is caught while loading.
    const struct {
        std::string name;
        std::optional<RuntimeAction> registration;
        const char* module_source = nullptr;
    } cases[] = {
        {"pane never took the runtime-ready event", std::nullopt},
        {"session waits on a full stream", hotkey(flood, ScriptLanguage::Plaintext)},
        {"script never ends", hotkey("for (;;) {}", ScriptLanguage::JS)},
        {"user module never ends loading", std::nullopt, "for (;;) {}\n"},
        {"user module awaits a long timer", std::nullopt,
         "await new Promise((resolve) => setTimeout(resolve, 60000));\n"},
        {"user module awaits what never settles while the loop has work", std::nullopt,
         "await new Promise(() => setInterval(() => {}, 60000));\n"},
    };
    SessionId id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.module_source != nullptr) {
            std::filesystem::create_directories(module.parent_path());
            std::ofstream(module) << c.module_source;
        }
        // Ids count up from 11, so each case has a session id of its own.
        SessionWindow window(threads_, dune_params(kServer, ++id));
        if (c.registration) {
            ASSERT_TRUE(window.wait_for_ready());
            window.send(*c.registration);
            window.send(RuntimeAction::HotkeyTriggered{0});
            // The window takes nothing more from here on.
            std::this_thread::sleep_for(200ms);
        } else {
            (void)window.stream.try_next();
            std::this_thread::sleep_for(200ms);
        }
        const auto start = std::chrono::steady_clock::now();
        // The window is still alive and takes no events meanwhile, so the join itself must release
        // a session that waits on a full stream, a running script or a pending module. The same
        // threads_ object starts the next case's session afterwards.
        threads_.join_all();
        // Long before any of the modules' timers would fire: every wait ended at the stop.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_TRUE(registry_.list().empty());
        // The stream can still be read after the join; its end must be there behind whatever
        // events were left in it.
        EXPECT_TRUE(window.wait_for_end());
        // Keeps one case's module from being loaded by the next. For a case without a module there
        // is no file, and remove() then just returns false.
        std::filesystem::remove(module);
    }
}

// No Shutdown is sent: the destruction of the window at the inner closing brace is the only sign
// the session gets. Both rounds use session id 1, so the first session must have left the registry
// before the second round begins.
TEST_F(SessionTest, DiscardedPaneEndsItsSessionEvenBeforeItWasReady) {
    for (const bool ready : {false, true}) {
        {
            SessionWindow window(threads_, dune_params(kServer, 1));
            if (ready)
                ASSERT_TRUE(window.wait_for_ready());
            else
                (void)window.stream.try_next();
        }
        EXPECT_TRUE(wait_until_unregistered(registry_)) << ready;
    }
}

// A session that cannot build its script engine says why and ends; it is never left in the registry.
TEST_F(SessionTest, SessionWhoseStartFailsSaysSoAndLeavesNothingRegistered) {
    const auto documents = home_.home().parent_path();
    // Puts a plain file where the parent folder of the home was. No folder can be created beneath
    // a file, so the session cannot set up what it needs and its start fails.
    std::filesystem::remove_all(documents);
    std::ofstream(documents) << "not a folder";

    SessionWindow window(threads_, dune_params(kServer, 3));
    // The session has to end by itself here, without a Shutdown action; no ready event came, so
    // there was no sender to send one with.
    ASSERT_TRUE(window.wait_for_end());
    EXPECT_EQ(window.ready_count, 0u);
    EXPECT_TRUE(window.shows("Loading session..."));
    EXPECT_TRUE(window.shows("Failed to start the session: ")) << testing::PrintToString(window.lines());
    EXPECT_TRUE(registry_.list().empty());
    std::filesystem::remove(documents);
}

}  // namespace
}  // namespace quorle::core
