#include "core/src/session/runtime/script_engine/ops/alias_trigger_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/script_engine_fixture.hpp"

namespace quorle::core {
namespace {

class FunctionAliasOp : public test::ScriptEngineTest {
  protected:
    void SetUp() override { ASSERT_TRUE(start_engine()); }

    // The function aliases sent so far, as "name:pattern|pattern#index".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const RuntimeAction& action : taken()) {
            const auto* alias = std::get_if<RuntimeAction::AddJavascriptFunctionAlias>(&action.value);
            if (alias == nullptr) continue;
            out.push_back(fmt::format("{}:{}#{}", *alias->name, fmt::join(*alias->patterns, "|"),
                                      alias->function_index));
        }
        return out;
    }
};

TEST_F(FunctionAliasOp, SendsEveryPatternWithTheNextCallbackIndex) {
    EXPECT_EQ(eval("const f = core.ops.op_quorle_create_javascript_function_alias;"
                   "f('go', ['^go (\\\\w+)$', 5], () => {});"
                   "f(42, [], () => {});"
                   "f('last', [true], () => {})"),
              "undefined");
    EXPECT_EQ(sent(), (std::vector<std::string>{"go:^go (\\w+)$|5#0", ":#1", "last:true#2"}));
}

TEST_F(FunctionAliasOp, RejectedArgumentsStoreAndSendNothing) {
    struct Case {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"f('a', '^a$', () => {})", "threw: TypeError: expected Array"},
        {"f('a', ['^a$'], 'not a function')", "threw: TypeError: expected Function"},
        {"f('a')", "threw: TypeError: expected Array"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(std::string("var f = core.ops.op_quorle_create_javascript_function_alias;") + c.call),
                  c.result)
            << c.call;
    }
    eval("f('ok', [], () => {})");
    EXPECT_EQ(sent(), std::vector<std::string>{"ok:#0"});
}

TEST_F(FunctionAliasOp, UnreadablePatternsSendNothingButKeepTheFunctionsIndex) {
    EXPECT_EQ(eval("var f = core.ops.op_quorle_create_javascript_function_alias;"
                   "const bad = ['a'];"
                   "Object.defineProperty(bad, 1, { get() { throw new Error('unreadable'); } });"
                   "f('bad', bad, () => {})"),
              "threw: Error: unreadable");
    eval("f('next', [], () => {})");
    EXPECT_EQ(sent(), std::vector<std::string>{"next:#1"});
}

}  // namespace
}  // namespace quorle::core
