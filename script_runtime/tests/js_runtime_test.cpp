/*
 * Tests the script runtime from the outside: native ops are registered through extensions, script
 * text calls them, and the outcome is read back as a string from eval or from structs kept in the
 * runtime's OpState. JsRuntimeTest gives its cases a fresh runtime with the test and counter
 * extensions, while the heap, creation and thread cases build runtimes with their own options.
 * Cases that compile, run or call script directly open a JsRuntime::Scope first, because the
 * results are V8 local handles that need an entered isolate and a live handle scope.
 */
#include "script_runtime/js_runtime.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "script_runtime/convert.hpp"
#include "script_runtime/tests/support/runtime_fixture.hpp"

namespace quorle::script {
namespace {

using testing::eval_text;
using testing::RuntimeTest;

// Kept in OpState, so the total carries over between op calls of one runtime and is separate from
// any other runtime's. As an unsigned 32-bit value it wraps modulo 2^32.
struct Counter {
    std::uint32_t total = 0;
};
// Holds what the test ops saw, for C++ to inspect after the script. The two strings are
// overwritten on each op_test_strings call, while callbacks grows, so an index handed to the
// script keeps naming the same function.
struct Received {
    std::string plain;
    std::optional<std::string> coerced;
    std::vector<TrackedGlobal<v8::Function>> callbacks;
};

// The op is a plain function with no captures, so it finds its runtime through the isolate of the
// call. When the argument does not convert, it returns before touching the total and the script
// sees the TypeError raised by the conversion.
void op_counter_add(const OpArgs& args) {
    auto n = u32_arg(args, 0);
    if (!n) return;
    auto& counter = JsRuntime::from(args.GetIsolate()).op_state().get<Counter>();
    counter.total += *n;
    args.GetReturnValue().Set(counter.total);
}

// With no number there is nothing to return: the exception left pending by the conversion is what
// the calling script receives.
void op_test_u32(const OpArgs& args) {
    if (auto n = u32_arg(args, 0)) args.GetReturnValue().Set(*n);
}

void op_test_i32(const OpArgs& args) {
    if (auto n = i32_arg(args, 0)) args.GetReturnValue().Set(*n);
}

// Puts the two string conversions side by side: the plain one gives an empty string for a value
// that is not a string, while the coerced one applies JavaScript's ToString, which may run script
// and fail, leaving nullopt.
void op_test_strings(const OpArgs& args) {
    auto& received = JsRuntime::from(args.GetIsolate()).op_state().get<Received>();
    received.plain = plain_string_arg(args, 0);
    received.coerced = coerced_string_arg(args, 1);
}

void op_test_array_length(const OpArgs& args) {
    // The first dereference unwraps the optional, the second goes through the V8 handle to the
    // array.
    if (auto array = array_arg(args, 0)) args.GetReturnValue().Set((*array)->Length());
}

// Keeps the function beyond the call and returns its index in callbacks, so the first one kept
// yields 0. The argument's own local handle ends with the call, which is why a TrackedGlobal is
// stored.
void op_test_keep_function(const OpArgs& args) {
    auto fn = function_arg(args, 0);
    if (!fn) return;
    auto& received = JsRuntime::from(args.GetIsolate()).op_state().get<Received>();
    received.callbacks.push_back(std::move(*fn));
    args.GetReturnValue().Set(static_cast<std::uint32_t>(received.callbacks.size() - 1));
}

Extension test_extension() {
    Extension extension;
    extension.name = "test";
    extension.ops = {{"op_test_u32", op_test_u32},
                     {"op_test_i32", op_test_i32},
                     {"op_test_strings", op_test_strings},
                     {"op_test_array_length", op_test_array_length},
                     {"op_test_keep_function", op_test_keep_function}};
    extension.init_state = [](OpState& state) { state.put(Received{}); };
    return extension;
}

// The start value is captured by copy because init_state runs later, while a runtime is being
// created, when this function has already returned. A start of 41 makes the first
// op_counter_add(1) return 42.
Extension counter_extension(std::uint32_t start) {
    Extension extension;
    extension.name = "counter";
    extension.ops = {{"op_counter_add", op_counter_add}};
    extension.init_state = [start](OpState& state) { state.put(Counter{start}); };
    return extension;
}

class JsRuntimeTest : public RuntimeTest {
  protected:
    // A fatal assertion here makes googletest skip the test body, so the cases can use runtime_
    // without checking it again.
    void SetUp() override {
        RuntimeOptions options;
        options.extensions.push_back(test_extension());
        options.extensions.push_back(counter_extension(0));
        ASSERT_TRUE(make_runtime(std::move(options)));
    }
};

// Outside the fixture's runtime: each case needs a heap of its own that it fills.
TEST_F(RuntimeTest, AScriptThatFillsTheHeapIsStoppedAndTheProcessLives) {
    // The first script exhausts the heap inside one synchronous loop. The second finishes at once
    // with 'started' and grows through promise reactions, each adding 100000 elements and queueing
    // the next, so its heap fills in microtasks instead of in the script body.
    const char* cases[] = {
        "let a = []; for (;;) a.push(new Array(1e6).fill(1));",
        "globalThis.kept = []; (function grow() { kept.push(new Array(1e5).fill(1)); "
        "Promise.resolve().then(grow); })(); 'started'",
    };
    for (const char* source : cases) {
        RuntimeOptions options;
        // 64 << 20 is 67108864, a limit low enough for both scripts to reach quickly.
        options.heap_limit = 64U << 20U;
        ASSERT_NE(make_runtime(std::move(options)), nullptr);
        EXPECT_FALSE(runtime_->out_of_memory());
        const std::string result = eval(source);
        // The promise chain runs out in the checkpoint after its script, or at the next poll.
        if (!runtime_->out_of_memory()) (void)runtime_->poll_event_loop();
        EXPECT_TRUE(runtime_->out_of_memory()) << source << ": " << result;
        // Dropped before the next case so that one starts with an empty heap and its own
        // out-of-memory state, which the check after make_runtime relies on.
        runtime_.reset();
    }
}

TEST_F(JsRuntimeTest, OpsAreLookedUpByNameAndShareTheirState) {
    // The completion value is that of the last expression: the total goes from 0 to 2, then to 5,
    // and the next line reads the same 5 from C++.
    EXPECT_EQ(eval("core.ops.op_counter_add(2); core.ops.op_counter_add(3)"), "5");
    EXPECT_EQ(runtime_->op_state().get<Counter>().total, 5u);
    EXPECT_EQ(eval("typeof core.ops.op_missing"), "undefined");
    // The script is sloppy, so a refused assignment would not throw; the typeof that follows shows
    // that the op is still there.
    EXPECT_EQ(eval("core.ops.op_counter_add = null; typeof core.ops.op_counter_add"), "function");
    EXPECT_EQ(eval("core.ops.op_counter_add.name"), "op_counter_add");
}

TEST_F(JsRuntimeTest, NumbersConvertByTheThirtyTwoBitRule) {
    // The op field is the suffix of the op's name, u32 or i32, and argument is JavaScript source,
    // so an entry can be an expression such as 2 ** 70.
    struct Case {
        const char* op;
        const char* argument;
        const char* expected;
    };
    // The expected values fit a truncation toward zero, a clamp to 64 bits (unsigned for u32,
    // signed for i32) and a cut to the low 32 bits. So 4294967301 gives 5, and 2 ** 70 clamps to
    // 2^63 - 1, whose low bits are all ones, which is -1 as i32. A whole -3 wraps to 4294967296 -
    // 3, while -3.5 clamps to 0 as u32. BigInts just keep their low 32 bits.
    const Case cases[] = {
        {"u32", "12.7", "12"},
        {"u32", "-3", "4294967293"},
        {"u32", "-3.5", "0"},
        {"u32", "4294967301", "5"},
        {"u32", "5n", "5"},
        {"u32", "2n ** 64n + 7n", "7"},
        {"u32", "-1n", "4294967295"},
        {"u32", "NaN", "0"},
        {"u32", "Infinity", "4294967295"},
        {"u32", "-Infinity", "0"},
        {"i32", "3000000000", "-1294967296"},
        {"i32", "-3.5", "-3"},
        {"i32", "2 ** 40 + 1.5", "1"},
        {"i32", "-(2 ** 70)", "0"},
        {"i32", "2 ** 70", "-1"},
        {"u32", "'5'", "TypeError: expected u32"},
        {"u32", "undefined", "TypeError: expected u32"},
        {"u32", "new Number(5)", "TypeError: expected u32"},
        {"i32", "true", "TypeError: expected i32"},
        {"i32", "null", "TypeError: expected i32"},
    };
    for (const auto& c : cases) {
        // Doubled braces are fmt's escape for single ones; the two bare pairs take the op and
        // argument. The catch turns an exception into "TypeError: expected u32", so results and
        // failures compare as strings alike.
        const std::string script = fmt::format(
            "try {{ String(core.ops.op_test_{}({})) }} catch (e) {{ `${{e.constructor.name}}: "
            "${{e.message}}` }}",
            c.op, c.argument);
        EXPECT_EQ(eval(script), c.expected) << c.op << "(" << c.argument << ")";
    }
}

TEST_F(JsRuntimeTest, StringsArriveAsUtf8WithLoneSurrogatesReplaced) {
    // A reference into OpState, so it shows the new contents after each script below without being
    // fetched again.
    auto& received = runtime_->op_state().get<Received>();
    eval(R"(core.ops.op_test_strings('a\uD800b\u00e9', 'x\uDC00'))");
    // EF BF BD is U+FFFD, the replacement character. The literal is split after it because b is a
    // hex digit and would otherwise be read as part of the \xBD escape.
    EXPECT_EQ(received.plain,
              "a\xEF\xBF\xBD"
              "b\xC3\xA9");
    EXPECT_EQ(received.coerced, "x\xEF\xBF\xBD");
    // One-byte strings, joined ones among them: Latin-1 is encoded, ASCII passes as it is.
    eval(R"(core.ops.op_test_strings('caf\u00e9 ' + 'au lait', 'plain ' + 'text'))");
    EXPECT_EQ(received.plain, "caf\xC3\xA9 au lait");
    EXPECT_EQ(received.coerced, "plain text");

    // The same number shows the difference: the plain conversion yields an empty string, the
    // coerced one "42".
    eval("core.ops.op_test_strings(42, 42)");
    EXPECT_EQ(received.plain, "");
    EXPECT_EQ(received.coerced, "42");

    // V8 reads a missing argument as undefined, which coerces to the text "undefined" and is no
    // string for the plain conversion.
    eval("core.ops.op_test_strings()");
    EXPECT_EQ(received.plain, "");
    EXPECT_EQ(received.coerced, "undefined");

    // The exception of a failing ToString reaches the calling script.
    EXPECT_EQ(
        eval("try { core.ops.op_test_strings('', { toString() { throw new Error('no text') } }); 'returned' }"
             " catch (e) { e.message }"),
        "no text");
    // The failed conversion replaces the "undefined" stored by the previous call, so no stale text
    // remains.
    EXPECT_EQ(received.coerced, std::nullopt);
}

TEST_F(JsRuntimeTest, ArraysAndFunctionsAreCheckedAndFunctionsKept) {
    EXPECT_EQ(eval("core.ops.op_test_array_length([1, 2, 3])"), "3");
    // An object with a length is not enough; a real array is required. The && makes the script
    // yield false for an error of another type, so a matching message proves the type as well.
    EXPECT_EQ(eval("try { core.ops.op_test_array_length({ length: 1 }) } catch (e) { e instanceof TypeError "
                   "&& e.message }"),
              "expected Array");
    EXPECT_EQ(
        eval("try { core.ops.op_test_keep_function('f') } catch (e) { e instanceof TypeError && e.message }"),
        "expected Function");
    // The returned "0" is the index used below to fetch the function from callbacks.
    EXPECT_EQ(eval("let seen = 0; core.ops.op_test_keep_function((n) => { seen += n; return `got ${n}`; })"),
              "0");

    JsRuntime::Scope scope(*runtime_);
    auto& received = runtime_->op_state().get<Received>();
    ASSERT_EQ(received.callbacks.size(), 1u);
    v8::Local<v8::Value> args[] = {v8::Number::New(scope.isolate(), 7)};
    // get makes a fresh local handle from the stored one, valid within the scope opened above. The
    // function was passed in by an earlier script that has already finished.
    auto result = runtime_->call_function(received.callbacks[0].get(scope.isolate()),
                                          v8::Undefined(scope.isolate()), args);
    ASSERT_TRUE(result);
    EXPECT_EQ(plain_string(scope.isolate(), *result), "got 7");
    // seen is a top-level let of an earlier script and stays visible to later ones, so the native
    // call's effect shows here: 0 + 7.
    EXPECT_EQ(eval("seen"), "7");
}

TEST_F(JsRuntimeTest, CompiledScriptRunsRepeatedlyWithTopLevelLexicalDeclarations) {
    // The scope inside the lambda closes before the script is first run, so the compiled result
    // has to live without the local handles made while compiling.
    auto compiled = [&] {
        JsRuntime::Scope scope(*runtime_);
        return runtime_->compile_script(
            "const hp = Number(matches.hp);\nlet note = 'x';\nclass Seen {}\n`hp ${hp * 2}`");
    }();
    ASSERT_TRUE(compiled) << compiled.error().detailed();
    // One compiled script runs three times. Its const, let and class would be redeclaration errors
    // on the second run if they landed in the global scope. The input is a string, so run 1
    // computes Number('1') * 2 and gives "hp 2".
    for (int hp = 1; hp <= 3; ++hp) {
        JsRuntime::Scope scope(*runtime_);
        eval(fmt::format("globalThis.matches = {{ hp: '{}' }}", hp));
        auto result = runtime_->run_script(*compiled);
        ASSERT_TRUE(result) << "run " << hp << ": " << result.error().detailed();
        EXPECT_EQ(plain_string(scope.isolate(), *result), fmt::format("hp {}", hp * 2));
    }
    // The script's declarations stay its own; the named classic script's are shared by later scripts.
    EXPECT_EQ(eval("typeof hp + ' ' + typeof Seen"), "undefined undefined");
    {
        JsRuntime::Scope scope(*runtime_);
        // Evaluated once as a classic script, so its const becomes a global lexical binding that
        // the next script can call.
        ASSERT_TRUE(runtime_->evaluate_script("<quorle>", "const send = (x) => `sent ${x}`;"));
    }
    EXPECT_EQ(eval("send(1)"), "sent 1");
}

TEST_F(JsRuntimeTest, CompiledScriptKeepsItsLeadingDirectives) {
    // The completion value says whether the run was strict: `this` of a plain call is undefined only then.
    constexpr const char* kProbe = "(function () { return this === undefined ? 'strict' : 'sloppy'; })()";
    struct Case {
        std::string script;
        const char* mode;
    };
    // A directive prologue is the run of string statements at the very start; comments and other
    // strings such as 'a' may come before "use strict". A newline does not end the statement when
    // the next line begins with +, so that string becomes an operand and the script stays sloppy.
    const Case cases[] = {
        {fmt::format("'use strict';\n{}", kProbe), "strict"},
        {fmt::format("\"use strict\"\nlet x = 1;\n{}", kProbe), "strict"},
        {fmt::format("// trigger\n/* note */ 'a'; \"use strict\"; {}", kProbe), "strict"},
        {fmt::format("'use strict' // why\nconst z = 1;\n{}", kProbe), "strict"},
        // No directive: the string is an operand or not at the start.
        {fmt::format("'use strict' + 1;\n{}", kProbe), "sloppy"},
        {fmt::format("'use strict'\n+ 1;\n{}", kProbe), "sloppy"},
        {fmt::format("1; 'use strict';\n{}", kProbe), "sloppy"},
        {kProbe, "sloppy"},
    };
    for (const Case& c : cases) {
        JsRuntime::Scope scope(*runtime_);
        auto compiled = runtime_->compile_script(c.script);
        ASSERT_TRUE(compiled) << c.script << ": " << compiled.error().detailed();
        // Twice: strict-mode block-scoped declarations must not clash between runs either.
        for (int run = 0; run < 2; ++run) {
            auto result = runtime_->run_script(*compiled);
            ASSERT_TRUE(result) << c.script << ": " << result.error().detailed();
            EXPECT_EQ(plain_string(scope.isolate(), *result), c.mode) << c.script;
        }
    }
    JsRuntime::Scope scope(*runtime_);
    // A script that is nothing but a directive still has a completion value: the string itself.
    auto only = runtime_->compile_script("'use strict'");
    ASSERT_TRUE(only);
    auto result = runtime_->run_script(*only);
    ASSERT_TRUE(result);
    EXPECT_EQ(plain_string(scope.isolate(), *result), "use strict");
    // A strict script's own errors keep their line.
    auto bad = runtime_->compile_script("'use strict';\nlet a = 1;\nwith (a) {}\n", "strict.js");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().line, 3);
}

// The cases with unbalanced braces guard against wrapping: put inside a block, "};
// globalThis.injected = 7; {" would close it, run the assignment and open another. The others
// cover syntax errors, strict-mode errors and errors thrown at run time, some on later lines or
// after leading whitespace.
TEST_F(JsRuntimeTest, CompiledScriptCompilesAndFailsAsWritten) {
    // Each case fails the same way compiled for runs as evaluated once as written: the same text, line,
    // column and stack, and nothing of an invalid script runs.
    const char* const cases[] = {
        "} {",
        "}; globalThis.injected = 7; {",
        "foo(",
        "let a = 1;\nlet b = 2;\nlet = = 3;\n",
        "'use strict';\nlet a = 1;\nwith (a) {}\n",
        "'use strict'; function twice() {} function twice() {} let twice;",
        "x = 1 // no end\n/* open",
        "'use strict'; null.x",
        "// note\n\"use strict\"; undefinedName",
        "const hp = 1;\n  null.y",
        "'use strict'\nfunction f() { throw new Error('deep'); }\nf();",
        "\t`${(() => { throw new TypeError('in template') })()}`",
    };
    for (const char* script : cases) {
        JsRuntime::Scope scope(*runtime_);
        // The reference result. Both ways get the same file name because the name appears in the
        // stacks compared below.
        auto as_written = runtime_->evaluate_script("t.js", script);
        ASSERT_FALSE(as_written) << script;
        // By now some cases have left globals behind: the const hp of "const hp = 1;\n  null.y" is
        // a global binding. The compiled copy has to reach its own null.y error instead of failing
        // on a second hp.
        auto compiled = runtime_->compile_script(script, "t.js");
        // Invalid text fails while compiling and the rest while running. The default-constructed
        // result stands in when there was nothing to run, and the error is then taken from
        // compiled.
        auto run = compiled ? runtime_->run_script(*compiled) : JsRuntime::ValueOrException();
        const JsException& error = compiled ? run.error() : compiled.error();
        ASSERT_TRUE(!compiled || !run) << script;
        EXPECT_EQ(error.text, as_written.error().text) << script;
        EXPECT_EQ(error.stack, as_written.error().stack) << script;
        EXPECT_EQ(error.line, as_written.error().line) << script;
        EXPECT_EQ(error.column, as_written.error().column) << script;
    }
    EXPECT_EQ(eval("typeof injected"), "undefined");
}

// Function declarations become global while const and let names do not, and this has to hold over
// repeated runs. In the hoisting case seen is "function" before the throw, and typeof early
// afterwards adds the second "function".
TEST_F(JsRuntimeTest, CompiledScriptDeclaresTopLevelFunctionsGlobally) {
    struct Case {
        const char* script;
        const char* check;  // evaluated after the run
        const char* expected;
    };
    // The last entry pairs var both with function both, which is legal at the top level but a
    // redeclaration error inside a block. The function is hoisted first and the assignment then
    // replaces it, so typeof gives "number".
    const Case cases[] = {
        {"'use strict'; function strictOne() { return 's1'; }", "strictOne()", "s1"},
        {"'use strict'\nasync function strictAsync() {}\nfunction* strictGen() {}",
         "typeof strictAsync + typeof strictGen", "functionfunction"},
        // Global before the body runs, even when the body throws first.
        {"'use strict'; globalThis.seen = typeof early; throw 1; function early() {}", "seen + typeof early",
         "functionfunction"},
        {"sloppyHoisted.result = 'h'; function sloppyHoisted() {}", "sloppyHoisted.result", "h"},
        // Declared names that are no functions stay the script's own.
        {"'use strict'; const notGlobal = function named() {}; let o = { function: 1 };",
         "typeof notGlobal + typeof named", "undefinedundefined"},
        // Valid as written but not inside a block: runs as written.
        {"var both = 1; function both() {}; both", "typeof both", "number"},
    };
    for (const Case& c : cases) {
        {
            JsRuntime::Scope scope(*runtime_);
            auto compiled = runtime_->compile_script(c.script);
            ASSERT_TRUE(compiled) << c.script << ": " << compiled.error().detailed();
            // The results are dropped because one case throws on purpose; what counts is the
            // global state that the check reads. The second run shows that declaring the functions
            // again does not clash.
            for (int run = 0; run < 2; ++run) (void)runtime_->run_script(*compiled);
        }
        EXPECT_EQ(eval(c.check), c.expected) << c.script;
    }
}

// Sloppy mode is visible through the receiver: called with undefined, a sloppy function sees the
// global object as this, so the comparison gives true and the joined text is "true,xy".
TEST_F(JsRuntimeTest, CompiledFunctionsAreSloppyAndRunOnlyWhenCalled) {
    JsRuntime::Scope scope(*runtime_);
    const std::string_view params[] = {"a", "b"};
    auto function = runtime_->compile_function(
        params,
        "globalThis.called = (globalThis.called || 0) + 1; return [this === globalThis, a + b].join()");
    ASSERT_TRUE(function) << function.error().detailed();
    // Read before the first call: compiling must not have run the body, which would have set
    // called.
    EXPECT_EQ(eval("typeof called"), "undefined");
    const v8::Local<v8::Value> args[] = {js_string(scope.isolate(), "x"), js_string(scope.isolate(), "y")};
    auto result = runtime_->call_function(*function, v8::Undefined(scope.isolate()), args);
    ASSERT_TRUE(result);
    EXPECT_EQ(plain_string(scope.isolate(), *result), "true,xy");

    // The body ends where an operand is expected, and the error carries the name passed in, so a
    // caller can tell which source it came from.
    auto bad = runtime_->compile_function(params, "return a +", "maker.js");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "SyntaxError: Unexpected end of input");
    EXPECT_EQ(bad.error().resource_name, "maker.js");
}

