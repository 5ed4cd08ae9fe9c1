// Whole sessions on their own threads against local game servers, with the session API used from a user
// module: what the scripts do must reach the server, the terminal and the other sessions.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/bounded_channel.hpp"
#include "base/overloaded.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "core/tests/support/runtime_harness.hpp"
#include "core/tests/support/scripted_server.hpp"

namespace quorle::core {
namespace {

using test::ScriptedServer;
using namespace std::chrono_literals;

constexpr const char* kServer = "Dune";

// The window's side of one session: its event stream applied to a terminal buffer, as the session pane does.
class Window {
  public:
    // The channel comes as a pair of ends, so the public constructor delegates to the private one,
    // which can split the pair into the two members.
    Window() : Window(base::make_bounded_channel<TaggedSessionEvent>(kSessionStreamCapacity)) {}

    [[nodiscard]] const EventSender& event_tx() const { return event_tx_; }

    // Applies every event waiting now.
    void pump() {
        // try_receive() gives nothing when the channel is empty, so pumping does not block. The
        // session's thread only fills the channel; the buffer and the counters change here, on the
        // test's thread, which is why they need no lock.
        while (auto tagged = events_.try_receive()) {
            std::visit(base::Overloaded{
                           [&](SessionEvent::RuntimeReady& ready) {
                               // Each start of the runtime sends this event, a reload included, so
                               // the count tells the starts apart: 2 means that one reload is
                               // complete. The sender kept is the one from the latest start.
                               ++ready_count_;
                               action_tx_ = ready.action_tx;
                           },
                           [&](SessionEvent::UpdateBuffer& update) {
                               // The steps of an update must be applied in order: an Append brings
                               // a piece of styled text, and the other kind makes sure that the
                               // next piece begins a new line.
                               for (const BufferUpdate& step : *update.updates) {
                                   if (const auto* append = std::get_if<BufferUpdate::Append>(&step.value)) {
                                       buffer_.push(append->line);
                                   } else {
                                       buffer_.ensure_new_line();
                                   }
                               }
                           },
                           [&](SessionEvent::Connected&) { connected_ = true; },
                           [&](SessionEvent::PerformLineOperation& op) {
                               // Counted before it is applied and whatever its line number, so an
                               // edit aimed at a line that does not exist still counts. The buffer
                               // edit test waits for such an operation.
                               ++line_operations_;
                               buffer_.apply_line_operation(op.line_number, op.operation);
                           },
                           [](auto&) {},
                       },
                       tagged->event.value);
        }
    }

    // Pumps until `done` holds; false after `timeout`.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        // The condition is tested before the clock in each round, so one that already holds
        // succeeds even with a timeout of zero, and one that comes true during the last sleep
        // still counts.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    bool wait_for_line(const std::string& text) {
        // The whole text of a line has to match. A text that was joined to the start-up line, as
        // in "Loading session...module loaded", is not found by its own words alone.
        return wait_for([&] { return find(text).has_value(); });
    }

    // Oldest first.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        // The buffer is walked from the newest line back, so inserting each text at the front
        // gives the order from old to new.
        for (const auto& numbered : buffer_.iter_from())
            texts.insert(texts.begin(), std::string(numbered.entry.line->text()));
        return texts;
    }
    [[nodiscard]] std::optional<std::size_t> find(const std::string& text) const {
        // When several lines have the same text, the newest one is found. The result is the line's
        // number in the terminal, not an index into lines(), and it can be passed on to line().
        for (const auto& numbered : buffer_.iter_from()) {
            if (numbered.entry.line->text() == text) return numbered.number;
        }
        return std::nullopt;
    }
    [[nodiscard]] const StyledLine& line(std::size_t number) const {
        // The loop returns in its first round: the walk starts at the line asked for. The
        // reference does not keep the line alive, so use it before the next pump(), where an edit
        // may put another line in its place.
        for (const auto& numbered : buffer_.iter_from(number)) return *numbered.entry.line;
        throw std::out_of_range("no such line");
    }

    void send(RuntimeAction action) {
        // The sender arrives with the runtime-ready event, so that event must have been pumped
        // before anything is sent. A failed assertion here marks the test as failed but leaves
        // only this function; the calling test goes on.
        ASSERT_TRUE(action_tx_.has_value());
        ASSERT_TRUE(action_tx_->send(std::move(action)));
    }
    void type(const std::string& command) { send(RuntimeAction::SendCommand{make_shared_text(command)}); }

