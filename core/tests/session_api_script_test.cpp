/*
 * Runs JavaScript in a started script engine and checks what the scripting API passes on to the
 * session. Each test hands script text to eval() or thrown() and then reads the effects from two
 * separate places. Actions for the session, such as new aliases, commands and edits of numbered
 * lines, come back as text from sent(). Edits of the line being processed wait in a pending list
 * that queued() reads and empties. Many tests check both the value the script sees and the text of
 * the actions, since a call can look right on one side only.
 */
#include "core/src/session/runtime/script_engine/session_api_script.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/support/action_text.hpp"
#include "core/tests/support/script_engine_fixture.hpp"
#include "script_runtime/tests/support/sparse_array.hpp"

namespace quorle::core {
namespace {

class SessionApiScript : public test::ScriptEngineTest {
  protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against an
    // engine that did not start.
    void SetUp() override { ASSERT_TRUE(start_engine()); }

    std::vector<std::string> sent() { return test::action_texts(taken()); }
    std::vector<std::string> queued() {
        std::vector<std::string> texts;
        // The exchange leaves an empty list behind, so a second call reports only edits made since
        // the first. The line test depends on this when it reads the queue twice.
        for (const LineOperation& operation : std::exchange(*pending_, {}))
            texts.push_back(test::operation_text(operation));
        return texts;
    }
    // The text of what the call throws, or "no error".
    std::string thrown(const std::string& call) {
        // The call is wrapped in a function that runs at once, so that its return value becomes
        // the value of the whole text. The class name is put before the message, as in "TypeError:
        // expected u32". A syntax error in the call is not caught here, because then the whole
        // text fails to parse.
        return eval(
            "(() => { try { " + call +
            "; return 'no error'; } catch (e) { return e.constructor.name + ': ' + e.message; } })()");
    }
};

TEST_F(SessionApiScript, CreationValidatesWithItsOwnMessagesBeforeCallingAnyOp) {
    struct Case {
        const char* call;
        const char* error;
    };
    // Names take ASCII letters only, so the u with an umlaut is refused. An option inherited
    // through the prototype is checked like an own one, and unknown options are listed together in
    // the order given. A bare array is no pattern list for createTrigger: it counts as an object
    // without pattern properties, although createAlias does take one.
    const Case cases[] = {
        {"createAlias('my alias', 'x', 's')",
         "TypeError: Name must be a non-empty string using only alphanumeric characters and underscores.\n"
         "            \n"
         "            Usage: createAlias(\"myAlias\", /^my pattern$/, \"my script\")\n"
         "            \n"
         "            You provided: \"my alias\""},
        {"createAlias(undefined, 'x', 's')",
         "TypeError: Name must be a non-empty string using only alphanumeric characters and underscores.\n"
         "            \n"
         "            Usage: createAlias(\"myAlias\", /^my pattern$/, \"my script\")\n"
         "            \n"
         "            You provided: \"undefined\""},
        {"createTrigger('', 'x', 's')",
         "TypeError: Name must be a non-empty string using only alphanumeric characters and underscores"},
        {"createTrigger('tschüss', 'x', 's')",
         "TypeError: Name must be a non-empty string using only alphanumeric characters and underscores"},
        {"createTrigger('t', 'x', 's', null)", "TypeError: Options must be an object"},
        {"createTrigger('t', 'x', 's', 'prompt')", "TypeError: Options must be an object"},
        {"createTrigger('t', 'x', 's', { prompt: 'yes' })", "TypeError: Option \"prompt\" must be a boolean"},
        {"createTrigger('t', 'x', 's', Object.create({ prompt: 1 }))",
         "TypeError: Option \"prompt\" must be a boolean"},
        {"createTrigger('t', 'x', 's', { enabled: 0 })", "TypeError: Option \"enabled\" must be a boolean"},
        {"createTrigger('t', 'x', 's', { foo: 1, prompt: true, bar: 2 })",
         "TypeError: Unexpected option(s): foo, bar"},
        {"createTrigger('t', null, 's')",
         "TypeError: Patterns must be a string, RegExp, or an object with pattern properties"},
        {"createTrigger('t', 5, 's')",
         "TypeError: Patterns must be a string, RegExp, or an object with pattern properties"},
        {"createTrigger('t', 'x', 5)", "TypeError: Script must be a string or function"},
        {"createTrigger('t', { antiPatterns: ['x'] }, 's')",
         "TypeError: At least one pattern or raw pattern must be provided"},
        {"createTrigger('t', ['x', 'y'], 's')",
         "TypeError: At least one pattern or raw pattern must be provided"},
        {"createTrigger('t', { patterns: [] }, 's')",
         "TypeError: At least one pattern or raw pattern must be provided"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.call), c.error) << c.call;
    // None of the refused calls got as far as the session, so no half-made alias or trigger is
    // left behind.
    EXPECT_TRUE(sent().empty());
}

TEST_F(SessionApiScript, HugeSparseArraysAreRefusedBeforeAnyElementIsLookedAt) {
    ASSERT_EQ(eval(script::testing::kDefineSparseArray), "ok");
    // Covers the places where a script can hand over a list: alias patterns, the three trigger
    // lists, and createTriggers, with both string and function scripts.
    const char* calls[] = {
        "createAlias('sp', sparse, 's')",
        "createAlias('sp', sparse, () => {})",
        "createTrigger('sp', { patterns: sparse }, 's')",
        "createTrigger('sp', { patterns: ['x'], rawPatterns: sparse }, 's')",
        "createTrigger('sp', { patterns: ['x'], antiPatterns: sparse }, () => {})",
        "createTriggers({ sp: { patterns: sparse, script: 's' } })",
    };
    for (const char* call : calls) {
        EXPECT_EQ(thrown(call), "TypeError: expected an Array of at most 65536 elements") << call;
    }
    // The length decides, not the number of elements. This array has one element and a length of
    // 65536, exactly the limit, and its holes cause no error.
    EXPECT_EQ(thrown("createAlias('ok', Object.assign(['^a$'], { length: 65536 }), 's')"), "no error");
}

TEST_F(SessionApiScript, CreateAliasSendsPatternTextsAndPicksTheOpByTheScriptsType) {
    // The enabled property can be set but reads as undefined, which JSON.stringify writes as null
    // inside an array.
    EXPECT_EQ(eval("const a = createAlias('go', /^go (\\w+)$/gi, 'walk $1');"
                   "createAlias('fn', ['^a$', /^b$/m], (m) => 'x');"
                   "createAlias('num', 5, 7);"
                   "a.enabled = false;"
                   "JSON.stringify([a instanceof Alias, a.name, a.enabled])"),
              R"([true,"go",null])");
    // A regular expression contributes only its source text, so the flags g and i do not appear. A
    // function script is sent as a number, #0 for the first one, in place of its text.
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "AddAlias(go,^go (\\w+)$,walk $1)",
                          "AddJavascriptFunctionAlias(fn,[^a$|^b$],#0)",
                          // A number pattern reaches the op as it is and becomes text there; the script is
                          // not a string.
                          "AddAlias(num,5,)",
                          "SetAliasEnabled(go,false)",
                      }));
}

