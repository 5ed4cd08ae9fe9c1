/*
 * Calls the session ops from JavaScript and checks what they return and which actions they put on
 * which session's channels. The fixture's engine belongs to session 7, and some tests register a
 * second session, 3, whose receivers they keep. An op first converts its arguments, then finds the
 * session by id and sends it an action: the engine's own session gets it on the fixture's
 * receiver, another one on its external channel. The receivers are drained afterwards and compared
 * as text.
 */
#include "core/src/session/runtime/script_engine/ops/session_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/action_text.hpp"
#include "core/tests/support/script_engine_fixture.hpp"

namespace quorle::core {
namespace {

class SessionOps : public test::ScriptEngineTest {
  protected:
    void SetUp() override { ASSERT_TRUE(start_engine()); }

    // Takes what is waiting without blocking, so it can also prove that a channel is empty. The
    // actions come out in the order in which they were sent.
    static std::vector<std::string> drain(base::Receiver<RuntimeAction>& rx) {
        std::vector<RuntimeAction> actions;
        while (auto action = rx.try_receive()) actions.push_back(std::move(*action));
        return test::action_texts(actions);
    }
};

TEST_F(SessionOps, FindTheOwnSessionAndEveryLiveOneWithItsCharacter) {
    auto other = register_other_session(3, "Leto", "");
    EXPECT_EQ(eval("core.ops.op_quorle_get_current_session()"), "7");
    // The ids are sorted here because the op's order is not part of what is tested. The comparator
    // is needed for numbers, as JavaScript's default sort compares them as strings.
    EXPECT_EQ(eval("JSON.stringify(core.ops.op_quorle_get_sessions().sort((a, b) => a - b))"), "[3,7]");
    const char* character = "(id) => JSON.stringify(core.ops.op_quorle_get_session_character(id))";
    // The script is a function expression, so it is put in brackets and called with the id. Below,
    // 3.9 reaches session 3, because the conversion to an id drops the fraction.
    EXPECT_EQ(eval(fmt::format("({})(7)", character)), R"({"name":"Paul","subtext":"Duke's son"})");
    // An unreadable profile left the caption empty; an id of no live session gives an empty object.
    EXPECT_EQ(eval(fmt::format("({})(3.9)", character)), R"({"name":"Leto","subtext":""})");
    EXPECT_EQ(eval(fmt::format("({})(99)", character)), "{}");
    // Each call must build a new object. If one object were shared, the comparison would make the
    // result "false"; if a change reached the stored data, the name would read "changed".
    EXPECT_EQ(eval("const c = core.ops.op_quorle_get_session_character;"
                   "c(7).name = 'changed'; c(7) !== c(7) && c(7).name"),
              "Paul");
    registry_->unregister(3);
    EXPECT_EQ(eval("JSON.stringify(core.ops.op_quorle_get_sessions())"), "[7]");
}

TEST_F(SessionOps, SendingOpsHandTheTextToTheAddressedSessionUnchanged) {
    auto other = register_other_session(3, "Leto", "Duke");
    // Text arguments are turned into strings the JavaScript way: 42 gives "42", a missing one
    // "undefined", and an object its toString() result. Ids may be fractions or BigInts, so 3.9
    // and 3n both mean session 3. The semicolon and the line feed must arrive unsplit.
    EXPECT_EQ(eval("const o = core.ops;"
                   "o.op_quorle_session_echo(7, 42);"
                   "o.op_quorle_session_echo(7);"
                   "o.op_quorle_session_send(3, '=say a;b\\nc');"
                   "o.op_quorle_session_send_raw(3.9, 'north\\nsouth');"
                   "o.op_quorle_session_echo(3n, { toString() { return 'object text'; } });"
                   "o.op_quorle_session_reload(7);"),
              "undefined");
    EXPECT_EQ(drain(*rx_), (std::vector<std::string>{"Echo(42)", "Echo(undefined)", "Reload"}));
    // Another session takes them as outside input: its internal channel carries only what its own thread
    // sends, so that it can tell what each of its actions sent.
    EXPECT_EQ(
        drain(other.external_rx),
        (std::vector<std::string>{"SendCommand(=say a;b\nc)", "SendRaw(north\nsouth)", "Echo(object text)"}));
    EXPECT_TRUE(drain(other.internal_rx).empty());
}

TEST_F(SessionOps, UnknownOrEndedSessionsGetNothingAndRaiseNothing) {
    // Session 3 stands for one that has ended, as it is registered and then removed, while 1234
    // was never registered. Its receivers are kept so that a stray action would be found.
    auto other = register_other_session(3, "Leto", "Duke");
    registry_->unregister(3);
    for (const char* op :
         {"op_quorle_session_echo", "op_quorle_session_send", "op_quorle_session_send_raw"}) {
        // The script ends in 'ok', so that value comes back only if neither call threw.
        EXPECT_EQ(eval(fmt::format("core.ops.{0}(3, 'x'); core.ops.{0}(1234, 'x'); 'ok'", op)), "ok") << op;
    }
    EXPECT_EQ(eval("core.ops.op_quorle_session_reload(3); 'ok'"), "ok");
    EXPECT_TRUE(drain(other.internal_rx).empty());
    EXPECT_TRUE(drain(other.external_rx).empty());
    EXPECT_TRUE(taken().empty());
}

TEST_F(SessionOps, RejectedArgumentsThrowBeforeAnythingIsSent) {
    struct Case {
        const char* call;
        const char* result;
    };
    // A string is refused as an id even when it spells a number, and so are undefined, null and an
    // object. The last case has a valid id and fails in the text's conversion, which must also
    // come before the send.
    const Case cases[] = {
        {"o.op_quorle_session_echo('7', 'x')", "threw: TypeError: expected u32"},
        {"o.op_quorle_session_send(undefined, 'x')", "threw: TypeError: expected u32"},
        {"o.op_quorle_get_session_character(null)", "threw: TypeError: expected u32"},
        {"o.op_quorle_session_reload('7')", "threw: TypeError: expected u32"},
        // The id is converted first, so a throwing line is never read for a bad id.
        {"o.op_quorle_session_send({}, { toString() { throw new Error('line read'); } })",
         "threw: TypeError: expected u32"},
        {"o.op_quorle_session_send_raw(7, { toString() { throw new Error('line read'); } })",
         "threw: Error: line read"},
    };
    for (const Case& c : cases) {
        // The cases run in one engine. `var` may be declared again in the same global scope, where
        // a repeated `const` would be an error.
        EXPECT_EQ(eval(std::string("var o = core.ops;") + c.call), c.result) << c.call;
    }
    EXPECT_TRUE(taken().empty());
}

TEST_F(SessionOps, WithoutARegistryNoSessionIsLive) {
    // Replaces the engine from SetUp, which has a registry, with one that has none. The engine
    // still knows its own id, 7, but an echo to that id finds no session, so nothing is sent.
    engine_.reset();
    auto created = create_engine(/*with_registry=*/false);
    ASSERT_TRUE(created) << created.error().full_description();
    engine_.emplace(std::move(*created));
    EXPECT_EQ(
        eval("core.ops.op_quorle_session_echo(7, 'x');"
             "JSON.stringify([core.ops.op_quorle_get_sessions(), core.ops.op_quorle_get_current_session()])"),
        "[[],7]");
    EXPECT_TRUE(taken().empty());
}

}  // namespace
}  // namespace quorle::core
