/*
 * Runs scripts and callbacks through a real ScriptEngine and checks what comes back and what
 * reaches the session's action channel. Most tests add a source, run it by index with a set of
 * matches, and then read the lines or actions it produced. A string result goes through the
 * trigger manager's aliases before it becomes an outgoing line, so triggers_ takes part in each
 * run. Later tests cover the engine's own life: the state shared with the ops, moving and dropping
 * it, and what survives when a second engine replaces the first.
 */
#include "core/src/session/runtime/script_engine/script_engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "core/src/session/runtime/script_engine/elapsed_text.hpp"
#include "core/src/session/runtime/script_engine/ops/quorle_op_state.hpp"
#include "core/tests/support/script_engine_fixture.hpp"

namespace quorle::core {
namespace {

using base::log::Level;
using base::log::LogCapture;
using test::ScriptEngineTest;

// Wraps the patterns in the shared, read-only vector that add_script_alias is given.
SharedTexts texts(std::vector<std::string> list) {
    return std::make_shared<const std::vector<std::string>>(std::move(list));
}

// Looks like an alias hit on "kill orc": key 0 holds the whole text, and the numbered and the
// named group hold the same capture.
const Matches kOrcMatch = {{"0", "kill orc"}, {"1", "orc"}, {"target", "orc"}};

// Everything but an Exception counts as "completed", so a script's result has to be checked
// through the lines it sent.
std::string outcome_text(const ScriptOutcome& outcome) {
    if (const auto* exception = std::get_if<ScriptOutcome::Exception>(&outcome.value)) {
        return "exception: " + exception->text;
    }
    return "completed";
}

// The indexes of the function aliases that scripts registered, in order.
std::vector<std::size_t> registered_functions(const std::vector<RuntimeAction>& actions) {
    std::vector<std::size_t> indexes;
    for (const RuntimeAction& action : actions) {
        // Other kinds of action are skipped, so the list may also contain outgoing lines.
        if (const auto* alias = std::get_if<RuntimeAction::AddJavascriptFunctionAlias>(&action.value)) {
            indexes.push_back(alias->function_index);
        }
    }
    return indexes;
}

// Starts an engine before each test. Tests that must prepare the home folder first, or start
// engines themselves, use ScriptEngineTest directly.
class ScriptEngineRuns : public ScriptEngineTest {
  protected:
    void SetUp() override { ASSERT_TRUE(start_engine()); }

    // A compile failure marks the test as failed but doesn't stop it; the caller then goes on with
    // index 0. The error is read only when the check fails, since a success holds none.
    std::size_t add(std::string_view source) {
        auto index = engine().add_script(source);
        EXPECT_TRUE(index) << index.error().message();
        return index.value_or(0);
    }