// Covers the prelude for both run_script and call_function: it runs ahead of the main code, its
// exception takes the place of the result, and microtasks it queues wait until the main code is
// done.
TEST_F(JsRuntimeTest, APreludeRunsFirstInTheSameHostCall) {
    eval("globalThis.order = []");
    JsRuntime::Scope scope(*runtime_);
    v8::Isolate* isolate = scope.isolate();
    const std::string_view params[] = {"value"};
    // The throw comes first, so a refused call leaves no trace in order. Otherwise it logs, queues
    // a microtask and returns an object, which call_function hands on as the argument.
    auto prelude = runtime_->compile_function(
        params,
        "if (value === 'throw') throw new TypeError('no ' + value);"
        "order.push('prelude ' + value); Promise.resolve().then(() => order.push('microtask'));"
        "return { value };");
    ASSERT_TRUE(prelude) << prelude.error().detailed();
    const v8::Local<v8::Value> ok[] = {js_string(isolate, "ok")};
    const v8::Local<v8::Value> fails[] = {js_string(isolate, "throw")};

    auto script = runtime_->compile_script("order.push('script'); order.length");
    ASSERT_TRUE(script);
    // The microtask is queued before the script starts, yet it is logged last: a checkpoint
    // between the two would have given prelude, microtask, script.
    auto ran = runtime_->run_script(*script, {.function = *prelude, .args = ok});
    ASSERT_TRUE(ran) << ran.error().detailed();
    EXPECT_EQ(eval("order.join()"), "prelude ok,script,microtask") << "one checkpoint, after the script";
    auto refused = runtime_->run_script(*script, {.function = *prelude, .args = fails});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "TypeError: no throw");

    // Emptying the array in place keeps the same global object for the functions that were already
    // compiled.
    eval("order.length = 0");
    // The parentheses make this a function expression, whose value is the script's completion
    // value. It reports its receiver, argument count and first argument.
    auto callee = runtime_->evaluate_script(
        "f.js",
        "(function () { 'use strict'; order.push('callee'); return [typeof this, arguments.length,"
        " arguments[0].value].join(); })");
    ASSERT_TRUE(callee);
    auto called = runtime_->call_function(callee->As<v8::Function>(), {.function = *prelude, .args = ok});
    ASSERT_TRUE(called) << called.error().detailed();
    // typeof this is "undefined" because the callee is strict and no receiver was supplied. The
    // single argument is the prelude's returned object, whose value is "ok".
    EXPECT_EQ(plain_string(isolate, *called), "undefined,1,ok");
    EXPECT_EQ(eval("order.join()"), "prelude ok,callee,microtask");
    auto not_called =
        runtime_->call_function(callee->As<v8::Function>(), {.function = *prelude, .args = fails});
    ASSERT_FALSE(not_called);
    EXPECT_EQ(not_called.error().text, "TypeError: no throw");
    // Unchanged from the previous check, so neither the prelude's own entry nor the callee's was
    // added when the prelude threw.
    EXPECT_EQ(eval("order.join()"), "prelude ok,callee,microtask");
}