    [[nodiscard]] int ready_count() const { return ready_count_; }
    [[nodiscard]] bool connected() const { return connected_; }
    [[nodiscard]] int line_operations() const { return line_operations_; }

  private:
    explicit Window(std::pair<EventSender, base::BoundedReceiver<TaggedSessionEvent>> channel)
        : event_tx_(std::move(channel.first)), events_(std::move(channel.second)) {
        // The pane's start-up text, without a line end: the session's first line joins it.
        buffer_.push(std::make_shared<const StyledLine>(StyledLine::echo("Loading session...")));
    }

    EventSender event_tx_;
    base::BoundedReceiver<TaggedSessionEvent> events_;
    TerminalBuffer buffer_;
    std::optional<base::Sender<RuntimeAction>> action_tx_;
    int ready_count_ = 0;
    int line_operations_ = 0;
    bool connected_ = false;
};

// Waits until the server has received `text` on its first connection; writes to it finish after the local
// echo.
bool wait_for_received(const ScriptedServer& server, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The text may stand anywhere in what has arrived. Callers add "\r\n" to it, so that a line
    // counts only when its end has arrived too.
    while (server.received(0).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Gives each test a temporary home, a registry and the session threads. Members are destroyed in
// reverse order, so threads_ goes before the registry it refers to and the home folder goes last.
// Tests that read the log or the server's result call join_all() themselves; the destructor's call
// then comes on top, and it also covers a test that left early on a failed assertion.
class SessionScriptApi : public ::testing::Test {
  protected:
    SessionScriptApi() { logs_ = test::TempHome::make_logs_folder(kServer); }
    ~SessionScriptApi() override { threads_.join_all(); }

    void write_module(const std::string& source) {
        // Has to happen before open(), because a session runs its modules when its script engine
        // starts. The stream is a temporary and closes at the end of its statement, so the file is
        // complete by the time a session reads it. A second call replaces the module.
        const auto folder = home_.home() / kServer / "modules";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "api.js") << source;
    }

    // Starts a session and connects it to the server once it is ready.
    void open(SessionId id, Window& window, const ScriptedServer& server) {
        // Session 1 plays Paul and every other id plays Leto; the relay test reads that name back
        // through currentSession.character.name.
        auto started = threads_.spawn(
            SpawnParams{
                .session_id = id,
                .server = make_shared_text(kServer),
                .profile = make_shared_text(id == 1 ? "Paul" : "Leto"),
                .caption = make_shared_text("caption"),
                .mapper = nullptr,
                .widget_root = {},
            },
            window.event_tx());
        ASSERT_TRUE(started) << started.error().full_description();
        // Waiting comes first because the ready event brings the sender that the Connect action
        // needs. The count is compared with exactly 1, so each window serves one open() only.
        ASSERT_TRUE(window.wait_for([&] { return window.ready_count() == 1; }));
        window.send(RuntimeAction::Connect{make_shared_text("127.0.0.1"), server.port(), std::nullopt});
        ASSERT_TRUE(window.wait_for([&] { return window.connected(); }));
    }

    std::string session_log() const {
        std::string text;
        // Joins the contents of all logs in the folder. The order of a directory walk is
        // unspecified, so callers may look for a piece of text but not rely on which log comes
        // first. Read it after join_all(), when no session is writing any more.
        for (const auto& entry : std::filesystem::directory_iterator(logs_)) {
            std::ifstream file(entry.path());
            text += std::string(std::istreambuf_iterator<char>(file), {});
        }
        return text;
    }

    test::TempHome home_;
    std::filesystem::path logs_;
    SessionRegistry registry_;
    RuntimeThreads threads_{registry_};
};

// One trigger callback reads the current line, highlights its capture, and sends a command built
// from it; the other gags its line. The patterns come in both forms, a regular expression literal
// and a string.
TEST_F(SessionScriptApi, TriggerCallbackReadsHighlightsGagsAndSends) {
    write_module(R"js(
        createTrigger("spot", /^You see an? (\w+) here\.$/, (m) => {
            echo(`current: ${line.text}`);
            line.highlight(m.$1, { fg: "red" });
            send(`kill ${m.$1}`);
        });
        createTrigger("hide", "^Secret", () => line.gag());
    )js");
    ScriptedServer server({{
        ScriptedServer::send("You see a goblin here.\r\nSecret plans\r\nAfter\r\n"),
        ScriptedServer::expect_line("kill goblin"),
        ScriptedServer::wait_for_close(),
    }});
    Window window;
    open(1, window, server);
    // The server sends its three lines in one go, with "After" behind the secret one. Once "After"
    // is shown, the gagged line has been dealt with, so its absence below means more than that it
    // was late.
    ASSERT_TRUE(window.wait_for([&] { return window.find("kill goblin") && window.find("After"); }))
        << ::testing::PrintToString(window.lines());

    const auto seen = window.find("You see a goblin here.");
    ASSERT_TRUE(seen);
    const StyledLine& goblin = window.line(*seen);
    bool highlighted = false;
    for (const VtSpan span : goblin.spans()) {
        // "You see a " takes up positions 0 to 9, so the captured "goblin" begins at 10 and, with
        // its six letters, ends before 16. The highlight must form a span of exactly that range.
        if (span.begin_pos == 10 && span.end_pos == 16)
            highlighted = span.style.fg == VtColor(VtColor::Ansi{AnsiColor::Red, true});
    }
    EXPECT_TRUE(highlighted);
    EXPECT_TRUE(window.find("current: You see a goblin here."));
    EXPECT_FALSE(window.find("Secret plans"));

    EXPECT_TRUE(wait_for_received(server, "kill goblin\r\n"));
    // Joining ends the sessions and with them their connections, which the server's wait_for_close
    // step needs before wait_until_done() can succeed. It comes after wait_for_received(), since a
    // command still queued at the end of a session might not go out.
    threads_.join_all();
    EXPECT_TRUE(server.wait_until_done());
    EXPECT_EQ(server.failures(), std::vector<std::string>{});
    EXPECT_EQ(session_log().find("Secret"), std::string::npos);
}

// An alias callback decides with capture() what becomes of the typed command: true keeps it from
// the server, false lets it go on unchanged. In the string pattern the backslash is doubled
// because the raw C++ literal hands both to JavaScript, which makes one of them.
TEST_F(SessionScriptApi, FunctionAliasCapturesItsCommandUnlessItLetsItGo) {
    write_module(R"js(
        createAlias("greet", /^greet (\w+)$/, (m) => {
            capture(true);
            send(`say hello ${m.$1}`);
        });
        createAlias("pass", "^pass (\\w+)$", () => capture(false));
    )js");
    ScriptedServer server({{
        ScriptedServer::expect_line("say hello bob"),
        ScriptedServer::expect_line("pass x"),
        ScriptedServer::wait_for_close(),
    }});
    Window window;
    open(1, window, server);
    window.type("greet bob");
    ASSERT_TRUE(window.wait_for_line("say hello bob")) << ::testing::PrintToString(window.lines());
    window.type("pass x");
    ASSERT_TRUE(window.wait_for_line("pass x"));

    EXPECT_TRUE(wait_for_received(server, "pass x\r\n"));
    threads_.join_all();
    EXPECT_TRUE(server.wait_until_done());
    EXPECT_EQ(server.failures(), std::vector<std::string>{});
    // The whole stream is compared, which also rules out extra lines: "greet bob" was captured and
    // must not appear, while "pass x" must appear once.
    EXPECT_EQ(server.received(0), "say hello bob\r\npass x\r\n");
}

// The second trigger edits the line whose number the first one stored. replaceAt() puts "EDITED"
// in place of positions 0 to 4, so "Line one" becomes "EDITED one"; the highlight from 0 to 6 then
// fits the new word, which makes the order of the two calls matter. removeAt() names a line far
// past the end and must not throw: the echo after it has to appear.
TEST_F(SessionScriptApi, BufferEditsOfAnEarlierLineReachTheWindowButNotTheLog) {
    write_module(R"js(
        let first = 0;
        createTrigger("first", "^Line one$", () => { first = line.number; });
        createTrigger("second", "^Line two$", () => {
            buffer.replaceAt(first, "EDITED", 0, 4);
            buffer.highlightAt(first, 0, 6, { fg: "cyan" });
            buffer.removeAt(first + 1000, 0, 1);
            echo(`edited ${first}`);
        });
    )js");
    ScriptedServer server({{
        ScriptedServer::send("Line one\r\nmiddle\r\nLine two\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    Window window;
    open(1, window, server);
    // The number the trigger read is the line's number in the terminal. The line came in the same chunk as
    // the one whose trigger edits it, so the edit must not overtake it on its way to the window.
    const auto first = [&] { return window.find("EDITED one"); };
    // All three operations have to arrive, the one for the missing line included. The echoed
    // number is compared with the number under which the window itself finds the edited line.
    ASSERT_TRUE(window.wait_for([&] {
        return first() && window.line_operations() == 3 && window.find(fmt::format("edited {}", *first()));
    })) << ::testing::PrintToString(window.lines())
        << " ops " << window.line_operations();
    EXPECT_EQ(window.line(*first()).spans().front().style.fg, VtColor(VtColor::Ansi{AnsiColor::Cyan, true}));
    EXPECT_FALSE(window.find("Line one"));

    threads_.join_all();
    const std::string log = session_log();
    // The log keeps the line as the server sent it, since the edits go to the terminal only.
    EXPECT_NE(log.find("Line one\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("EDITED"), std::string::npos) << log;
}

// A trigger in session 1 picks the other session from the list and acts on it in three ways.
// currentSession stays the session that runs the script, so the echoed text names Session(1) and
// Paul although it appears in session 2.
TEST_F(SessionScriptApi, SendSendRawAndEchoReachAnotherLiveSession) {
    write_module(R"js(
        createTrigger("relay", "^ping$", () => {
            const other = sessions.find((s) => s.id !== currentSession.id);
            other.send("north;south");
            other.sendRaw("raw;text\nsecond");
            other.echo(`hello from ${currentSession} as ${currentSession.character.name}`);
        });
    )js");
    ScriptedServer first_server({{
        ScriptedServer::send("ping\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    ScriptedServer second_server({{ScriptedServer::wait_for_close()}});
    // Session 2 has to be open first: the first server sends "ping" as soon as session 1 connects,
    // and the trigger then looks for another live session at once.
    Window second;
    open(2, second, second_server);
    Window first;
    open(1, first, first_server);
    ASSERT_TRUE(second.wait_for_line("hello from Session(1) as Paul"))
        << ::testing::PrintToString(second.lines());
    // In the order in which they were sent: both pieces of the command before the raw text.
    EXPECT_TRUE(wait_for_received(second_server, "second\r\n")) << second_server.received(0);
    // send() splits its text at the semicolon, so "north;south" gives two lines. sendRaw() leaves
    // the semicolon alone, but a line feed still ends a line: "raw;text\nsecond" gives "raw;text"
    // and "second".
    EXPECT_EQ(second_server.received(0), "north\r\nsouth\r\nraw;text\r\nsecond\r\n");

    threads_.join_all();
    EXPECT_TRUE(second_server.wait_until_done());
    EXPECT_EQ(second_server.failures(), std::vector<std::string>{});
    EXPECT_FALSE(first.find("hello from Session(1) as Paul"));
}

// A speedwalk walks forward whichever way a script sends its steps: each step reaches the server in the order
// of sending, and a line feed ends a step together with the carriage return before it.
TEST_F(SessionScriptApi, EveryRoadSendsAScriptsCommandsInTheOrderOfSending) {
    // Each alias or trigger walks 20 numbered steps down a road of its own. The mixed walk sends
    // steps 10 and 20 with sendRaw and the others with send, so the two calls must share one
    // order. The timer walk runs after its trigger callback has returned.
    write_module(R"js(
        const walk = (prefix, via) => { for (let i = 1; i <= 20; i++) via(`${prefix}${i}`); };
        createAlias("walk", /^walk alias$/, () => walk("a", send));
        createTrigger("t", "^walk trigger$", () => walk("t", send));
        createTrigger("c", "^walk current$", () => walk("c", (step) => currentSession.send(step)));
        createTrigger("m", "^walk mixed$", () => walk("m", (step) => (step.endsWith("0") ? sendRaw : send)(step)));
        createTrigger("tm", "^walk timer$", () => setTimeout(() => walk("tm", send), 0));
        createTrigger("crlf", "^walk crlf$", () => { send("x1\r\nx2"); sendRaw("x3\r\nx4"); });
    )js");
    ScriptedServer::Script script;
    const auto expect_walk = [&](const std::string& prefix) {
        for (int i = 1; i <= 20; ++i)
            script.push_back(ScriptedServer::expect_line(prefix + std::to_string(i)));
    };
    // The typed alias comes first. The server sends the line that starts the next walk only after
    // the last step of the one before, so steps from two walks cannot mix.
    expect_walk("a");
    for (const char* road : {"trigger", "current", "mixed", "timer"}) {
        script.push_back(ScriptedServer::send(std::string("walk ") + road + "\r\n"));
        // One side is made a std::string so that the texts are compared; two character pointers
        // would compare addresses.
        expect_walk(road == std::string("trigger")   ? "t"
                    : road == std::string("current") ? "c"
                    : road == std::string("mixed")   ? "m"
                                                     : "tm");
    }
    script.push_back(ScriptedServer::send("walk crlf\r\n"));
    // "x1\r\nx2" must arrive as two lines with nothing between them, from send() and from
    // sendRaw() alike. A carriage return left in place or taken as a line end of its own would
    // break the match.
    for (const char* step : {"x1", "x2", "x3", "x4"}) script.push_back(ScriptedServer::expect_line(step));
    script.push_back(ScriptedServer::wait_for_close());
    ScriptedServer server({script});
    Window window;
    open(1, window, server);
    window.type("walk alias");

    EXPECT_TRUE(wait_for_received(server, "x4\r\n")) << server.received(0);
    threads_.join_all();
    EXPECT_TRUE(server.wait_until_done());
    EXPECT_EQ(server.failures(), std::vector<std::string>{});
}

// Four invalid calls run inside one trigger, each caught so that the next still runs, and their
// messages are echoed. A second trigger then reloads its own session and goes on echoing.
TEST_F(SessionScriptApi, ValidationMessagesAndAReloadAfterTheScriptReturns) {
    write_module(R"js(
        echo("module loaded");
        createTrigger("check", "^check$", () => {
            const calls = [
                () => createAlias("bad name", "x", "s"),
                () => createTrigger("t", "x", "s", { foo: 1, bar: 2 }),
                () => createTrigger("t", { antiPatterns: ["x"] }, "s"),
                () => createTrigger("t", "x", 5),
            ];
            for (const call of calls) {
                try {
                    call();
                } catch (e) {
                    echo(`${e.name}: ${e.message}`);
                }
            }
        });
        createTrigger("again", "^reload$", () => {
            currentSession.reload();
            echo("asked to reload");
        });
    )js");
    ScriptedServer server({{
        ScriptedServer::send("check\r\n"),
        ScriptedServer::pause(),
        ScriptedServer::send("reload\r\n"),
        ScriptedServer::wait_for_close(),
    }});
    Window window;
    open(1, window, server);
    ASSERT_TRUE(window.wait_for([&] { return window.ready_count() == 2; }));
    // The first "module loaded" joins the window's start-up text on one line, so the texts are
    // compared by their ending. Two such lines mean that the module ran once per start.
    ASSERT_TRUE(window.wait_for([&] {
        const auto lines = window.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& text) { return text.ends_with("module loaded"); }) == 2;
    })) << ::testing::PrintToString(window.lines());

    const std::vector<std::string> lines = window.lines();
    const auto from = std::find(lines.begin(), lines.end(), "check");
    ASSERT_NE(from, lines.end());
    // The lines must follow one another without a gap from "check" on. The first message contains
    // line feeds, so it takes up several terminal lines, and its indentation is kept.
    const std::vector<std::string> expected = {
        "check",
        "TypeError: Name must be a non-empty string using only alphanumeric characters and underscores.",
        "            ",
        "            Usage: createAlias(\"myAlias\", /^my pattern$/, \"my script\")",
        "            ",
        "            You provided: \"bad name\"",
        "TypeError: Unexpected option(s): foo, bar",
        "TypeError: At least one pattern or raw pattern must be provided",
        "TypeError: Script must be a string or function",
        "reload",
        // Sent after reload() had returned, in the same script: the engine was still there.
        "asked to reload",
        "module loaded",
    };
    EXPECT_EQ(std::vector<std::string>(from, std::min(lines.end(), from + expected.size())), expected);
}

}  // namespace
}  // namespace quorle::core