    // Runs `source` as a newly added script and reports its outcome or failure.
    std::string run(std::string_view source, const Matches& matches = kOrcMatch, std::uint32_t depth = 0) {
        // "failed: " means that the engine gave no outcome at all, while a script that threw gives
        // an outcome starting with "exception: ". Each call adds another script, so tests that
        // need the same index twice call run_script themselves.
        auto outcome = engine().run_script(triggers_, add(source), matches, depth);
        return outcome ? outcome_text(*outcome) : "failed: " + outcome.error().message();
    }
};

TEST_F(ScriptEngineRuns, OnlyAStringCompletionValueGoesBackThroughTheAliases) {
    struct Case {
        const char* source;
        std::vector<std::string> sent;
    };
    // Only a primitive string is sent: the boxed String is an object, and the untaken if completes
    // with undefined. An empty string still counts and sends an empty line.
    const Case cases[] = {
        {"42", {}},
        {"({ kill: matches[1] })", {}},
        {"undefined", {}},
        {"if (false) 'never'", {}},
        {"'kill ' + matches[1]", {"kill orc"}},
        {"''", {""}},
        {"new String('boxed')", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.source), "completed") << c.source;
        // The exact comparison relies on outgoing_lines giving only what was sent since the last
        // read.
        EXPECT_EQ(outgoing_lines(), c.sent) << c.source;
    }
}

TEST_F(ScriptEngineRuns, AScriptEndingInAnAssignmentSendsNothing) {
    struct Case {
        const char* source;
        std::vector<std::string> sent;
    };
    // In JavaScript an assignment completes with the assigned value, so the first source would
    // otherwise send "orc". What counts is the last statement: "x = 'a'; x" ends in a plain
    // expression and sends, and an equals sign inside a trailing comment changes nothing.
    const Case cases[] = {
        {"globalThis.lastSay = matches[1];", {}},
        {"target = matches[1];", {}},
        {"count = 0; count += 1; label = 'x' + count", {}},
        {"x = 'a'; x", {"a"}},
        {"var c = true; if (c) 'wave'", {"wave"}},
        {"'say ' + matches[1]", {"say orc"}},
        {"t = matches[1]\n'kill ' + t", {"kill orc"}},
        {"'kill ' + matches[1] // last = 'x'", {"kill orc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.source), "completed") << c.source;
        EXPECT_EQ(outgoing_lines(), c.sent) << c.source;
    }
}

TEST_F(ScriptEngineRuns, StringResultsPassTheAliasesOneLevelDeeper) {
    // Matches the script's result exactly, so the run below fires script index 40.
    ASSERT_TRUE(triggers_.add_script_alias(make_shared_text("north"), texts({"^north$"}), 40));
    ASSERT_EQ(run("'north'", kOrcMatch, 3), "completed");
    const auto actions = taken();
    // The alias's script is queued ahead of the line that fired it, and the line itself is still
    // sent.
    ASSERT_EQ(actions.size(), 2u);
    const auto* script = std::get_if<RuntimeAction::RunJavascriptScript>(&actions[0].value);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->script_index, 40u);
    // process_outgoing ran at depth 4, so the alias that it fired runs at 5.
    EXPECT_EQ(script->depth, 5u);
    EXPECT_TRUE(std::holds_alternative<RuntimeAction::OutgoingLine>(actions[1].value));
}

TEST_F(ScriptEngineRuns, FailuresOfTheAliasPassAreTheRunsFailure) {
    LogCapture log(Level::Info);
    // The alias pass runs one level below the script, so a string result at kMaxDepth goes over
    // the limit.
    EXPECT_EQ(
        run("'again'", kOrcMatch, TriggerManager::kMaxDepth),
        "failed: Script processor bailing, depth limit reached. Do you have an alias that triggers itself?");
    // Without its receiver the channel refuses the outgoing line. The run of 42 below still
    // completes because it has nothing to send.
    rx_.reset();
    EXPECT_EQ(run("'lost'"), "failed: Could not send outgoing line to runtime");
    EXPECT_EQ(run("42"), "completed");
    std::size_t timing_lines = 0;
    for (const auto& line : log.lines())
        timing_lines += line.find("Script execution on") != std::string::npos;
    // Three scripts ran, but only the one returning 42 completed.
    EXPECT_EQ(timing_lines, 1u) << "a failed run logs no execution time";
}

TEST_F(ScriptEngineRuns, AThrowingScriptGivesTheTextOfWhatItThrew) {
    struct Case {
        const char* source;
        const char* outcome;
    };
    // The text is the thrown value converted to a string. The last two can't be converted, one
    // because its toString throws and the other because it is a symbol, so they get the fixed
    // placeholder.
    const Case cases[] = {
        {"throw 'boom'", "exception: boom"},
        {"throw new Error('bad ' + matches[1])", "exception: Error: bad orc"},
        {"null.x", "exception: TypeError: Cannot read properties of null (reading 'x')"},
        {"throw 12", "exception: 12"},
        {"throw { toString() { throw new Error('nested'); } }", "exception: [unknown error]"},
        {"throw Symbol('s')", "exception: [unknown error]"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.source), c.outcome) << c.source;
    // Shows that no earlier exception stays pending in the engine and spoils the next run.
    EXPECT_EQ(run("'still usable'"), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{"still usable"});
}

TEST_F(ScriptEngineRuns, TopLevelDeclarationsWorkOnEveryRun) {
    // Added once and run three times. If const, let and class landed in a scope shared between
    // runs, the second run would fail on a redeclaration.
    const std::size_t index =
        add("const target = matches[1];\n"
            "let count = 1;\n"
            "class Weapon { constructor(n) { this.n = n; } }\n"
            "function swing() { return new Weapon(target).n; }\n"
            "'kill ' + swing()");
    for (const char* target : {"orc", "elf", "troll"}) {
        auto outcome = engine().run_script(triggers_, index, {{"0", "x"}, {"1", target}}, 0);
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outcome_text(*outcome), "completed");
        // The name passes through swing and Weapon, so each run's functions must see that run's
        // target and not the first one's.
        EXPECT_EQ(outgoing_lines(), std::vector<std::string>{std::string("kill ") + target});
    }
}

TEST_F(ScriptEngineRuns, MatchesBecomeTheGlobalMatchesObjectReplacedOnEachRun) {
    // Of two entries with the key 1 the later wins, giving "b", and an empty key is kept.
    ASSERT_EQ(run("JSON.stringify(matches)", {{"0", "a b"}, {"1", "a"}, {"1", "b"}, {"", ""}}), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{R"({"0":"a b","1":"b","":""})"});
    // With no matches the global is an empty object, neither undefined nor what the previous run
    // left.
    ASSERT_EQ(run("JSON.stringify(matches)", {}), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{"{}"});
}

TEST_F(ScriptEngineRuns, MatchesKeysOfAnySpellingBecomeOwnStringProperties) {
    struct Case {
        Matches matches;
        const char* own;  // the prototype check and the own properties, in their order
    };
    // A key named __proto__ must end up as plain data and leave the prototype alone. The byte 0xff
    // is not valid UTF-8 and arrives as the replacement character. A repeated key keeps its last
    // value.
    const Case cases[] = {
        {{{"__proto__", "x"}, {"0", "a"}}, R"([true,[["0","a"],["__proto__","x"]]])"},
        {{{"a b", "1"}, {"q\"\\", "2"}, {"ключ", "3"}, {"\xff", "4"}},
         R"([true,[["a b","1"],["q\"\\","2"],["ключ","3"],["�","4"]]])"},
        // Integer keys come first, then the names in order; 4294967295 is no array index.
        {{{"01", "a"}, {"1", "b"}, {"4294967295", "c"}, {"$x_1", "d"}},
         R"([true,[["1","b"],["01","a"],["4294967295","c"],["$x_1","d"]]])"},
        {{{"a b", "first"}, {"0", "z"}, {"a b", "second"}}, R"([true,[["0","z"],["a b","second"]]])"},
        {{{"name", "caf\xc3\xa9"}}, "[true,[[\"name\",\"caf\xc3\xa9\"]]]"},
    };
    // Reflect.ownKeys lists only the object's own keys, so a __proto__ entry that had set the
    // prototype would be missing from the list, and a changed prototype would turn the first
    // element false.
    const std::size_t index =
        add("JSON.stringify([Object.getPrototypeOf(matches) === Object.prototype,"
            " Reflect.ownKeys(matches).map((k) => [k, matches[k]])])");
    for (const Case& c : cases) {
        // Twice: the second run takes the object's maker that the first made.
        for (int run = 0; run < 2; ++run) {
            auto outcome = engine().run_script(triggers_, index, c.matches, 0);
            ASSERT_TRUE(outcome) << outcome.error().message();
            EXPECT_EQ(outgoing_lines(), std::vector<std::string>{c.own}) << c.own;
        }
    }
}