TEST_F(JsRuntimeTest, ExceptionsDescribeWhatWasThrownAndWhere) {
    JsRuntime::Scope scope(*runtime_);
    auto syntax = runtime_->compile_script("let a = 1;\nlet b = 2;\nlet = = 3;\n");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().line, 3);
    // Without a name given to compile_script, the resource name is empty.
    EXPECT_EQ(syntax.error().resource_name, "");
    EXPECT_TRUE(syntax.error().text->starts_with("SyntaxError: ")) << *syntax.error().text;

    auto named = runtime_->compile_script("x = ;", "trigger.js");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().resource_name, "trigger.js");
    EXPECT_EQ(named.error().line, 1);
    // Columns count from 1: in "x = ;" the unexpected semicolon is the fifth character.
    EXPECT_EQ(named.error().column, 5);

    struct Case {
        const char* script;
        std::optional<std::string> text;
    };
    // A thrown string is used as it is and an Error gives name and message. An object whose
    // toString throws has no text at all, which is distinct from an empty text.
    const Case cases[] = {
        {"throw 'plain words'", "plain words"},
        {"throw new RangeError('too far')", "RangeError: too far"},
        {"throw { toString() { throw new Error('again') } }", std::nullopt},
    };
    for (const auto& c : cases) {
        auto compiled = runtime_->compile_script(c.script);
        ASSERT_TRUE(compiled);
        auto run = runtime_->run_script(*compiled);
        ASSERT_FALSE(run) << c.script;
        EXPECT_EQ(run.error().text, c.text) << c.script;
    }
    auto thrown = runtime_->evaluate_script("module-a.js", "function f() { throw new Error('deep'); }\nf();");
    ASSERT_FALSE(thrown);
    EXPECT_NE(thrown.error().detailed().find("Error: deep\n    at f (module-a.js:1:22)"), std::string::npos)
        << thrown.error().detailed();
}