TEST_F(SessionApiScript, CreateTriggerPassesListsOptionsAndDefaults) {
    // Setting enabled to the text 'yes' sends false, as the last expected action shows: unlike the
    // option given at creation, a value that is not a boolean raises no error here.
    EXPECT_EQ(eval("const t = createTrigger('hp', '^HP: (\\\\d+)$', 'say ouch');"
                   "createTrigger('re', /^You see (.+)$/u, (m) => {}, { prompt: true, enabled: false });"
                   "createTrigger('all', { patterns: [/a/, 'b'], rawPatterns: ['\\x1b\\\\[31m'],"
                   "  antiPatterns: [/c/] }, 'x', { enabled: true });"
                   "createTrigger('raw', { rawPatterns: ['r'], antiPatterns: null }, () => {});"
                   "t.enabled = 'yes';"
                   "String(t instanceof Trigger && t.name)"),
              "hp");
    // The fields are name, patterns, raw patterns, anti-patterns, script, prompt and enabled.
    // Without options prompt is false and enabled is true. A list that was not given shows as "-"
    // with a string script and as "[]" with a function, and a null list counts as not given.
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "AddTrigger(hp,[^HP: (\\d+)$],-,-,say ouch,false,true)",
                          "AddJavascriptFunctionTrigger(re,[^You see (.+)$],[],[],#0,true,false)",
                          "AddTrigger(all,[a|b],[\x1b\\[31m],[c],x,false,true)",
                          "AddJavascriptFunctionTrigger(raw,[],[r],[],#1,false,true)",
                          "SetTriggerEnabled(hp,false)",
                      }));
}