TEST_F(ScriptEngineRuns, EachRunGetsAFreshMatchesObjectWhateverItsKeys) {
    // The script keeps the object it was given and adds a property to it. If a later run got the
    // same object, seen would be true, and a leftover extra would show up in the JSON.
    const std::size_t index =
        add("const seen = globalThis.last === matches; globalThis.last = matches;"
            "const before = JSON.stringify(matches); matches.extra = 1; `${seen} ${before}`");
    const Matches other = {{"0", "north"}, {"dir", "n"}};
    // The same keys twice in a row, then different ones, then the first set again, so that coming
    // back to known keys is covered too.
    const std::pair<const Matches*, const char*> runs[] = {
        {&kOrcMatch, R"(false {"0":"kill orc","1":"orc","target":"orc"})"},
        {&kOrcMatch, R"(false {"0":"kill orc","1":"orc","target":"orc"})"},
        {&other, R"(false {"0":"north","dir":"n"})"},
        {&kOrcMatch, R"(false {"0":"kill orc","1":"orc","target":"orc"})"},
    };
    for (const auto& [matches, expected] : runs) {
        auto outcome = engine().run_script(triggers_, index, *matches, 0);
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outgoing_lines(), std::vector<std::string>{expected});
    }
    ASSERT_EQ(run("JSON.stringify(matches)", {}), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{"{}"});
}