// The loop never ends by itself, so the run can return only through termination, which V8 lets
// another thread request.
TEST_F(JsRuntimeTest, AStoppedRunSaysItWasStopped) {
    JsRuntime::Scope scope(*runtime_);
    auto endless = runtime_->compile_script("for (;;) {}");
    ASSERT_TRUE(endless);
    v8::Isolate* isolate = runtime_->isolate();
    std::thread stopper([isolate] {
        // Gives the main thread time to enter the loop, so that running script is what gets
        // interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        isolate->TerminateExecution();
    });
    auto run = runtime_->run_script(*endless);
    // Joined before the cancel, so the request cannot arrive after it, and before the assertion
    // below, whose early return would destroy a joinable thread and end the process.
    stopper.join();
    // Clears any termination still pending, so the isolate can run script again.
    isolate->CancelTerminateExecution();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().detailed(), kStoppedText);
}

// Handles are created, moved and erased while the runtime lives, then outlast it. Those left must
// turn empty when it goes, and their own destruction afterwards must cope with the isolate being
// gone.
TEST_F(JsRuntimeTest, TrackedHandlesOutliveTheirRuntime) {
    std::vector<TrackedGlobal<v8::Function>> kept;
    std::optional<CompiledScript> script;
    {
        JsRuntime::Scope scope(*runtime_);
        for (int i = 0; i < 20; ++i) {
            // fmt fills the braces with the number, so the scripts are "() => 0" up to "() => 19",
            // each giving its own function.
            auto value = runtime_->evaluate_script("f.js", fmt::format("() => {}", i));
            ASSERT_TRUE(value);
            kept.push_back(runtime_->track(value->As<v8::Function>()));  // moves as the vector grows
        }
        auto compiled = runtime_->compile_script("1 + 1");
        ASSERT_TRUE(compiled);
        script = std::move(*compiled);
        // Erasing from the middle moves the 16 later handles down by one, which exercises move
        // assignment on handles that are in use.
        kept.erase(kept.begin() + 3);
        EXPECT_FALSE(kept.front().empty());
    }
    runtime_.reset();
    for (const auto& handle : kept) EXPECT_TRUE(handle.empty());
    // Destroys the handles and then the compiled script explicitly, after their runtime, which is
    // the order under test.
    kept.clear();
    script.reset();
}

