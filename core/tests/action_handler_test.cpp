/*
 * These tests run the session runtime's action handler one action at a time and compare what comes
 * out at three places: the returned result, the actions queued on the internal channel, and the
 * events that reached the window. Small helpers turn each of them into lists of short strings, so
 * an expectation reads as a script of steps. Reading is destructive: once queued actions or window
 * events have been described they are gone, and a queued action takes effect only if the test
 * hands it back to the handler. Received lines also wait in the runtime until the output is
 * flushed, so the order of handling, flushing and reading is part of each test. A second fixture
 * adds a real script engine to the same set-up.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/overloaded.hpp"
#include "core/src/session/connection/read_budget.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "core/tests/support/runtime_harness.hpp"
#include "core/tests/support/session_driver.hpp"

namespace quorle::core {
namespace {

using testing::ElementsAre;
using Lines = std::vector<std::string>;

SharedStyledLine server_line(std::string text) {
    // Taken before the move: the braces below are evaluated left to right, so a size read inside
    // them would come from the moved-from string.
    const auto size = text.size();
    return std::make_shared<const StyledLine>(
        StyledLine{std::move(text), {VtSpan{Style::default_style(), 0, size}}, std::nullopt});
}

SharedTexts texts(std::vector<std::string> list) {
    return std::make_shared<const std::vector<std::string>>(std::move(list));
}

// A short text per action on a session channel, as the session loop would take it.
std::string describe(const RuntimeAction& action) {
    // The generic lambda at the end takes every alternative not named before it, so an unexpected
    // action shows up as "other" in a comparison instead of being lost.
    return std::visit(
        base::Overloaded{
            [](const RuntimeAction::OutgoingLine& a) {
                // The captured flag is shared through a pointer, so the star tells its value at
                // the time of describing, which may differ from the value when the line was
                // queued.
                return std::string(*a.captured ? "out*:" : "out:") + *a.line +
                       (a.local_echo ? "" : " (no echo)");
            },
            [](const RuntimeAction::ProcessCommand& a) {
                return "cmd:" + *a.text + (a.local_echo ? "" : " (no echo)");
            },
            [](const RuntimeAction::LineProcessed& a) { return std::string("line:").append(a.line->text()); },
            [](const RuntimeAction::PartialLineProcessed& a) {
                return std::string("partial:").append(a.line->text());
            },
            [](const auto&) { return std::string("other"); },
        },
        action.value);
}

// GoogleTest builds a new fixture for every test, so no runtime state passes from one test to the
// next. Within a test, loops over cases share the runtime unless they assign a new harness_.
class ActionHandlerTest : public testing::Test {
  protected:
    // Runs the handler to its end before returning, so a check on the next line already sees its
    // effects. Actions it put on the internal channel are still waiting there.
    base::Result<ActionResult> handle(RuntimeAction action) {
        return test::run_to_end(io_, runtime().handle_action(std::move(action)));
    }
    // What reached the window so far.
    Lines shown() { return test::describe(test::drain(harness_.events)); }
    // What the handler queued on the internal channel so far.
    Lines queued() {
        // Empties the channel without handling anything: a described action is dropped. A test
        // that needs its effect must build that action again and pass it to handle().
        Lines out;
        while (auto action = runtime().internal_rx.try_receive()) out.push_back(describe(*action));
        return out;
    }
    // Looked up through harness_ on each call, so the helpers follow along when a test replaces
    // the harness; a reference kept from before would still name the same member, now with new
    // contents.
    Runtime& runtime() { return harness_.runtime; }
    // An error or another kind of result becomes a single descriptive string, so a wrong outcome
    // fails the comparison with a readable message instead of a bad access.
    static Lines follow_ups(const base::Result<ActionResult>& result) {
        Lines out;
        if (!result) return {"error: " + result.error().message()};
        const auto* actions = std::get_if<ActionResult::Actions>(&result->value);
        if (actions == nullptr) return {"not actions"};
        for (const auto& action : actions->actions) out.push_back(describe(action));
        return out;
    }
    // Succeeds only for a result that carries text to echo; a real error gets the "error: " prefix
    // and so can't be mistaken for a failure reported as echo text.
    static std::string echo_text(const base::Result<ActionResult>& result) {
        if (!result) return "error: " + result.error().message();
        const auto* echo = std::get_if<ActionResult::EchoText>(&result->value);
        return echo != nullptr ? echo->text : "not an echo";
    }

    // Declared before harness_ and therefore destroyed after it, so the context outlives the
    // runtime whose work ran on it.
    asio::io_context io_;
    test::RuntimeHarness harness_ = test::make_runtime("Dune", "Paul");
};

// Both ";" and a line feed separate, and n separators give n + 1 commands: "look;" gives "look"
// and an empty one, and empty input still gives one empty command. Spaces around a piece are kept.
TEST_F(ActionHandlerTest, SplitsTypedLinesIntoCommandsKeepingEmptyPieces) {
    const struct {
        std::string typed;
        Lines commands;
    } cases[] = {
        {"north;south", {"cmd:north", "cmd:south"}},
        {"north;;south", {"cmd:north", "cmd:", "cmd:south"}},
        {"look;", {"cmd:look", "cmd:"}},
        {"", {"cmd:"}},
        {"say hi\nsmile", {"cmd:say hi", "cmd:smile"}},
        {" a ; b ", {"cmd: a ", "cmd: b "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(follow_ups(handle(RuntimeAction::SendCommand{make_shared_text(c.typed)})), c.commands)
            << c.typed;
    }
    // The echo flag of the typed line is carried over to each piece, not just to the first.
    EXPECT_EQ(follow_ups(handle(RuntimeAction::SendCommand{make_shared_text("a;b"), false})),
              (Lines{"cmd:a (no echo)", "cmd:b (no echo)"}));
}

// The leading "=" is removed and the ";" no longer separates. The command is processed within this
// handling, so the result is Continue with no follow-ups and the line is already on the internal
// channel.
TEST_F(ActionHandlerTest, LeadingEqualsSignSendsTheRestAsOneCommandThroughTheAliases) {
    const auto result = handle(RuntimeAction::SendCommand{make_shared_text("=say a;b")});
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::holds_alternative<ActionResult::Continue>(result->value));
    EXPECT_THAT(queued(), ElementsAre("out:say a;b"));
}

TEST_F(ActionHandlerTest, SendRawSendsEveryLinePieceWithLocalEcho) {
    ASSERT_TRUE(handle(RuntimeAction::SendRaw{make_shared_text("a\nb\n")}));
    // In these steps "+" is text added to the window and "/" the end of a line. Two line feeds
    // make three pieces, and the empty last one is shown as a line too.
    EXPECT_THAT(shown(), ElementsAre("+a", "/", "+b", "/", "+", "/"));
    EXPECT_EQ(*runtime().line_number, 3u);
}

TEST_F(ActionHandlerTest, OutgoingLinesAreShownUnlessCapturedOrSentWithoutEcho) {
    const struct {
        bool captured;
        bool local_echo;
        Lines shown;
    } cases[] = {
        {false, true, {"+kill rat", "/"}},
        {true, true, {}},
        {false, false, {}},
    };
    // Each case reads shown() after its action, which drains the events, so the cases can share
    // one runtime without seeing each other's output.
    for (const auto& c : cases) {
        ASSERT_TRUE(handle(RuntimeAction::OutgoingLine{std::make_shared<bool>(c.captured),
                                                       make_shared_text("kill rat"), c.local_echo}));
        EXPECT_EQ(shown(), c.shown) << c.captured << c.local_echo;
    }
}

TEST_F(ActionHandlerTest, ProcessedLinesArePendingUntilFlushedAndGaggedOnesLeaveNoTrace) {
    ASSERT_TRUE(handle(RuntimeAction::PartialLineProcessed{server_line("HP 10> ")}));
    EXPECT_EQ(*runtime().line_number, 0u);
    // A queued operation applies to the next completed line and is used up there. The gag removes
    // "spam" and leaves the number at 0, but the prompt received before it stays and is joined by
    // the following line.
    runtime().pending_line_operations->push_back(LineOperation::Gag{});
    ASSERT_TRUE(handle(RuntimeAction::LineProcessed{server_line("spam")}));
    EXPECT_EQ(*runtime().line_number, 0u);
    ASSERT_TRUE(handle(RuntimeAction::LineProcessed{server_line("You see a rat.")}));
    EXPECT_EQ(*runtime().line_number, 1u);
    // Nothing has reached the window yet, although the line number has already moved on: numbers
    // are given when a line is processed, not when it is shown.
    EXPECT_THAT(shown(), ElementsAre());

    ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
    EXPECT_THAT(shown(), ElementsAre("+HP 10> ", "+You see a rat.", "/"));
    EXPECT_TRUE(runtime().pending_line_operations->empty());
}

// A server line that arrives in two reads reaches the triggers whole, and what they do applies to the whole
// terminal line, prompt part included; the session log has the received text once. Output started in
// between (a local echo) ends the first part, and the rest is processed alone; output of the triggers
// themselves comes before the whole line, as before any other line.
TEST_F(ActionHandlerTest, ALineThatEndsAShownPartialLineIsProcessedWhole) {
    const test::TempHome home;
    // For each case, `queued` is what the second read puts on the internal channel, `shown` the
    // steps the window gets after that, and `terminal` the lines a buffer holds once it has
    // applied them. `log` and `line_number` are the state at the end.
    const struct {
        std::string name;
        std::optional<LineOperation> operation;
        bool echo_between;
        bool trigger_output;
        Lines queued;
        Lines shown;
        Lines terminal;
        std::string log;
        std::size_t line_number;
    } cases[] = {
        {"joined",
         std::nullopt,
         false,
         false,
         {"out:kill rat", "line:HP 10> You see a rat."},
         {"=HP 10> You see a rat.", "/"},
         {"before", "HP 10> You see a rat."},
         "before\nHP 10> You see a rat.\n",
         2},
        {"gagged whole",
         LineOperation::Gag{},
         false,
         false,
         {"out:kill rat", "line:HP 10> You see a rat."},
         {"-last"},
         {"before"},
         "before\nHP 10> \n",
         1},
        {"edited across the join",
         LineOperation::Replace{make_shared_text("A"), 4, 16},
         false,
         false,
         {"out:kill rat", "line:HP 10> You see a rat."},
         {"=HP 1A rat.", "/"},
         {"before", "HP 1A rat."},
         "before\nHP 10> You see a rat.\n",
         2},
        {"trigger output",
         std::nullopt,
         false,
         true,
         {"out:kill rat", "line:HP 10> You see a rat."},
         {"-last", "+kill rat", "/", "=HP 10> You see a rat.", "/"},
         {"before", "kill rat", "HP 10> You see a rat."},
         "before\nHP 10> \nkill rat\nYou see a rat.\n",
         3},
        {"gagged after trigger output",
         LineOperation::Gag{},
         false,
         true,
         {"out:kill rat", "line:HP 10> You see a rat."},
         {"-last", "+kill rat", "/"},
         {"before", "kill rat"},
         "before\nHP 10> \nkill rat\n",
         2},
        {"echo between",
         std::nullopt,
         true,
         false,
         {"line:You see a rat."},
         {"+You see a rat.", "/"},
         {"before", "HP 10> look", "You see a rat."},
         "before\nHP 10> look\nYou see a rat.\n",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness_ = test::make_runtime("Dune", "Paul");
        test::TempHome::make_logs_folder("Dune");
        ASSERT_TRUE(runtime().open_session_log());
        // The pattern is anchored across the prompt and the rest, so it can fire only if the two
        // reads are matched as one line. In the "echo between" case it must not fire, and no
        // "out:kill rat" is queued.
        ASSERT_TRUE(runtime().trigger_manager.add_trigger(
            {.action = TriggerAction::Commands{make_shared_text("kill rat")},
             .name = make_shared_text("rat"),
             .patterns = texts({"^HP 10> You see a rat\\.$"})}));
        TerminalBuffer terminal;
        // Draining removes the events, so applying them to the terminal and describing them has to
        // happen in the same pass.
        const auto show = [&] {
            Lines steps;
            for (const auto& event : test::drain(harness_.events)) {
                for (const BufferUpdate& update : test::updates_of(event)) terminal.apply(update);
                for (auto& step : test::describe(std::vector{event})) steps.push_back(std::move(step));
            }
            return steps;
        };
        // Takes out all waiting actions before the first is handled, so the caller can choose
        // which to handle and in what order.
        const auto internal = [&] {
            std::vector<RuntimeAction> actions;
            while (auto action = runtime().internal_rx.try_receive()) actions.push_back(std::move(*action));
            return actions;
        };

        ASSERT_TRUE(handle(RuntimeAction::Echo{make_shared_text("before")}));
        ASSERT_TRUE(handle(RuntimeAction::IncomingPartialLine{server_line("HP 10> ")}));
        for (auto& action : internal()) ASSERT_TRUE(handle(std::move(action)));
        // Puts the prompt on the window as an open line. That is why the completed line arrives
        // later as "=", a replacement of the whole last line, and not as more text to add.
        ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
        if (c.echo_between) {
            ASSERT_TRUE(handle(RuntimeAction::SendRaw{make_shared_text("look")}));
        }
        (void)show();

        ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("You see a rat.")}));
        // The trigger's output comes first and the end of the line last, so front() and back()
        // below pick these two. In the case with an echo between, the only action is the line's
        // end.
        auto actions = internal();
        Lines described;
        for (const auto& action : actions) described.push_back(describe(action));
        EXPECT_EQ(described, c.queued);
        if (c.trigger_output) {
            ASSERT_TRUE(handle(std::move(actions.front())));
        }
        // Queued just before the line's end, the operation uses offsets into the joined text.
        // Replacing bytes 4 to 16 of "HP 10> You see a rat." with "A" keeps "HP 1" and " rat.",
        // which gives "HP 1A rat.".
        if (c.operation) runtime().pending_line_operations->push_back(*c.operation);
        ASSERT_TRUE(handle(std::move(actions.back())));
        ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
        EXPECT_EQ(show(), c.shown);
        Lines held;
        // The iteration runs from newest to oldest, so each line is inserted at the front to
        // compare in reading order.
        for (const auto numbered : terminal.iter_from())
            held.insert(held.begin(), std::string(numbered.entry.line->text()));
        EXPECT_EQ(held, c.terminal);
        // Removing the last line gives its number back, so a gagged line leaves no gap and the
        // count equals the lines held.
        EXPECT_EQ(terminal.line_count(), c.terminal.size());
        // The runtime's counter has to agree with the terminal's in every case, because line
        // operations address a shown line by its number.
        EXPECT_EQ(*runtime().line_number, c.line_number);
        EXPECT_EQ(test::read_file(runtime().session_log->path()), c.log);
    }
}

// A read's bytes stay counted against the budget while its lines wait for the session and then for the
// window, and are released when the window drops the update that carried them, on whatever thread.
TEST_F(ActionHandlerTest, ReceivedTextStaysHeldUntilTheWindowDropsItsUpdate) {
    ReadBudget budget;
    {
        // One byte above the limit, so over() stays true for as long as a single copy of this hold
        // exists anywhere. The block ends the test's own copy, which leaves only those travelling
        // with the lines.
        ReadBudget::Hold read = budget.hold(ReadBudget::kMaxHeldBytes + 1);
        ASSERT_TRUE(handle(RuntimeAction::IncomingPartialLine{server_line("HP 10> "), read}));
        ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("You see a rat."), read}));
    }
    while (auto action = runtime().internal_rx.try_receive()) ASSERT_TRUE(handle(std::move(*action)));
    // The internal actions are handled and gone by now, so it is the pending output that keeps the
    // hold; after the flush it is the event waiting for the window.
    EXPECT_TRUE(budget.over());
    ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
    EXPECT_TRUE(budget.over());
    auto events = test::drain(harness_.events);
    ASSERT_EQ(events.size(), 1u);
    // Two lines came from the same read, yet the update carries one hold for it.
    EXPECT_EQ(std::get<SessionEvent::UpdateBuffer>(events[0].event.value).held.size(), 1u);
    // The events move into the thread and are cleared there, so the release happens off the
    // session's thread. Joining first makes the count below safe to read and certain to include
    // that release.
    std::thread([taken = std::move(events)]() mutable { taken.clear(); }).join();
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_TRUE(test::run_to_end(io_, budget.drained()));
}

// An echo, "Connection lost" among them, never continues a prompt that was flushed already.
TEST_F(ActionHandlerTest, AnEchoAfterAFlushedPromptIsALineOfItsOwn) {
    ASSERT_TRUE(handle(RuntimeAction::Echo{make_shared_text("Connected.")}));
    ASSERT_TRUE(handle(RuntimeAction::PartialLineProcessed{server_line("red prompt> ")}));
    ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
    ASSERT_TRUE(handle(RuntimeAction::Echo{make_shared_text("Connection lost")}));
    // The "/" after the prompt comes from the echo, which ends the open line before it adds its
    // own text. The three lines are numbered 1 to 3, prompt included.
    EXPECT_THAT(shown(), ElementsAre("+Connected.", "/", "+red prompt> ", "/", "+Connection lost", "/"));
    EXPECT_EQ(*runtime().line_number, 3u);
}

// A trigger pass that fails still finishes its line: shown, logged, with the operations queued for it, and
// the next line is untouched by them.
TEST_F(ActionHandlerTest, LineWhoseTriggerPassFailsIsStillShownAndLoggedWithItsOperations) {
    const test::TempHome home;
    test::TempHome::make_logs_folder("Dune");
    ASSERT_TRUE(runtime().open_session_log());

    const struct {
        std::string name;
        void (*setup)(Runtime&);
        std::string error;
    } cases[] = {
        {"closed channel",
         [](Runtime& rt) {
             // The receiving end goes out of scope with this lambda, so the trigger manager is
             // left with a sender whose channel is closed and its first send fails.
             auto [tx, rx] = base::make_channel<RuntimeAction>();
             rt.trigger_manager = TriggerManager(tx);
         },
         "Could not send incoming line to runtime"},
        {"depth limit",
         [](Runtime& rt) {
             // The alias expands to its own pattern, so the command the trigger runs matches it
             // again and again until the depth limit stops the pass.
             ASSERT_TRUE(rt.trigger_manager.add_alias(make_shared_text("loop"), texts({"^loop$"}),
                                                      make_shared_text("loop")));
             ASSERT_TRUE(
                 rt.trigger_manager.add_trigger({.action = TriggerAction::Commands{make_shared_text("loop")},
                                                 .name = make_shared_text("rat"),
                                                 .patterns = texts({"rat"})}));
         },
         "Script processor bailing, depth limit reached. Do you have an alias that triggers itself?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = test::make_runtime("Dune", "Paul");
        // Moved out before the old runtime is replaced, so both cases write to the same log; that
        // is why the expected text at the end holds the two lines twice.
        fresh.runtime.session_log = std::move(runtime().session_log);
        harness_ = std::move(fresh);
        c.setup(runtime());
        // Bytes 6 to 9 of "A big rat." are "rat", so the finished line reads "A big mouse." even
        // though its trigger pass fails.
        runtime().pending_line_operations->push_back(LineOperation::Replace{make_shared_text("mouse"), 6, 9});

        // The failure comes back as text to echo, not as an error result, so handling can go on
        // with the next line.
        EXPECT_EQ(echo_text(handle(RuntimeAction::IncomingLine{server_line("A big rat.")})),
                  "Error processing line " + c.error);
        // The operations are used up by the failed line; left in the queue, they would edit "Next
        // line." instead.
        EXPECT_TRUE(runtime().pending_line_operations->empty());
        ASSERT_TRUE(handle(RuntimeAction::LineProcessed{server_line("Next line.")}));
        ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
        EXPECT_THAT(shown(), ElementsAre("+A big mouse.", "/", "+Next line.", "/"));
        EXPECT_EQ(*runtime().line_number, 2u);
    }
    EXPECT_EQ(test::read_file(runtime().session_log->path()),
              "A big mouse.\nNext line.\nA big mouse.\nNext line.\n");
}

// Taken from the external channel, a line no trigger fires on is ended in its own handling, with the line
// operations queued for it; a line a trigger fires on still queues its actions and then its end, and lines
// handed over from elsewhere queue their end as well.
TEST_F(ActionHandlerTest, AnUnmatchedLineFromTheExternalChannelEndsInItsOwnHandling) {
    ASSERT_TRUE(runtime().trigger_manager.add_trigger(
        {.action = TriggerAction::Commands{make_shared_text("kill rat")},
         .name = make_shared_text("rat"),
         .patterns = texts({"rat"})}));
    // Set by hand here to act as if the next action had been taken from the external channel.
    runtime().from_external = true;
    runtime().pending_line_operations->push_back(LineOperation::Replace{make_shared_text("mouse"), 6, 9});
    ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("A big cat.")}));
    // No separate end-of-line action was handled, so an empty operation list shows that the line
    // was finished, edit included, within the call above.
    EXPECT_TRUE(runtime().pending_line_operations->empty());
    EXPECT_EQ(queued(), Lines{});

    runtime().from_external = false;
    ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("A big dog.")}));
    EXPECT_EQ(queued(), Lines{"line:A big dog."});
    // queued() has removed the line's end from the channel, so the test handles it itself;
    // otherwise "A big dog." would never be shown.
    ASSERT_TRUE(handle(RuntimeAction::LineProcessed{server_line("A big dog.")}));
    runtime().from_external = true;
    ASSERT_TRUE(handle(RuntimeAction::IncomingPartialLine{server_line("HP 10> ")}));
    EXPECT_EQ(queued(), Lines{});
    ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("A big rat.")}));
    // The unflushed prompt is matched together with the line as well, and the trigger's output is
    // queued ahead of the line's end.
    EXPECT_EQ(queued(), (Lines{"out:kill rat", "line:HP 10> A big rat."}));
    ASSERT_TRUE(handle(RuntimeAction::FlushOutput{}));
    // The prompt stands last without an end because the LineProcessed for "HP 10> A big rat." was
    // taken off the channel by queued() and never handled.
    EXPECT_THAT(shown(), ElementsAre("+A big mouse.", "/", "+A big dog.", "/", "+HP 10> "));
}

// Registering the same name and definition twice gives two ids, 0 and 1, and both stay usable. An
// id that was never given out is an error that names it.
TEST_F(ActionHandlerTest, HotkeysAreNumberedFromZeroAndRunTheirCommands) {
    auto hotkey = std::make_shared<const HotkeyDefinition>(
        HotkeyDefinition{.key = "F1", .modifiers = {}, .script = "north;look"});
    ASSERT_TRUE(handle(RuntimeAction::RegisterHotkey{hotkey, make_shared_text("walk")}));
    ASSERT_TRUE(handle(RuntimeAction::RegisterHotkey{hotkey, make_shared_text("walk")}));
    const auto events = test::drain(harness_.events);
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& registered = std::get<SessionEvent::RegisterHotkey>(events[i].event.value);
        EXPECT_EQ(registered.id, i);
        EXPECT_EQ(registered.hotkey, hotkey);
    }
    // These are follow-ups for the caller to handle, as with a typed line; nothing has been put on
    // the internal channel for them.
    EXPECT_EQ(follow_ups(handle(RuntimeAction::HotkeyTriggered{1})), (Lines{"cmd:north", "cmd:look"}));
    // No "=" test for a hotkey: its text is always split.
    const auto result = handle(RuntimeAction::HotkeyTriggered{7});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Hotkey 7 not found");
}

TEST_F(ActionHandlerTest, ReportsForTheWindowAreForwardedAsTheirOwnEvents) {
    const struct {
        RuntimeAction action;
        std::string event;
    } cases[] = {
        {RuntimeAction::Connected{}, "connected"},
        {RuntimeAction::Disconnected{}, "disconnected"},
        {RuntimeAction::PerformLineOperation{42, LineOperation::Gag{}}, "line-op 42"},
        {RuntimeAction::SetCurrentLocation{map::AreaId(), map::RoomNumber{3}}, "location"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(handle(c.action));
        EXPECT_THAT(shown(), ElementsAre(c.event));
    }
}

TEST_F(ActionHandlerTest, AliasesKeepTheEnabledFlagOfTheirFile) {
    for (const bool enabled : {true, false}) {
        // Without a new runtime the alias from the first pass would still be there in the second
        // and could fire for the same command.
        harness_ = test::make_runtime("Dune", "Paul");
        auto alias = std::make_shared<const AliasDefinition>(AliasDefinition{
            .pattern = "^k$", .script = "kill rat", .package = std::nullopt, .enabled = enabled});
        ASSERT_TRUE(handle(RuntimeAction::AddAlias{make_shared_text("k"), alias}));
        ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text("k")}));
        // When the alias fires, the command itself is still queued, behind the alias's output and
        // with its captured flag set. A disabled alias leaves just the command, uncaptured.
        EXPECT_EQ(queued(), enabled ? (Lines{"out:kill rat", "out*:k"}) : (Lines{"out:k"})) << enabled;
    }
}

TEST_F(ActionHandlerTest, DeliveriesFailOnceTheWindowStreamIsGone) {
    { auto gone = std::move(harness_.events); }
    // Covers both ways to the window, terminal output and a plain report. The loop variable is a
    // copy because the elements of an initializer list are const and can't be moved from.
    for (RuntimeAction action : {RuntimeAction(RuntimeAction::Echo{make_shared_text("hi")}),
                                 RuntimeAction(RuntimeAction::Connected{})}) {
        const auto result = handle(std::move(action));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "The channel is closed");
    }
}

TEST_F(ActionHandlerTest, ScriptActionsFailWithoutAScriptEngine) {
    const auto result =
        handle(RuntimeAction::RunJavascriptScript{std::make_shared<const Matches>(), 0, {}, 0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The session has no script engine");
}

TEST_F(ActionHandlerTest, LoginTextStaysUnechoedThroughTheAliasesItMatches) {
    ASSERT_TRUE(runtime().trigger_manager.add_alias(make_shared_text("user"), texts({"^alice$"}),
                                                    make_shared_text("connect alice")));
    ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text("alice"), false}));
    // Both the alias's output and the captured original inherit the missing echo; losing the flag
    // on either would put login text on the screen.
    EXPECT_THAT(queued(), ElementsAre("out:connect alice (no echo)", "out*:alice (no echo)"));
}

TEST_F(ActionHandlerTest, ACommandThatLoopsThroughItsAliasEchoesTheErrorAndSendsNothing) {
    ASSERT_TRUE(runtime().trigger_manager.add_alias(make_shared_text("loop"), texts({"^loop$"}),
                                                    make_shared_text("loop")));
    EXPECT_EQ(
        echo_text(handle(RuntimeAction::ProcessCommand{make_shared_text("loop")})),
        "Error processing command Script processor bailing, depth limit reached. Do you have an alias that "
        "triggers itself?");
    EXPECT_TRUE(queued().empty());
}

TEST_F(ActionHandlerTest, ACommandOverTheInputBudgetSaysItIsTooLongAndSendsNothing) {
    // The limit itself is allowed: limit + 1 bytes are refused with nothing queued, while exactly
    // limit bytes go through as one line.
    const std::size_t limit = TriggerManager::kMaxBytesPerInput;
    EXPECT_EQ(echo_text(handle(RuntimeAction::ProcessCommand{make_shared_text(std::string(limit + 1, 'x'))})),
              fmt::format("Command too long: {} bytes, at most {}", limit + 1, limit));
    EXPECT_TRUE(queued().empty());
    ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text(std::string(limit, 'x'))}));
    EXPECT_EQ(queued().size(), 1u);
}

// The same handler with a real script engine on the session's own channels.
class ScriptActionTest : public ActionHandlerTest {
  protected:
    void SetUp() override {
        const auto attached = test::attach_registered_script_engine(runtime(), io_, registry_);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // engine.
        ASSERT_TRUE(attached) << attached.error().full_description();
    }
    // The members of this class are destroyed before those of the base, so registry_ goes before
    // harness_. Resetting the engine here ends the runtime's hold on it while the registry and io_
    // still exist.
    void TearDown() override { runtime().script_engine.reset(); }

    // Handles every action waiting on the session's internal channel, with the follow-ups they give.
    void drain_internal() {
        std::deque<RuntimeAction> work;
        for (;;) {
            // The channel is read only when no follow-ups are left, so everything an action leads
            // to directly is handled before the next waiting one.
            if (work.empty()) {
                auto action = runtime().internal_rx.try_receive();
                if (!action) return;
                work.push_back(std::move(*action));
            }
            auto result = handle(std::move(work.front()));
            work.pop_front();
            if (!result) {
                ADD_FAILURE() << result.error().message();
                // Stops at the first error; the actions still waiting stay unhandled, and the
                // failure is recorded against the running test.
                return;
            }
            if (auto* more = std::get_if<ActionResult::Actions>(&result->value)) {
                for (auto& next : more->actions) work.push_back(std::move(next));
            }
        }
    }

    const test::TempHome home_;
    SessionRegistry registry_;
};

// The throwing script compiles, so it registers without trouble as hotkey 0 and fails only when
// triggered. Each kind of failure is returned as echo text with its own prefix, while the handler
// itself succeeds.
TEST_F(ScriptActionTest, ScriptFailuresBecomeTerminalTextsWithTheirPrefixes) {
    auto throwing = std::make_shared<const HotkeyDefinition>(HotkeyDefinition{
        .key = "F2", .modifiers = {}, .script = "throw new Error('boom')", .language = ScriptLanguage::JS});
    ASSERT_TRUE(handle(RuntimeAction::RegisterHotkey{throwing, make_shared_text("boom")}));
    const auto none = std::make_shared<const Matches>();
    const struct {
        RuntimeAction action;
        std::string echo;
    } cases[] = {
        {RuntimeAction::RunJavascriptScript{none, 5, {}, 0}, "JavaScript Error: Script 5 not found"},
        {RuntimeAction::CallJavascriptFunction{none, 2, {}, 0},
         "Error in Javascript Function: Function 2 not found"},
        {RuntimeAction::HotkeyTriggered{0}, "Error: boom"},
    };
    for (const auto& c : cases) EXPECT_EQ(echo_text(handle(c.action)), c.echo);
}

TEST_F(ScriptActionTest, HotkeyWhoseScriptDoesNotCompileIsRegisteredWithAWarningAndDoesNothing) {
    auto broken = std::make_shared<const HotkeyDefinition>(HotkeyDefinition{
        .key = "F3", .modifiers = {}, .script = "let let = ;", .language = ScriptLanguage::JS});
    ASSERT_TRUE(handle(RuntimeAction::RegisterHotkey{broken, make_shared_text("broken")}));
    const Lines lines = shown();
    ASSERT_EQ(lines.size(), 3u);
    // A search that may match only at position 0 is a test for the prefix. The rest of the message
    // comes from the script engine and is left unchecked.
    EXPECT_EQ(lines[0].rfind("+Error adding script: Failed to compile script: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[2], "hotkey 0");
    // The id was given out despite the warning, so triggering it is not a "not found" error; there
    // is just nothing to run.
    const auto triggered = handle(RuntimeAction::HotkeyTriggered{0});
    ASSERT_TRUE(triggered);
    EXPECT_TRUE(std::holds_alternative<ActionResult::Continue>(triggered->value));
}

// An alias script leaves the capture flag on: the command that fired it is not sent, while the script's
// string result is.
TEST_F(ScriptActionTest, AliasScriptSwallowsItsCommandAndSendsItsResult) {
    auto definition = std::make_shared<const AliasDefinition>(AliasDefinition{
        .pattern = "^hit (\\w+)$", .script = "'kill ' + matches['$1']", .language = ScriptLanguage::JS});
    ASSERT_TRUE(handle(RuntimeAction::AddAlias{make_shared_text("hit"), definition}));
    ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text("hit rat")}));

    // Follow-ups in the results are not handled here. The script's text needs none: for "hit rat"
    // it is "kill rat", and it arrives through the channel.
    while (auto action = runtime().internal_rx.try_receive()) {
        auto result = handle(std::move(*action));
        ASSERT_TRUE(result);
    }
    EXPECT_THAT(shown(), ElementsAre("+kill rat", "/"));
}

// Server text that a trigger's script hands on as its result stays inside its one command: the aliases it
// meets split before they substitute.
TEST_F(ScriptActionTest, ServerTextThroughATriggerScriptCannotAddCommands) {
    // Split first, the alias gives "say $1" and "nod"; then $1 becomes "x;quit" inside the first.
    // Substituting before splitting would turn "quit" into a command of its own.
    auto relay = std::make_shared<const AliasDefinition>(AliasDefinition{
        .pattern = "^relay (.*)$", .script = "say $1;nod", .language = ScriptLanguage::Plaintext});
    ASSERT_TRUE(handle(RuntimeAction::AddAlias{make_shared_text("relay"), relay}));
    auto trigger = std::make_shared<const TriggerDefinition>(
        TriggerDefinition{.patterns = std::vector<std::string>{"^Eve shouts: (.*)$"},
                          .script = "'relay ' + matches['$1']",
                          .language = ScriptLanguage::JS});
    ASSERT_TRUE(handle(RuntimeAction::AddTrigger{make_shared_text("shout"), trigger}));
    ASSERT_TRUE(handle(RuntimeAction::IncomingLine{server_line("Eve shouts: x;quit")}));
    drain_internal();
    // The script's own result, "relay x;quit", is missing because the alias captured it; just the
    // two commands made from it are shown.
    EXPECT_THAT(shown(), ElementsAre("+Eve shouts: x;quit", "/", "+say x;quit", "/", "+nod", "/"));
}

// A login line that fires an alias script: neither its result nor what it sends while it runs is echoed.
TEST_F(ScriptActionTest, WhatALoginLinesScriptSendsStaysUnechoed) {
    // Covers three ways for text to leave a script: send, sendRaw and the script's result. Each
    // has to take over the missing echo of the command that started it.
    auto login = std::make_shared<const AliasDefinition>(
        AliasDefinition{.pattern = "^alice$",
                        .script = "send('secret'); sendRaw('raw secret'); 'connect alice'",
                        .language = ScriptLanguage::JS});
    ASSERT_TRUE(handle(RuntimeAction::AddAlias{make_shared_text("login"), login}));
    ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text("alice"), false}));
    drain_internal();
    for (const std::string& line : shown()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("connect"), std::string::npos) << line;
    }
    // A command typed afterwards is echoed again: the login's echo does not stick.
    ASSERT_TRUE(handle(RuntimeAction::ProcessCommand{make_shared_text("look")}));
    // Handled to the end before reading, so the echo of "look" has reached the window when the
    // steps are checked.
    drain_internal();
    EXPECT_THAT(shown(), testing::Contains("+look"));
}

}  // namespace
}  // namespace quorle::core