TEST_F(ScriptEngineRuns, TheMatchesAreStoredThroughWhatTheGlobalSays) {
    struct Case {
        const char* property;  // defined on the global before the run
        const char* script;
        const char* outcome;
        const char* check;  // evaluated after the run
        const char* checked;
    };
    // The store acts like an ordinary assignment to the global. A setter runs with the global as
    // its receiver, and if it throws, the script's body never starts, so ran stays undefined. A
    // read-only property silently keeps its value, and the script then reads "fixed".
    const Case cases[] = {
        {"{ set(m) { globalThis.stored = [this === globalThis, m[1]].join(); }, get() { return 'got'; } }",
         "'' + matches", "completed", "stored", "true,orc"},
        {"{ set(m) { throw new Error('refused ' + m.target); } }", "globalThis.ran = true",
         "exception: Error: refused orc", "typeof ran", "undefined"},
        {"{ value: 'fixed', writable: false }", "globalThis.ran = matches; 1", "completed", "ran", "fixed"},
        // The store's microtasks run with the script's, after it.
        {"{ set(m) { order.push('store'); Promise.resolve().then(() => order.push('microtask')); } }",
         "order.push('script')", "completed", "order.join()", "store,script,microtask"},
    };
    for (const Case& c : cases) {
        // Each property is defined as configurable so that the next case can delete it and start
        // afresh.
        eval(std::string("globalThis.order = []; delete globalThis.ran; delete globalThis.matches;"
                         "Object.defineProperty(globalThis, 'matches', Object.assign(") +
             c.property + ", { configurable: true }))");
        EXPECT_EQ(run(c.script), c.outcome) << c.property;
        EXPECT_EQ(eval(c.check), c.checked) << c.property;
    }
    // Only the first script ends in a string. The second never reaches its body, and the other two
    // end in numbers, 1 and the new length that push returns.
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{"got"});
}

TEST_F(ScriptEngineRuns, WhatScriptsChangeElsewhereLeavesTheMatchesAlone) {
    // Setters of the prototype never see the object's own properties, and the global is the realm's own.
    eval(
        "for (const key of ['1', 'target'])"
        "  Object.defineProperty(Object.prototype, key, { set() { throw new Error(key); } });"
        "globalThis = {}; var Object = null;");
    // Top-level `this` still reaches the real global, although globalThis now names an empty
    // object.
    ASSERT_EQ(run("JSON.stringify(this.matches)"), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{R"({"0":"kill orc","1":"orc","target":"orc"})"});
}