TEST(JsRuntimeCreation, RejectsBadExtensionsAndReportsFailingExtensionModules) {
    asio::io_context io;
    // Returns the error's description, or "created" when creation unexpectedly succeeds, so a
    // comparison shows either outcome.
    const auto failure = [&](std::vector<Extension> extensions) {
        RuntimeOptions options;
        options.extensions = std::move(extensions);
        auto created = JsRuntime::create(io, std::move(options));
        return created ? std::string("created") : created.error().full_description();
    };
    // Both extensions register op_counter_add; a repeated op name is an error instead of the later
    // one replacing the first.
    EXPECT_EQ(failure({counter_extension(0), counter_extension(1)}),
              "Op op_counter_add of extension counter is already registered");

    Extension plain_module;
    plain_module.name = "bad";
    plain_module.modules = {{"file:///bad.js", "export {}"}};
    EXPECT_EQ(failure({plain_module}), "Module file:///bad.js of extension bad must have an ext: specifier");

    Extension throwing;
    throwing.name = "throwing";
    throwing.modules = {{"ext:throwing/main.js", "throw new Error('not today');"}};
    const std::string text = failure({throwing});
    // Only the beginning and the thrown error's text are compared, so the details around them may
    // vary.
    EXPECT_TRUE(text.starts_with("Failed to evaluate extension module ext:throwing/main.js")) << text;
    EXPECT_NE(text.find("Error: not today"), std::string::npos) << text;
}