TEST_F(SessionApiScript, CreateTriggersMapsNamesAndStopsAtTheFirstBadEntry) {
    EXPECT_EQ(eval("JSON.stringify(createTriggers({}))"), "{}");
    EXPECT_EQ(
        eval("const made = createTriggers({"
             "  first: { patterns: ['^a$'], script: 'one', prompt: true },"
             "  second: { rawPatterns: ['^b$'], antiPatterns: ['no'], script: () => {}, enabled: false },"
             "});"
             "Object.keys(made).join() + ' ' + made.second.name + ' ' + (made.first instanceof Trigger)"),
        "first,second second true");
    // Entries are handled one after another with no rollback. "ok" has already been added when
    // "bad" throws, and "never" is not reached, so the actions below include the first but not the
    // last.
    EXPECT_EQ(
        thrown("createTriggers({ ok: { patterns: ['x'], script: 's' }, bad: { patterns: ['y'], script: 1 },"
               " never: { patterns: ['z'], script: 's' } })"),
        "TypeError: Script must be a string or function");
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "AddTrigger(first,[^a$],-,-,one,true,true)",
                          "AddJavascriptFunctionTrigger(second,[],[^b$],[no],#0,false,false)",
                          "AddTrigger(ok,[x],-,-,s,false,true)",
                      }));
}

TEST_F(SessionApiScript, LineFindsTextByUtf8OffsetsAndQueuesEdits) {
    auto current = std::make_shared<const StyledLine>(StyledLine::echo("café au lait 🍵 au"));
    engine().set_current_line(current);
    *line_counter_ = 9;
    // Edits are only queued, so line.text still gives the unedited text at the end, and the
    // offsets of later searches are not shifted by earlier edits. The number is the counter of 9
    // plus one.
    EXPECT_EQ(eval("line.highlight('au');"
                   "line.highlight('🍵', { fg: 'red', bg: { r: 1, g: 2, b: 3 } });"
                   "line.replace('', '> ');"
                   "line.remove('tea');"
                   "line.remove(' lait');"
                   "line.insert('X', 4);"
                   "line.highlightAt(0, 2, { fg: '', bg: 0 });"
                   "line.replaceAt('y', 1, 2);"
                   "line.removeAt(3, 4);"
                   "line.gag();"
                   "JSON.stringify([line.text, line.number])"),
              R"(["café au lait 🍵 au",10])");
    // Offsets count UTF-8 bytes. The accented letter takes bytes 3 and 4, so the first "au" is 6
    // to 8, and the cup takes four bytes, 14 to 18. Only the first match is edited: the "au" at 19
    // stays. Empty text is found at 0, and 'tea' is not found, so it queues nothing. An insert
    // with one offset uses it for both ends. An empty or zero colour falls back to the default.
    EXPECT_EQ(queued(), (std::vector<std::string>{
                            "Highlight(6,8,white/bg)",
                            "Highlight(14,18,red+/rgb(1,2,3))",
                            "Replace(> ,0,0)",
                            "Remove(8,13)",
                            "Insert(X,4,4,white/bg)",
                            "Highlight(0,2,white/bg)",
                            "Replace(y,1,2)",
                            "Remove(3,4)",
                            "Gag",
                        }));
    engine().set_current_line();
    // Without a current line the text reads as empty. A search for 'au' then finds nothing, while
    // the empty search text still matches at 0 and queues its replacement.
    EXPECT_EQ(eval("line.remove('au'); line.replace('', 'X'); line.text"), "");
    EXPECT_EQ(queued(), std::vector<std::string>{"Replace(X,0,0)"});
}

TEST_F(SessionApiScript, LineAndBufferErrorsComeFromTheOpsAndTheRuntime) {
    EXPECT_EQ(thrown("line.insert('X')"), "TypeError: expected u32");
    EXPECT_EQ(thrown("buffer.removeAt(1, 2)"), "TypeError: expected u32");
    // Only the start of the message is compared: rfind with position 0 gives 0 when the text
    // begins this way. The rest is worded by the JavaScript engine.
    EXPECT_EQ(thrown("line.highlightAt(0, 1, null)").rfind("TypeError: Cannot read properties of null", 0),
              0u);
    EXPECT_EQ(
        thrown("buffer.insert(1, 'X', 0, 0, null)").rfind("TypeError: Cannot read properties of null", 0),
        0u);
    // The calls threw before any edit was queued or sent, so a bad argument has no partial effect.
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(SessionApiScript, BufferEditsTheOwnSessionsNumberedLines) {
    // The first argument is the line number, passed on as given. With one offset insert uses it
    // for both ends, here 1,1, and with two it covers the range 1,2.
    eval(
        "buffer.insert(3, 'X', 1);"
        "buffer.insert(3, 'Y', 1, 2, { fg: 'blue' });"
        "buffer.replaceAt(4, 'new', 0, 9);"
        "buffer.highlightAt(5, 0, 3, { bg: { color: 'red', bold: 1 } });"
        "buffer.removeAt(6, 1, 2);");
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "Line(3,Insert(X,1,1,white/bg))",
                          "Line(3,Insert(Y,1,2,blue+/bg))",
                          "Line(4,Replace(new,0,9))",
                          "Line(5,Highlight(0,3,white/red+))",
                          "Line(6,Remove(1,2))",
                      }));
    // Edits of numbered lines travel as actions to the session and must not end up among the
    // pending edits of the current line.
    EXPECT_TRUE(queued().empty());
}