TEST_F(ScriptEngineRuns, CallbacksGetAFreshObjectOfEachCallsKeys) {
    // The callback remembers its argument, so an object handed out twice would show as true.
    eval(
        "core.ops.op_quorle_create_javascript_function_alias('k', [], (m) => {"
        "  const seen = m === globalThis.lastArg; globalThis.lastArg = m;"
        "  return `${seen} ${JSON.stringify(m)}`;"
        "})");
    // Function indexes start at 0, which is the index the calls below use.
    ASSERT_EQ(registered_functions(taken()), std::vector<std::size_t>{0});
    const Matches other = {{"__proto__", "p"}, {"", "empty"}};
    const std::pair<const Matches*, const char*> calls[] = {
        {&kOrcMatch, R"(false {"0":"kill orc","1":"orc","target":"orc"})"},
        {&kOrcMatch, R"(false {"0":"kill orc","1":"orc","target":"orc"})"},
        {&other, R"(false {"__proto__":"p","":"empty"})"},
    };
    for (const auto& [matches, expected] : calls) {
        auto outcome = engine().call_function(triggers_, 0, *matches, 0);
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outgoing_lines(), std::vector<std::string>{expected});
    }
    EXPECT_EQ(eval("typeof matches"), "undefined");
}

TEST_F(ScriptEngineRuns, UnknownIndexesFailWithoutRunningOrLogging) {
    LogCapture log(Level::Info);
    // Takes script index 0, so 1 is the first unknown index. Functions are numbered apart from
    // scripts, which is why function 0 is still missing.
    add("'x'");
    auto script = engine().run_script(triggers_, 1, kOrcMatch, 0);
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().message(), "Script 1 not found");
    auto function = engine().call_function(triggers_, 0, kOrcMatch, 0);
    ASSERT_FALSE(function);
    EXPECT_EQ(function.error().message(), "Function 0 not found");
    EXPECT_TRUE(taken().empty());
    EXPECT_FALSE(log.contains("Script execution"));
}

TEST_F(ScriptEngineRuns, EachRunLogsTheMatchedTextOrUnknown) {
    LogCapture log(Level::Info);
    // A number as the result keeps the alias pass out of this test. The log names the text under
    // key 0, or "unknown" when the matches lack it.
    ASSERT_EQ(run("1"), "completed");
    ASSERT_EQ(run("1", {}), "completed");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Script execution on kill orc took "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Script execution on unknown took "), std::string::npos) << lines[1];
}

TEST_F(ScriptEngineRuns, CompileErrorsNameTheLineAndTakeNoIndex) {
    // Uses index 0, so that the index after the failures shows whether any of them took one.
    EXPECT_EQ(add("'first'"), 0u);
    struct Case {
        const char* source;
        const char* error;
    };
    // The line and the message are the script's own as written.
    const Case cases[] = {
        {"let a = 1;\nlet b = 2;\nlet = = 3;\n",
         "Failed to compile script: [unknown script]:3 SyntaxError: Unexpected token '='"},
        {"foo(", "Failed to compile script: [unknown script]:1 SyntaxError: Unexpected end of input"},
        {"} {", "Failed to compile script: [unknown script]:1 SyntaxError: Unexpected token '}'"},
        {"'x'\n}; globalThis.injected = 7; {",
         "Failed to compile script: [unknown script]:2 SyntaxError: Unexpected token '}'"},
    };
    // The sources with an unmatched closing brace must be refused as they stand. If text placed
    // around a script made the last one parse, its assignment to injected would run outside the
    // script's own body.
    for (const Case& c : cases) {
        auto failed = engine().add_script(c.source);
        ASSERT_FALSE(failed) << c.source;
        EXPECT_EQ(failed.error().message(), c.error);
    }
    // Four sources failed in between, yet the numbering continues right after the first script.
    EXPECT_EQ(add("'second'"), 1u);
    EXPECT_TRUE(taken().empty()) << "adding runs nothing";
}

TEST_F(ScriptEngineRuns, CallbacksGetTheMatchesAsTheirOnlyArgumentAndNoReceiver) {
    // Strict mode keeps a missing receiver undefined; a sloppy function would see the global
    // object instead.
    eval(
        "core.ops.op_quorle_create_javascript_function_alias('k', ['^k (.*)$'], function (m) {"
        "  'use strict';"
        "  return [typeof this, arguments.length, m[0], m.target].join('|');"
        "})");
    ASSERT_EQ(registered_functions(taken()), std::vector<std::size_t>{0});
    auto outcome = engine().call_function(triggers_, 0, kOrcMatch, 0);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome_text(*outcome), "completed");
    EXPECT_EQ(outgoing_lines(), std::vector<std::string>{"undefined|1|kill orc|orc"});
    EXPECT_EQ(eval("typeof matches"), "undefined") << "a callback's matches are not a global";
}