// The extension using the op is listed before the one providing it. Installing and evaluating one
// extension at a time would therefore fail, as the op would not exist yet.
TEST(JsRuntimeCreation, ExtensionModulesRunAfterEveryOpAndStateIsInstalled) {
    asio::io_context io;
    // The first extension's module uses the op and state of the second.
    Extension first;
    first.name = "first";
    first.modules = {{"ext:first/main.js", "globalThis.fromModule = core.ops.op_counter_add(1);"}};
    RuntimeOptions options;
    options.extensions.push_back(std::move(first));
    options.extensions.push_back(counter_extension(41));
    auto created = JsRuntime::create(io, std::move(options));
    ASSERT_TRUE(created) << created.error().full_description();
    // The module puts its result on globalThis, where a later script can read it: the start of 41
    // plus 1.
    EXPECT_EQ(eval_text(**created, "fromModule"), "42");
}

TEST(JsRuntimeThreads, RuntimesOfOneThreadTakeTurnsAndGoInAnyOrder) {
    // On a thread of its own, which starts with no isolate entered.
    std::thread([] {
        asio::io_context io;
        // A failed creation gives an empty pointer, so the caller's ASSERT can stop the case
        // before the runtime is used.
        auto make = [&](const char* name) {
            auto runtime = JsRuntime::create(io, {});
            EXPECT_TRUE(runtime);
            if (!runtime) return std::unique_ptr<JsRuntime>();
            eval_text(**runtime, fmt::format("globalThis.name = '{}'", name));
            return std::move(*runtime);
        };
        auto a = make("a");
        auto b = make("b");
        ASSERT_TRUE(a && b);
        // Switching from a to b and back shows that each call enters the right isolate: both have
        // a global called name, but with different values.
        EXPECT_EQ(eval_text(*a, "name") + eval_text(*b, "name") + eval_text(*a, "name"), "aba");
        {
            JsRuntime::Scope outer(*a);
            // Runs b while a is entered. Afterwards a has to be current again, or later work in
            // the outer scope would act on the wrong isolate.
            EXPECT_EQ(eval_text(*b, "name"), "b") << "one runtime's scope inside another's";
            EXPECT_EQ(v8::Isolate::GetCurrent(), a->isolate());
            EXPECT_EQ(eval_text(*a, "name"), "a");
        }
        // The first made goes first while the second is the one last used, then the other way round.
        a.reset();
        EXPECT_EQ(eval_text(*b, "name"), "b");
        // Here the newest runtime goes first, and b, the older one, still has to work after it.
        auto c = make("c");
        ASSERT_TRUE(c);
        EXPECT_EQ(eval_text(*b, "name"), "b");
        c.reset();
        EXPECT_EQ(eval_text(*b, "name"), "b");
        b.reset();
        // TryGetCurrent is used because it can report that there is no current isolate.
        EXPECT_EQ(v8::Isolate::TryGetCurrent(), nullptr) << "no isolate is left entered";
        auto d = make("d");
        ASSERT_TRUE(d);
        EXPECT_EQ(eval_text(*d, "name"), "d");
        d.reset();
        EXPECT_EQ(v8::Isolate::TryGetCurrent(), nullptr);
    }).join();
}