TEST_F(SessionApiScript, SessionsAreSmallHandlesOverTheOps) {
    auto other = register_other_session(3, "Leto", "Duke");
    // Each read of currentSession makes a new object, so scripts have to compare the id and not
    // the objects.
    EXPECT_EQ(eval("const a = currentSession, b = currentSession;"
                   "[a !== b, a.id === b.id, String(a), `${new Session(3)}`].join()"),
              "true,true,Session(7),Session(3)");
    EXPECT_EQ(eval("sessions.map(String).sort().join()"), "Session(3),Session(7)");
    // A session that does not exist, here 99, gives an empty object for its character and does not
    // throw.
    EXPECT_EQ(eval("JSON.stringify([currentSession.character, new Session(99).character])"),
              R"([{"name":"Paul","subtext":"Duke's son"},{}])");
    // The id is looked up when a method is called: this handle is made for session 99, and after
    // s.id = 3 its calls reach session 3.
    eval(
        "send('north;east'); sendRaw('raw'); echo(42); echo();"
        "const s = new Session(99); s.id = 3; s.send('=look'); s.reload();"
        "currentSession.reload();");
    // The command goes out whole, with its semicolon, and echo() without an argument sends the
    // text "undefined". What was sent to session 3 does not appear here.
    EXPECT_EQ(sent(), (std::vector<std::string>{"SendCommand(north;east)", "SendRaw(raw)", "Echo(42)",
                                                "Echo(undefined)", "Reload"}));
    // The other session has a channel of its own, which is read until it is empty so that an
    // unexpected extra action would show up as well.
    std::vector<std::string> to_other;
    while (auto action = other.external_rx.try_receive()) to_other.push_back(test::action_text(*action));
    EXPECT_EQ(to_other, (std::vector<std::string>{"SendCommand(=look)", "Reload"}));
}

TEST_F(SessionApiScript, GlobalsAreFixedWhereTheyMustBe) {
    // Prints each global with its property flags and accessors. The two session globals have a
    // getter and no setter. The next four have no flags, so scripts can neither replace nor delete
    // them, while createAlias is an ordinary property that a script may overwrite.
    EXPECT_EQ(
        eval("const d = (n) => { const p = Object.getOwnPropertyDescriptor(globalThis, n);"
             "  return n + ':' + ['writable', 'enumerable', 'configurable'].filter((k) => p[k]).join('+') +"
             "    (p.get ? ':get' : '') + (p.set ? ':set' : ''); };"
             "['currentSession', 'sessions', 'send', 'line', 'buffer', 'capture', "
             "'createAlias'].map(d).join(' ')"),
        "currentSession::get sessions::get send: line: buffer: capture: createAlias:writable+enumerable");
    // This one is the op itself, with no script function wrapped around it.
    EXPECT_EQ(eval("capture === core.ops.op_quorle_capture"), "true");
    // Outside strict mode, assigning to a read-only property is ignored without an error, so the
    // function is still there afterwards.
    EXPECT_EQ(eval("globalThis.send = 1; typeof send"), "function");
    // A later classic script cannot declare the API's constants again at its top level.
    EXPECT_EQ(eval("let line = 1;"), "threw: SyntaxError: Identifier 'line' has already been declared");
    // Alias and trigger scripts run in blocks of their own, where they may.
    auto index = engine().add_script("const line = 'mine'; echo(line)");
    ASSERT_TRUE(index) << index.error().full_description();
    // A stored script is run by the index that add_script returned. The run must both return a
    // result and report completion, and the echoed text below shows that the script's own constant
    // was used and not the global line.
    auto outcome = engine().run_script(triggers_, *index, {}, 0);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ScriptOutcome{ScriptOutcome::Completed{}});
    EXPECT_EQ(sent(), std::vector<std::string>{"Echo(mine)"});
}

}  // namespace
}  // namespace quorle::core
