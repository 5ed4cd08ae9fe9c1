/*
 * Checks ends_in_assignment, which takes script source and tells whether the script's completion
 * value comes from an assignment. The table covers operators and nesting, assignments that merely
 * appear in strings, templates, regular expressions or comments, and statements ended by automatic
 * semicolons.
 */
#include "script_runtime/last_statement.hpp"

#include <gtest/gtest.h>

namespace quorle::script {
namespace {

TEST(LastStatement, TellsAnAssignmentAtTheEndFromAnyOtherLastStatement) {
    struct Case {
        const char* source;
        bool assignment;
    };
    const Case cases[] = {
        {"target = matches[1];", true},
        {"globalThis.lastSay = matches['$2'];", true},
        {"a.b[c] += 'x'", true},
        {"x -= 1; y **= 2; z >>>= 1; w ?\?= 'a'", true},
        {"a ||= b", true},
        {"[a, b] = list", true},
        {"({ a } = object)", true},
        {"(x = 'a')", true},
        {"a = b = 'c'", true},
        {"x = 'a', y = 'b'", true},
        {"f = () => 'x'", true},
        {"x = c ? 'a' : 'b'", true},
        // Declarations and empty statements after it leave the assignment's value as the completion.
        {"x = 'a';;", true},
        {"x = 'a'; let y = 1; function f() {} class C {}", true},
        {"label: x = 'a'", true},

        {"'say ' + m[1]", false},
        {"x = 'a'; x", false},
        {"if (c) 'wave'", false},
        {"if (c) x = 'a'", false},
        {"if (c) x = 1; else y = 'b'", false},
        {"x = 'a', 'b'", false},
        {"(x = 'a', 'b')", false},
        {"c ? x = 'a' : 'b'", false},
        {"a == b", false},
        {"a === b; a != b; a <= b", false},
        {"x => y = 1", false},
        {"(x) => y = 1", false},
        {"a || (b = 'x')", false},
        {"void (x = 1)", false},
        {"f(x = 1)", false},
        {"let x = 'a'", false},
        {"for (i = 0; i < 3; i++) s = 'x'", false},
        {"{ x = 'a' }", false},
        {"", false},
        {"// nothing but a comment", false},

        // Text that only looks like an assignment.
        {"'a = b'", false},
        {"\"x = 'y'; z\"", false},
        {"`x = ${y = 1}`", false},
        {"`${`${a = 1}`}` + 'b'", false},
        {"/a=b/.test(s)", false},
        {"x = 'a' // y = 'b'", true},
        {"'say hi' /* x = 1 */", false},
        {"x = 'a'; 'say; x = b'", false},
        {"x = '}'; 'wave'", false},
        {"if (c) /=/.test(s)", false},
        {"x = a / b; y", false},
        {"x = a /= 2", true},
        {"a = b ? c : d", true},

        // Automatic semicolons.
        {"x = 'a'\n'say ' + x", false},
        {"x = 'a'\nx", false},
        {"'say hi'\nx = 1", true},
        {"x = f\n(y)", true},
        {"x = a\n+ 'b'", true},
        {"x = a\n++b", false},
        {"x = tag\n`text`", true},
        {"x = {\n  a: 1\n}\n'wave'", false},
        {"x = function () {\n}\n'wave'", false},
        {"function f() {}\n('wave')", false},
        {"x = 1 /* a\n b */ 'wave'", false},
        {"do x++; while (x < 3)\ny = 'z'", true},
        {"try { a() } catch (e) { b = 1 } finally { c = 2 }", false},
        {"switch (x) { case 1: y = 2 }", false},
        {"if (a)\n  x = 'b'", false},
        {"async function f() {}\nx = 1", true},
    };
    // EXPECT lets the remaining entries run after a mismatch, and the source in the message
    // identifies which one failed.
    for (const Case& c : cases) EXPECT_EQ(ends_in_assignment(c.source), c.assignment) << c.source;
}

}  // namespace
}  // namespace quorle::script
