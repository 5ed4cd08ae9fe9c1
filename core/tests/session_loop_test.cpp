/*
 * Runs a session's event loop to its end and checks what the window was shown, what was logged and
 * whether a reload was asked for. Actions are queued on the internal and external channels first,
 * so something must also end the loop: a shutdown, a reload, a stop request or an error that
 * cannot be shown. Events are then drained and described as "ready", "+text" for appended text and
 * "/" for a line's end. Where the loop has to fall idle, a second thread drains the events and
 * sends the shutdown. A script engine is dropped before the registry it was attached with.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/session/session_stop.hpp"
#include "core/tests/support/runtime_harness.hpp"
#include "core/tests/support/session_driver.hpp"
#include "map/src/mapper/mapper.hpp"

namespace quorle::core {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Lines = std::vector<std::string>;

// Builds a line as the loop would receive it, with a single default-style span over the whole
// text. The size is read before the text is moved, because a moved-from string no longer has a
// dependable length.
SharedStyledLine server_line(std::string text) {
    const auto size = text.size();
    return std::make_shared<const StyledLine>(
        StyledLine{std::move(text), {VtSpan{Style::default_style(), 0, size}}, std::nullopt});
}

RuntimeAction echo(std::string text) { return RuntimeAction::Echo{make_shared_text(std::move(text))}; }
// The text is treated like typed input: a semicolon splits it into pieces and an alias may replace
// a piece, so one send can show up as several commands.
RuntimeAction send(std::string text) { return RuntimeAction::SendCommand{make_shared_text(std::move(text))}; }

// Counts lines, not occurrences: a line that holds the text twice still adds one.
std::size_t count_containing(const Lines& lines, std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The index of the first line containing `text`, or the size when there is none.
std::size_t index_of(const Lines& lines, std::string_view text) {
    // With no match, find_if gives end(), whose distance from begin() is the size. A caller can
    // therefore prove that a record exists by comparing its index with the size.
    return static_cast<std::size_t>(
        std::ranges::find_if(lines,
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
        lines.begin());
}

// Holds one runtime with its channels and the io_context that drives it. The temporary home is
// declared first so that it is in place before the harness is built and is removed after the
// harness is gone.
class SessionLoopTest : public testing::Test {
  protected:
    // The session log is opened during the run, so making the folder here, after the members are
    // built, is early enough.
    SessionLoopTest() { test::TempHome::make_logs_folder("Dune"); }

    // The result is the loop's own answer to whether the session should be reloaded: true after a
    // reload, false after a shutdown, a stop or a fatal error.
    bool run() { return test::run_to_end(io_, runtime().run()); }
    // ASSERT_TRUE needs a function returning void and leaves just this helper when it fails; the
    // test itself then goes on.
    void external(RuntimeAction action) { ASSERT_TRUE(runtime().external_tx.send(std::move(action))); }
    void internal(RuntimeAction action) { ASSERT_TRUE(runtime().internal_tx.send(std::move(action))); }
    // Draining takes the events out of the channel, so a test that needs them for several checks
    // keeps the returned lines.
    Lines shown() { return test::describe(test::drain(harness_.events)); }
    Runtime& runtime() { return harness_.runtime; }

    const test::TempHome home_;
    asio::io_context io_;
    test::RuntimeHarness harness_ = test::make_runtime("Dune", "Paul");
};

// The external actions are queued first on purpose. Since both channels are full before the loop
// starts, seeing i1 and i2 ahead of e1 and e2 can only come from the priority of the internal
// channel, and the shutdown waits its turn behind e2.
TEST_F(SessionLoopTest, ReportsReadinessThenServesTheInternalChannelFirstAndClosesOnShutdown) {
    const base::log::LogCapture log(base::log::Level::Info);
    external(echo("e1"));
    external(echo("e2"));
    external(RuntimeAction::Shutdown{});
    internal(echo("i1"));
    internal(echo("i2"));

    EXPECT_FALSE(run());
    EXPECT_THAT(shown(), ElementsAre("ready", "+i1", "/", "+i2", "/", "+e1", "/", "+e2", "/"));
    const Lines records = log.lines();
    const auto started = index_of(records, "Session [1, Dune - Paul] Started");
    const auto looping = index_of(records, "Starting session event loop");
    const auto closing = index_of(records, "Session [1, Dune - Paul] Closing");
    // A missing record has the size as its index, so the chain started < looping < closing < size
    // holds only if the three records exist and stand in this order.
    EXPECT_LT(started, looping);
    EXPECT_LT(looping, closing);
    EXPECT_LT(closing, records.size());
}

TEST_F(SessionLoopTest, InternalActionsCutInBeforeStackedCommandsWhileTypedOnesWait) {
    // The pattern is anchored, so it matches the piece "a" alone. The "x" it leads to matches no
    // alias and the expansion ends there.
    ASSERT_TRUE(runtime().trigger_manager.add_alias(
        make_shared_text("a"), std::make_shared<const std::vector<std::string>>(1, "^a$"),
        make_shared_text("x")));
    external(send("a;b"));
    external(send("c"));
    external(RuntimeAction::Shutdown{});

    EXPECT_FALSE(run());
    // The alias's command goes out before the second piece, and the next typed line only after both pieces.
    EXPECT_THAT(shown(), ElementsAre("ready", "+x", "/", "+b", "/", "+c", "/"));
}

// These sends do not come from one another, so they must not add up to the action depth limit,
// however many are waiting. If depth were counted across them, the log would hold the warning
// checked at the end.
TEST_F(SessionLoopTest, IndependentSendsAllGoOutInTheOrderOfSending) {
    const base::log::LogCapture log(base::log::Level::Warn);
    for (int i = 0; i < 150; ++i) internal(send(fmt::format("n{}", i)));
    external(RuntimeAction::Shutdown{});

    EXPECT_FALSE(run());
    Lines expected{"ready"};
    // Each send adds its text and a line end, so the full list has 1 + 150 * 2 = 301 entries.
    for (int i = 0; i < 150; ++i) expected.insert(expected.end(), {fmt::format("+n{}", i), "/"});
    EXPECT_EQ(shown(), expected);
    EXPECT_FALSE(log.contains("Maximum action stack depth exceeded"));
}

// No shutdown is queued: the reload itself has to end the run. The line received just before it
// must still be flushed to the window and to the session log, or it would be lost with the run.
TEST_F(SessionLoopTest, ReloadDeliversWhatWasReceivedAndEndsTheRunWithYes) {
    const base::log::LogCapture log(base::log::Level::Info);
    external(RuntimeAction::IncomingLine{server_line("You see a rat.")});
    external(RuntimeAction::Reload{});

    EXPECT_TRUE(run());
    EXPECT_THAT(shown(), ElementsAre("ready", "+You see a rat.", "/"));
    EXPECT_EQ(*runtime().line_number, 1u);
    EXPECT_EQ(test::read_file(runtime().session_log->path()), "You see a rat.\n");
    // The closing record belongs to a shutdown. A run that ends for a reload leaves it out.
    EXPECT_FALSE(log.contains("Closing"));
}

TEST_F(SessionLoopTest, RunsWithoutASessionLogThatCannotBeOpenedAndSaysSoOnce) {
    // Opening a log makes a missing logs folder but not the server folder above it, and "Arrakis"
    // has neither, so the open must fail.
    auto other = test::make_runtime("Arrakis", "Paul");  // no logs folder
    harness_ = std::move(other);
    external(echo("a"));
    external(echo("b"));
    external(RuntimeAction::Shutdown{});

    EXPECT_FALSE(run());
    const Lines lines = shown();
    EXPECT_EQ(count_containing(lines, "+Could not open the session log: "), 1u);
    EXPECT_EQ(lines.front(), "ready");
    // The text of the error depends on the system and the path, so the start of it is matched
    // above and just the last four entries are compared in full. They show that output goes on
    // without the log.
    EXPECT_THAT(Lines(lines.end() - 4, lines.end()), ElementsAre("+a", "/", "+b", "/"));
    EXPECT_FALSE(runtime().session_log);
}

TEST_F(SessionLoopTest, HandlerErrorsAreEchoedUntilTheWindowIsGone) {
    {
        // The block ends this capture before the second half of the test starts its own, so the
        // records of the two runs stay apart.
        const base::log::LogCapture log(base::log::Level::Warn);
        // No hotkey is registered, so looking up id 3 fails. With a window present the error is
        // shown as a line and the loop goes on to the shutdown.
        external(RuntimeAction::HotkeyTriggered{3});
        external(RuntimeAction::Shutdown{});
        EXPECT_FALSE(run());
        EXPECT_THAT(shown(), ElementsAre("ready", "+Error in runtime: Hotkey 3 not found", "/"));
        EXPECT_TRUE(log.contains("Error in runtime: Hotkey 3 not found"));
    }
    // Without a window nothing can be shown: the first error ends the run, no shutdown needed.
    harness_ = test::make_runtime("Dune", "Paul");
    { auto gone = std::move(harness_.events); }
    const base::log::LogCapture log(base::log::Level::Warn);
    external(RuntimeAction::HotkeyTriggered{3});
    EXPECT_FALSE(run());
    // The ready event fails first and is merely logged; the loop still takes the hotkey action.
    // Its error then cannot be echoed, and that second failure is what ends the run.
    EXPECT_TRUE(log.contains("Failed to send runtime ready event: The channel is closed"));
    EXPECT_TRUE(log.contains("Failed to echo line"));
}

// The stop is requested before the loop starts while an action is already waiting. Readiness is
// still reported, but the waiting echo must not be handled.
TEST_F(SessionLoopTest, StopRequestEndsTheRunWithoutReload) {
    runtime().stop = std::make_shared<SessionStop>();
    runtime().stop->request();
    external(echo("never"));
    EXPECT_FALSE(run());
    EXPECT_THAT(shown(), ElementsAre("ready"));
}

// Answers the listing and the fetches from its tables; every other call is an error.
class AreaBackend : public map::MapBackend {
  public:
    // When set, the listing fails with this error and the table of areas is not looked at.
    std::optional<map::MapError> listing_error;
    std::vector<map::AreaWithDetails> areas;
    // Ids that the listing still names but whose fetch fails, which lets a test fail one area
    // while the others load.
    std::vector<map::AreaId> unfetchable;

    map::MapResult<std::vector<map::Area>> list_areas() override {
        if (listing_error) return std::unexpected(*listing_error);
        std::vector<map::Area> listed;
        for (const auto& details : areas) listed.push_back(details.area);
        return listed;
    }
    // The refusal list is checked before the table, so an area can be listed and refused at once.
    // An id found in neither is refused too.
    map::MapResult<map::AreaWithDetails> get_area(const map::AreaId& id) override {
        if (std::ranges::find(unfetchable, id) != unfetchable.end()) return refuse();
        for (const auto& details : areas) {
            if (details.area.id == id) return details;
        }
        return refuse();
    }
    map::MapResult<map::Area> create_area(map::NewArea) override { return refuse(); }
    map::MapResult<void> update_area(const map::AreaId&, map::AreaUpdates) override { return refuse(); }
    map::MapResult<void> delete_area(const map::AreaId&) override { return refuse(); }
    map::MapResult<void> set_area_property(const map::AreaId&, const std::string&,
                                           const std::string&) override {
        return refuse();
    }
    map::MapResult<void> delete_area_property(const map::AreaId&, const std::string&) override {
        return refuse();
    }
    map::MapResult<map::Room> upsert_room(const map::RoomKey&, map::RoomUpdates) override { return refuse(); }
    map::MapResult<void> delete_room(const map::RoomKey&) override { return refuse(); }
    map::MapResult<void> set_room_property(const map::RoomKey&, const std::string&,
                                           const std::string&) override {
        return refuse();
    }
    map::MapResult<void> delete_room_property(const map::RoomKey&, const std::string&) override {
        return refuse();
    }
    map::MapResult<map::Exit> create_exit(const map::RoomKey&, map::NewExit) override { return refuse(); }
    map::MapResult<void> update_exit(const map::AreaId&, const map::ExitId&, map::ExitUpdates) override {
        return refuse();
    }
    map::MapResult<void> delete_exit(const map::AreaId&, const map::ExitId&) override { return refuse(); }
    map::MapResult<map::Label> create_label(const map::AreaId&, map::NewLabel) override { return refuse(); }
    map::MapResult<void> update_label(const map::AreaId&, const map::LabelId&, map::LabelUpdates) override {
        return refuse();
    }
    map::MapResult<void> delete_label(const map::AreaId&, const map::LabelId&) override { return refuse(); }
    map::MapResult<map::Shape> create_shape(const map::AreaId&, map::NewShape) override { return refuse(); }
    map::MapResult<void> update_shape(const map::AreaId&, const map::ShapeId&, map::ShapeUpdates) override {
        return refuse();
    }
    map::MapResult<void> delete_shape(const map::AreaId&, const map::ShapeId&) override { return refuse(); }

  private:
    // Returns the bare unexpected value, which converts to a MapResult of whatever type the caller
    // returns. One function can thus serve the overrides for rooms, exits, labels, shapes and
    // plain void.
    static std::unexpected<map::MapError> refuse() {
        return std::unexpected(map::MapError(map::map_error::InternalError{"not served"}));
    }
};

// The number goes into the low bits of the second half of the id, so different small numbers give
// different ids: 2 makes that half 0x8000000000000002. The fixed bits keep the version and variant
// fields of a UUID filled in.
map::AreaWithDetails area(std::uint64_t n, std::string name) {
    map::AreaWithDetails details;
    details.area.id =
        map::AreaId(map::Uuid::from_u64_pair(0xA0000000'00004000ULL, 0x80000000'00000000ULL | n));
    details.area.name = std::move(name);
    return details;
}

TEST_F(SessionLoopTest, LoadsTheMapBeforeReadinessAndShowsItWithTheFirstOutput) {
    const auto first = area(1, "Town");
    const auto second = area(2, "Sewers");
    const auto third = area(3, "Forest");
    const auto loaded = [](const map::AreaWithDetails& a) {
        return fmt::format("+Loaded map area: {} ({})", a.area.name, a.area.id);
    };
    // Each case gives the backend's tables and the lines they should lead to. In the second one
    // the listing names three areas and the refused one must not stop the other two.
    const struct {
        std::string name;
        std::optional<map::MapError> listing_error;
        std::vector<map::AreaWithDetails> areas;
        std::vector<map::AreaId> unfetchable;
        Lines map_lines;  // after "Loading maps...", in any order
    } cases[] = {
        {"listing fails",
         map::MapError(map::map_error::NetworkError{"offline"}),
         {},
         {},
         {"+Failed to load all maps: NetworkError(\"offline\")"}},
        {"second area cannot be fetched",
         std::nullopt,
         {first, second, third},
         {second.area.id},
         {loaded(first), loaded(third),
          fmt::format("+Failed to load map area {}: Internal error: not served", second.area.id)}},
        {"empty listing", std::nullopt, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A finished run cannot serve the next case, so each gets a fresh runtime with its own
        // channels and line counter.
        harness_ = test::make_runtime("Dune", "Paul");
        auto backend = std::make_shared<AreaBackend>();
        backend->listing_error = c.listing_error;
        backend->areas = c.areas;
        backend->unfetchable = c.unfetchable;
        map::MapWorker worker(1);
        runtime().mapper = map::Mapper::create(backend, worker);
        external(echo("go"));
        external(RuntimeAction::Shutdown{});

        EXPECT_FALSE(run());
        Lines lines = shown();
        // Five entries are the least a run can show: "ready", the loading line with its end, and
        // "go" with its end. Stopping here also keeps the iterator arithmetic below within the
        // list.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"ready", "+Loading maps...", "/"}));
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"+go", "/"}));
        Lines map_lines;
        // Looks at what lies between the first three and the last two entries. Line ends are
        // skipped, since the cases list texts alone.
        for (auto it = lines.begin() + 3; it != lines.end() - 2; ++it) {
            if (*it != "/") map_lines.push_back(*it);
        }
        // Areas may finish loading in a different order from the listing, so both sides are sorted
        // before they are compared.
        std::ranges::sort(map_lines);
        Lines expected = c.map_lines;
        std::ranges::sort(expected);
        EXPECT_EQ(map_lines, expected);
        // The worker is destroyed at the end of this pass while the runtime lives on into the next
        // one, so the mapper that uses the worker has to be released first.
        runtime().mapper.reset();
    }
}

TEST_F(SessionLoopTest, IdleScriptEventLoopWarnsOnceInTheFirstTurnOnly) {
    const auto attached = test::attach_script_engine(runtime(), io_);
    // The text after << is evaluated only when the assertion fails, so error() is not read from a
    // successful result.
    ASSERT_TRUE(attached) << attached.error().full_description();
    // Starts after the engine is attached, so that the count covers the records of the run alone.
    const base::log::LogCapture log(base::log::Level::Warn);
    // The ticks keep the loop busy over many turns. A warning repeated in later turns would push
    // the count above one.
    for (int i = 0; i < 20; ++i) external(echo("tick"));
    external(RuntimeAction::Shutdown{});

    EXPECT_FALSE(run());
    EXPECT_EQ(count_containing(log.lines(), "event loop reached max iterations, deferring"), 1u);
    runtime().script_engine.reset();
}

// Takes the window's events on its own thread while the loop runs, and sends a shutdown once `seen` shows up
// in them, or after a long time (so that a loop that sleeps through its wake still ends).
class Watcher {
  public:
    // The thread starts inside the constructor and reads the harness's events, so the harness must
    // outlive the watcher and nothing else may drain the events meanwhile. The sender is copied,
    // and `before` runs on the new thread ahead of the first drain.
    Watcher(test::RuntimeHarness& harness, std::string seen, std::function<void()> before = {})
        : thread_([this, &harness, seen = std::move(seen), before = std::move(before),
                   tx = harness.runtime.external_tx] {
              if (before) before();
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!saw_ && !ended_ && std::chrono::steady_clock::now() < deadline) {
                  for (auto& line : test::describe(test::drain(harness.events))) {
                      // Once set, saw_ stays set. The rest of the batch is still stored, so the
                      // lines can hold entries that came after the awaited one.
                      saw_ = saw_ || line == seen;
                      lines_.push_back(std::move(line));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              (void)tx.send(RuntimeAction::Shutdown{});
          }) {}
    // The thread holds a pointer to this object, so the object must stay where it was built.
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    // Destroying a std::thread that is still joinable ends the program, so the join must happen
    // even when a test leaves early.
    ~Watcher() { finish(); }

    // The run is over: stop watching. True when `seen` showed up before the shutdown.
    bool finish() {
        ended_ = true;
        // After an explicit finish() the destructor calls it again; the thread is no longer
        // joinable by then and the second call just returns the same answer.
        if (thread_.joinable()) thread_.join();
        return saw_;
    }
    // The lines are not guarded by a lock. Read them after finish(), whose join makes the thread's
    // writes visible.
    [[nodiscard]] const Lines& lines() const { return lines_; }

  private:
    std::atomic<bool> saw_ = false;
    std::atomic<bool> ended_ = false;
    Lines lines_;
    // Declared last so that the flags and the lines exist before the thread starts to use them.
    std::thread thread_;
};

TEST_F(SessionLoopTest, AnIdleLoopStillWakesForAScriptTimer) {
    SessionRegistry registry;
    const auto attached = test::attach_registered_script_engine(runtime(), io_, registry);
    ASSERT_TRUE(attached) << attached.error().full_description();
    {
        // The scope covers the evaluation alone and is left at the end of the block, before the
        // loop runs the timer itself.
        script::JsRuntime& scripts = runtime().script_engine->js_runtime();
        const script::JsRuntime::Scope scope(scripts);
        ASSERT_TRUE(scripts.evaluate_script("timer.js", "setTimeout(() => echo('late'), 50);"));
    }
    Watcher watcher(harness_, "+late");
    EXPECT_FALSE(run());
    EXPECT_TRUE(watcher.finish()) << "the timer's echo came only with the shutdown";
    EXPECT_EQ(watcher.lines().front(), "ready");
    // The registry is a local and would be destroyed before the fixture's runtime, so the engine
    // that was attached with it is dropped here.
    runtime().script_engine.reset();
}

TEST_F(SessionLoopTest, AStopRequestWakesAnIdleLoop) {
    runtime().stop = std::make_shared<SessionStop>();
    const std::shared_ptr<SessionStop> stop = runtime().stop;
    // The shutdown comes only when the stop did not end the run.
    Watcher watcher(harness_, "never", [stop] {
        // The pause gives the loop time to use up its work and fall asleep, so that the request
        // has to wake it rather than be found at the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop->request();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run());
    // The request comes after about 50 ms and the watcher gives up after 30 seconds. A limit of 20
    // seconds lies between them and tells a woken loop from one ended by the shutdown.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "the loop slept until the watcher gave up";
    watcher.finish();
}

// A session with a script engine whose scripts reach it through the registry, run until the window sees
// `seen`; the lines shown on the way.
class ScriptedLoopTest : public SessionLoopTest {
  protected:
    void SetUp() override {
        const auto attached = test::attach_registered_script_engine(runtime(), io_, registry_);
        ASSERT_TRUE(attached) << attached.error().full_description();
    }
    // The registry belongs to this derived class and is destroyed before the base class's runtime,
    // so the engine has to go here, while the registry still exists.
    void TearDown() override { runtime().script_engine.reset(); }

    void evaluate(const std::string& source) {
        script::JsRuntime& scripts = runtime().script_engine->js_runtime();
        const script::JsRuntime::Scope scope(scripts);
        ASSERT_TRUE(scripts.evaluate_script("test.js", source));
    }
    // The watcher sends the shutdown once it has seen the awaited entry, so this returns only when
    // the loop has ended. Whatever the scripts or the test queued must lead to that entry, or the
    // wait lasts until the watcher's deadline.
    Lines run_until(const std::string& seen) {
        Watcher watcher(harness_, seen);
        EXPECT_FALSE(run());
        EXPECT_TRUE(watcher.finish()) << "never saw " << seen;
        return watcher.lines();
    }

    SessionRegistry registry_;
};

// A script timer's sends are each a command of their own: far more of them than one command may expand into
// all go out, in order.
TEST_F(ScriptedLoopTest, ATimersManySendsAllGoOutInOrder) {
    evaluate("setTimeout(() => { for (let i = 0; i < 12000; i++) send(`t${i}`); }, 0);");
    const Lines lines = run_until("+t11999");
    Lines sent;
    for (const std::string& line : lines) {
        if (line.starts_with("+t")) sent.push_back(line);
    }
    ASSERT_EQ(sent.size(), 12000u);
    // ASSERT stops at the first wrong entry instead of reporting thousands of shifted ones.
    for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i], fmt::format("+t{}", i));
    EXPECT_EQ(count_containing(lines, "Error"), 0u);
}

// An expansion that would not end is cut as a whole, with one line, and the next typed command goes out.
TEST_F(ScriptedLoopTest, ARunawayExpansionEndsOnceAndTheSessionTakesTheNextCommand) {
    // The first alias doubles at each level, 2, 4, 8 sends and so on, and meets the depth limit.
    // The second sends 20,000 commands on one level. The third sends a quarter as many, but 5,000
    // * 1,000 = 5,000,000 characters, which tests the limit on text.
    const struct {
        std::string name;
        std::string alias;
        std::string typed;
        std::string error;
    } cases[] = {
        {"sends itself twice",
         "createAlias('cast', /^cast (.*)$/, (m) => { send('cast ' + m.$1); send('cast ' + m.$1); });",
         "cast x", "+Error: Maximum execution depth exceeded"},
        {"sends too many commands",
         "createAlias('flood', /^flood$/, () => { for (let i = 0; i < 20000; i++) send('f'); });", "flood",
         "+Error: Maximum command expansion exceeded"},
        {"sends too much text",
         "createAlias('flood', /^flood$/, () => { for (let i = 0; i < 5000; i++) send('f'.repeat(1000)); });",
         "flood", "+Error: Maximum command expansion exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the engine from SetUp. Later ones drop the engine, replace the
        // runtime and take the old entry out of the registry, because the new runtime has the same
        // session id and SetUp registers it again.
        if (c.name != cases[0].name) {
            TearDown();
            harness_ = test::make_runtime("Dune", "Paul");
            registry_.unregister(runtime().session_id);
            SetUp();
        }
        evaluate(c.alias);
        external(send(c.typed));
        // Queued before the run, right behind the runaway command. Its appearance shows that the
        // cut left nothing behind to block the next command.
        external(send("look"));
        const Lines lines = run_until("+look");
        EXPECT_EQ(count_containing(lines, "Error"), 1u);
        EXPECT_EQ(count_containing(lines, c.error), 1u);
        // Counts the commands that still went out. The limit of 10,000 is half of what the second
        // case tries to send, so an expansion that was not cut would exceed it.
        const auto sent = static_cast<std::size_t>(std::ranges::count_if(lines, [](const std::string& line) {
            return line.starts_with("+cast") || line.starts_with("+f");
        }));
        EXPECT_LT(sent, 10'000u);
    }
}

}  // namespace
}  // namespace quorle::core
