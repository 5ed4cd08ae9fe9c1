/*
 * Checks how parse_script_color turns JavaScript values into a VtColor or an error. Each case is
 * evaluated in a real engine runtime, parsed, and flattened to text by describe, so that one table
 * can hold colours and failures alike. The table also records whether parsing leaves a JavaScript
 * exception pending, which can happen even when a colour comes back.
 */
#include "core/src/session/runtime/script_engine/ops/script_color.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <v8-exception.h>

#include <string>

#include "core/tests/support/script_engine_fixture.hpp"

namespace quorle::core {
namespace {

std::string describe(const VtColor& color) {
    // Indexed by the numeric value of the ANSI colour, so the names must stay in the order of that
    // enum.
    constexpr const char* kNames[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    if (const auto* ansi = std::get_if<VtColor::Ansi>(&color.value)) {
        return fmt::format("{}{}", kNames[static_cast<int>(ansi->color)], ansi->bold ? " bold" : "");
    }
    if (const auto* rgb = std::get_if<VtColor::Rgb>(&color.value)) {
        return fmt::format("rgb {},{},{}", rgb->r, rgb->g, rgb->b);
    }
    if (std::holds_alternative<VtColor::Echo>(color.value)) return "echo";
    if (std::holds_alternative<VtColor::Output>(color.value)) return "output";
    if (std::holds_alternative<VtColor::Warn>(color.value)) return "warn";
    // Reached by whatever alternative the checks above don't name.
    return "default background";
}

class ScriptColor : public test::ScriptEngineTest {
  protected:
    void SetUp() override { ASSERT_TRUE(start_engine()); }
};

TEST_F(ScriptColor, NamesRolesAndObjectsGiveTheirColours) {
    struct Case {
        const char* value;
        const char* result;  // a colour, or "error: " and the failure's message
        bool raises = false;
    };
    // A bare name gives the bold colour, while an object is bold only if its bold property is
    // truthy: 1 is, '' isn't. Channels are clamped and truncated, so 300 becomes 255, -5 and NaN
    // become 0, and 12.9 becomes 12. All three must be numbers; otherwise the color property
    // decides, as with r: '1'.
    const Case cases[] = {
        {"'red'", "red bold"},
        {"'white'", "white bold"},
        {"'echo'", "echo"},
        {"'output'", "output"},
        {"'warn'", "warn"},
        {"'Red'", "error: Unknown color: Red"},
        {"'WARN'", "error: Unknown color: WARN"},
        {"' red'", "error: Unknown color:  red"},
        {"({ color: 'red' })", "red"},
        {"({ color: 'red', bold: 1 })", "red bold"},
        {"({ color: 'cyan', bold: '' })", "cyan"},
        {"({ color: { toString() { return 'blue'; } } })", "blue"},
        {"({ color: 'echo' })", "error: Unknown ANSI color: echo"},
        {"({ r: 300, g: -5, b: NaN })", "rgb 255,0,0"},
        {"({ r: 12.9, g: 0, b: 254.99 })", "rgb 12,0,254"},
        {"({ r: 10, g: 20 })", "error: Unknown ANSI color: undefined"},
        {"({ r: '1', g: 2, b: 3, color: 'green' })", "green"},
        {"new String('red')", "error: Unknown ANSI color: undefined"},
        {"[]", "error: Unknown ANSI color: undefined"},
        {"5", "error: Color must be a string or object"},
        {"true", "error: Color must be a string or object"},
        {"Symbol('red')", "error: Color must be a string or object"},
        {"({ get color() { throw new Error('no'); } })", "error: Invalid color object", true},
        {"({ color: 'green', get bold() { throw new Error('no'); } })", "green", true},
        {"({ get r() { throw new Error('no'); }, color: 'yellow' })", "yellow", true},
        {"({ color: { toString() { throw new Error('no'); } } })", "error: Unknown ANSI color: ", true},
    };
    script::JsRuntime& runtime = engine().js_runtime();
    script::JsRuntime::Scope scope(runtime);
    for (const Case& c : cases) {
        // The parentheses make a leading brace parse as an object literal instead of a block.
        auto value = runtime.evaluate_script("test.js", fmt::format("({})", c.value));
        ASSERT_TRUE(value) << c.value;
        // A new TryCatch for each case, opened after the evaluation, sees only exceptions raised
        // by the parsing itself.
        v8::TryCatch try_catch(scope.isolate());
        auto color = parse_script_color(scope.isolate(), scope.context(), *value);
        EXPECT_EQ(color ? describe(*color) : "error: " + color.error().message(), c.result) << c.value;
        // Checked apart from the result: a throwing bold getter still yields plain green, yet its
        // exception stays pending.
        EXPECT_EQ(try_catch.HasCaught(), c.raises) << c.value << ": a getter's exception reaches the script";
    }
}

}  // namespace
}  // namespace quorle::core