TEST_F(ScriptEngineRuns, ACallbackMayRegisterAnotherWhileItRuns) {
    eval(
        "globalThis.add = (name) => core.ops.op_quorle_create_javascript_function_alias(name, [name], "
        "  () => { for (let i = 0; i < 40; ++i) add(name + i); return 'from ' + name; });"
        "add('a')");
    // Calling add('a') registered one function and ran nothing, so its forty nested registrations
    // haven't happened yet.
    ASSERT_EQ(registered_functions(taken()), std::vector<std::size_t>{0});
    // Forty registrations while the first callback runs make the list grow well past its first capacity.
    auto first = engine().call_function(triggers_, 0, {}, 0);
    ASSERT_TRUE(first) << first.error().message();
    const auto actions = taken();
    const auto indexes = registered_functions(actions);
    ASSERT_EQ(indexes.size(), 40u);
    // The nested registrations take 1 to 40 in the order they were made.
    for (std::size_t i = 0; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], i + 1);
    // Index 40 belongs to the last registration, where i was 39, hence "a39". Its call registers
    // forty more and then returns its own name.
    auto latest = engine().call_function(triggers_, 40, {}, 0);
    ASSERT_TRUE(latest) << latest.error().message();
    EXPECT_EQ(outgoing_lines().back(), "from a39");
}

TEST_F(ScriptEngineRuns, AThrowingCallbackGivesAnExceptionOutcome) {
    eval(
        "core.ops.op_quorle_create_javascript_function_alias('t', [], () => { throw new RangeError('far'); "
        "})");
    auto outcome = engine().call_function(triggers_, 0, kOrcMatch, 0);
    // A throw inside the callback is a normal outcome; failures are kept for cases such as an
    // unknown index.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome_text(*outcome), "exception: RangeError: far");
}

TEST_F(ScriptEngineRuns, CaptureIsTheFlagThatScriptsSet) {
    engine().set_capture(true);
    EXPECT_TRUE(engine().capture());
    struct Case {
        const char* call;
        bool captured;
    };
    // Only the boolean true sets the flag. The calls with 1 and with no argument start from true,
    // so their false shows that the flag was cleared and not just left alone.
    const Case cases[] = {
        {"core.ops.op_quorle_capture(false)", false}, {"core.ops.op_quorle_capture(true)", true},
        {"core.ops.op_quorle_capture(1)", false},     {"core.ops.op_quorle_capture(true)", true},
        {"core.ops.op_quorle_capture()", false},      {"core.ops.op_quorle_capture('yes')", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.call), "completed");
        EXPECT_EQ(engine().capture(), c.captured) << c.call;
    }
    engine().set_capture(false);
    // The op also works outside run_script, and the flag is reset first so that the change is
    // visible.
    EXPECT_EQ(eval("core.ops.op_quorle_capture(true)"), "undefined");
    EXPECT_TRUE(engine().capture());
}

TEST_F(ScriptEngineRuns, DroppingTheEngineLogsAndReleasesHandlesAfterTheRuntime) {
    add("'kept'");
    eval("core.ops.op_quorle_create_javascript_function_alias('f', [], () => 1)");
    LogCapture log(Level::Info);
    // After the move, resetting engine_ destroys an engine that owns nothing and must stay silent.
    ScriptEngine moved = std::move(*engine_);
    engine_.reset();
    EXPECT_FALSE(log.contains("Dropping script engine")) << "a moved-from engine holds nothing";
    {
        // The handle takes over the engine, so the drop is logged only when this block ends.
        ScriptEngineHandle handle = make_script_engine_handle(std::move(moved));
        EXPECT_FALSE(log.contains("Dropping script engine"));
        // Index 0 went to 'kept' before the moves, so 1 shows that the scripts moved along. The
        // fallback 9 can't be mistaken for a correct index.
        EXPECT_EQ(handle->add_script("'still works'").value_or(9), 1u);
    }
    EXPECT_TRUE(log.contains("Dropping script engine"));
}