TEST(JsRuntimeThreads, RuntimesOnTwoThreadsRunAtOnce) {
    // Each thread builds its own io_context and runtime, so the two share nothing but the process.
    // Failures are written to out as text and then show up in the comparison on the main thread.
    const auto work = [](int base, std::string& out) {
        asio::io_context io;
        RuntimeOptions options;
        options.extensions.push_back(counter_extension(static_cast<std::uint32_t>(base)));
        auto runtime = JsRuntime::create(io, std::move(options));
        if (!runtime) {
            out = runtime.error().message();
            return;
        }
        // Five timers at 0, 5, 10, 15 and 20 ms each add 1 and log the new total. Starting at 100,
        // the log reads 101 to 105.
        eval_text(**runtime, R"(
            globalThis.log = [];
            for (let i = 0; i < 5; ++i) setTimeout(() => log.push(core.ops.op_counter_add(1)), 5 * i);
        )");
        // The log is read after the loop has run, as the pushes happen in timer callbacks.
        auto ran = (*runtime)->run_event_loop();
        out = ran ? eval_text(**runtime, "log.join(',')") : ran.error().message();
    };
    std::string a;
    std::string b;
    // std::thread copies its arguments, so std::ref is needed for the worker to write into the
    // caller's string. The strings are read only after both joins.
    std::thread first(work, 0, std::ref(a));
    std::thread second(work, 100, std::ref(b));
    first.join();
    second.join();
    EXPECT_EQ(a, "1,2,3,4,5");
    EXPECT_EQ(b, "101,102,103,104,105");
}

}  // namespace
}  // namespace quorle::script
