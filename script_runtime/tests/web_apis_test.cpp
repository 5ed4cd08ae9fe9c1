/*
 * Runs short scripts in a runtime made anew for each test and compares what they leave behind with
 * exact text. The console tests open a log capture before the script runs and read the captured
 * lines afterwards. The others compare the value of the script's last statement, as text, with the
 * expected string, which is why numbers and booleans appear in quotes.
 */
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "script_runtime/js_runtime.hpp"
#include "script_runtime/tests/support/runtime_fixture.hpp"

namespace quorle::script {
namespace {

using testing::RuntimeTest;

class WebApisTest : public RuntimeTest {
  protected:
    // The target set here is the one the debug line must end with. A failed ASSERT in SetUp makes
    // gtest skip the test body, so no script runs without a runtime.
    void SetUp() override {
        RuntimeOptions options;
        options.console_target = "quorle_test::console";
        ASSERT_TRUE(make_runtime(std::move(options)));
    }
};

TEST_F(WebApisTest, ConsoleWritesRecordsToTheProgramLog) {
    base::log::LogCapture capture(base::log::Level::Debug);
    eval(R"(
        console.log('hp', 42, { name: 'orc', tags: ['big', 2], nested: { deep: { deeper: {} } } }, null, undefined);
        console.info([1, [2, [3]]], new Map([['k', 1n]]), Symbol('s'), -0, function named() {});
        console.warn('careful');
        console.error(new Error('broken'));
        console.debug('details');
        const loop = {}; loop.self = loop; console.log(loop);
        const sparse = []; sparse.length = 2 ** 32 - 1; console.log('sparse', sparse);
    )");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 7u);
    // Drops everything up to the first space, which differs between runs. Without a space, npos +
    // 1 wraps to 0 and the whole line is kept.
    const auto tail = [&](std::size_t i) { return lines[i].substr(lines[i].find(' ') + 1); };
    EXPECT_EQ(tail(0),
              "[INFO] hp 42 { name: 'orc', tags: [ 'big', 2 ], nested: { deep: { deeper: [Object] } } } null "
              "undefined");
    EXPECT_EQ(tail(1), "[INFO] [ 1, [ 2, [ 3 ] ] ] Map(1) { 'k' => 1n } Symbol(s) -0 [Function: named]");
    EXPECT_EQ(tail(2), "[WARN] careful");
    EXPECT_TRUE(tail(3).starts_with("[ERROR] Error: broken\n    at test.js:5:23")) << tail(3);
    EXPECT_NE(tail(4).find("[DEBUG] ("), std::string::npos);
    EXPECT_TRUE(tail(4).ends_with(") quorle_test::console: details")) << tail(4);
    EXPECT_EQ(tail(5), "[INFO] { self: [Circular] }");
    // 2 ** 32 - 1 is the greatest length an array can have, so the printer must sum it up instead
    // of visiting its elements.
    EXPECT_EQ(tail(6), "[INFO] sparse [Array(4294967295)]");
}

TEST_F(WebApisTest, ConsoleBelowTheLogLevelWritesNothing) {
    base::log::LogCapture capture(base::log::Level::Warn);
    eval("console.log('quiet'); console.debug('quieter'); console.warn('loud');");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("loud"));
}

TEST_F(WebApisTest, TextEncoderWritesUtf8) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // The first text takes 1 + 2 + 3 + 4 bytes, and a lone surrogate becomes U+FFFD (239,191,189).
    // In encodeInto `read` counts UTF-16 units and `written` counts bytes: U+1F600 and x give 2 +
    // 1 = 3 and 4 + 1 = 5.
    const Case cases[] = {
        {"new TextEncoder().encode('a\\u00e9\\u20ac\\u{1F600}').join()",
         "97,195,169,226,130,172,240,159,152,128"},
        {"new TextEncoder().encode('\\uD800').join()", "239,191,189"},
        {"new TextEncoder().encode().length", "0"},
        // A character that does not fit whole is left for the next call.
        {"const d = new Uint8Array(4); const r = new TextEncoder().encodeInto('ab\\u20ac', d); `${r.read} "
         "${r.written} ${d}`",
         "2 2 97,98,0,0"},
        {"const e = new Uint8Array(8); const s = new TextEncoder().encodeInto('\\u{1F600}x', e); `${s.read} "
         "${s.written}`",
         "3 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(WebApisTest, TextDecoderReadsUtf8) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // The truncated pair E2 82 gives one U+FFFD and the stray FF another. That expected text is
    // split before B because \xBDB would be read as a single hex escape. In the stream case the
    // first call returns nothing, hence the leading bar.
    const Case cases[] = {
        {"new TextDecoder().decode(new Uint8Array([104, 195, 169]))", "h\xC3\xA9"},
        {"new TextDecoder().decode(new Uint8Array([0xEF, 0xBB, 0xBF, 65]))", "A"},
        {"new TextDecoder('utf-8', { ignoreBOM: true }).decode(new Uint8Array([0xEF, 0xBB, 0xBF, "
         "65])).length",
         "2"},
        {"new TextDecoder().decode(new Uint8Array([65, 0xE2, 0x82, 66, 0xFF]))",
         "A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD"},
        {"new TextDecoder().decode(new Uint8Array([1, 2, 104, 105]).buffer.slice(2))", "hi"},
        {"new TextDecoder().decode(new DataView(new Uint8Array([0, 104, 105]).buffer, 1))", "hi"},
        {"new TextDecoder().decode()", ""},
        {"try { new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array([0xC3])) } catch (e) { "
         "e.name }",
         "TypeError"},
        {"try { new TextDecoder('latin1') } catch (e) { e.name }", "RangeError"},
        {"new TextDecoder(' UTF8 ').encoding", "utf-8"},
        // A character split across chunks of a stream comes out whole.
        {"const t = new TextDecoder(); t.decode(new Uint8Array([0xE2, 0x82]), { stream: true }) + '|' +"
         " t.decode(new Uint8Array([0xAC, 33]))",
         "|\xE2\x82\xAC!"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(WebApisTest, PerformanceNowCountsMillisecondsSinceCreation) {
    // Spins until 5 ms have passed, so b > a does not depend on the clock's resolution. The upper
    // bound of 10000 tells a clock that starts with the runtime from one that counts since the
    // epoch.
    EXPECT_EQ(eval("const a = performance.now(); let b = a; while (b - a < 5) b = performance.now();"
                   " a >= 0 && a < 10000 && b > a"),
              "true");
}

TEST_F(WebApisTest, WebFunctionsRejectWhatIsNotAFunction) {
    EXPECT_EQ(eval("try { setTimeout('code', 1) } catch (e) { `${e.name}: ${e.message}` }"),
              "TypeError: The callback must be a function");
    EXPECT_EQ(eval("try { queueMicrotask(1) } catch (e) { e.name }"), "TypeError");
    // The web functions must be installed as non-enumerable, or their names would be listed here.
    EXPECT_EQ(eval("Object.keys(globalThis).join()"), "");
}

}  // namespace
}  // namespace quorle::script