TEST_F(ScriptEngineRuns, TheOpsShareTheSessionsOwnCells) {
    script::OpState& state = engine().js_runtime().op_state();
    EXPECT_EQ(state.get<OpSessionId>().id, kSessionId);
    EXPECT_EQ(state.get<OpPendingLineOperations>().list, pending_) << "the session loop's list, not a copy";
    // The ops hold the counter weakly; locking it must give the very object that the session owns.
    EXPECT_EQ(state.get<OpLineCounter>().counter.lock(), line_counter_);
    EXPECT_FALSE(state.get<Capture>().value);

    // The cell refers to the line weakly, so this local must outlive the first check below.
    const auto line = std::make_shared<const StyledLine>(StyledLine::echo("a line"));
    engine().set_current_line(line);
    EXPECT_EQ(state.get<OpCurrentLine>().cell->lock(), line);
    // Called without a line, it clears the cell. The local still keeps the line alive, so the null
    // below comes from clearing and not from expiry.
    engine().set_current_line();
    EXPECT_EQ(state.get<OpCurrentLine>().cell->lock(), nullptr);

    ASSERT_TRUE(state.get<OpActionSender>().sender.send(RuntimeAction::Echo{make_shared_text("hi")}));
    const auto actions = taken();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RuntimeAction::Echo>(actions[0].value)) << "the session's own channel";
}

TEST_F(ScriptEngineTest, CreationFailsWithoutAHomeDirectory) {
    // A regular file at the home path leaves no way to create a directory there.
    home_.write(home_.home(), "a file where the folder should be");
    auto created = create_engine();
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().message().find("Failed to create quorle directory at"), std::string::npos)
        << created.error().message();
}

TEST_F(ScriptEngineTest, EachEngineHasItsOwnRuntime) {
    ASSERT_TRUE(start_engine());
    eval("globalThis.left = 'behind'");
    ASSERT_EQ(engine().add_script("'x'").value_or(9), 0u);
    // Starting again replaces the engine, and with it the globals and the script numbering.
    ASSERT_TRUE(start_engine());
    EXPECT_EQ(eval("typeof left"), "undefined");
    // Index 0 was valid in the first engine, so finding it here would mean that scripts had
    // carried over.
    EXPECT_EQ(engine().run_script(triggers_, 0, {}, 0).error().message(), "Script 0 not found");
}

TEST_F(ScriptEngineTest, WebStorageLivesInTheServerFolderAcrossReloads) {
    ASSERT_TRUE(start_engine());
    EXPECT_EQ(eval("localStorage.setItem('target', 'orc'); localStorage.getItem('target')"), "orc");
    // The second engine has a fresh runtime, so the value can only come from what was stored in
    // the server's folder.
    ASSERT_TRUE(start_engine());
    EXPECT_EQ(eval("localStorage.getItem('target')"), "orc");
    EXPECT_TRUE(std::filesystem::is_directory(home_.home() / kServer / "localstorage"));
}

TEST(ElapsedText, UsesTheLargestUnitAndDropsTrailingZeros) {
    struct Case {
        std::int64_t ns;
        const char* text;
    };
    // The pairs sit around the unit limits: 999 stays in ns and 1'000 becomes 1µs, while
    // 999'999'999 stays in ms without rounding up to 1s. Only trailing zeros go, so 3'000'000'007
    // keeps those before its 7.
    const Case cases[] = {
        {0, "0ns"},
        {999, "999ns"},
        {1'000, "1µs"},
        {12'500, "12.5µs"},
        {1'000'001, "1.000001ms"},
        {1'500'000, "1.5ms"},
        {999'999'999, "999.999999ms"},
        {2'000'000'000, "2s"},
        {3'000'000'007, "3.000000007s"},
    };
    for (const Case& c : cases) EXPECT_EQ(elapsed_text(std::chrono::nanoseconds(c.ns)), c.text);
}

}  // namespace
}  // namespace quorle::core
