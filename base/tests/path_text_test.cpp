/*
 * Checks the two ways of showing a path: the quoted form escapes backslashes, quotes, control
 * characters and the combining accent U+0301, while the plain form leaves backslash and quote
 * alone; both turn the invalid byte 0xFF into U+FFFD.
 */
#include "base/path_text.hpp"

#include <gtest/gtest.h>

namespace quorle::base {
namespace {

TEST(PathText, QuotedFormEscapesWhatCannotBeShownAsItIs) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/p/quorle/Forest/aliases", "\"/home/p/quorle/Forest/aliases\""},
        {"C:\\Users\\p\\quorle", "\"C:\\\\Users\\\\p\\\\quorle\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
        {"bell\x07", "\"bell\\u{7}\""},
        {"e\u0301", "\"e\\u{301}\""},
        {"Wald \u00e4\u4e2d\U0001F600", "\"Wald \u00e4\u4e2d\U0001F600\""},
        {"bad\xFF", "\"bad\uFFFD\""},
    };
    for (const auto& [path, quoted] : cases) EXPECT_EQ(quoted_path(path), quoted) << path;
    EXPECT_EQ(plain_path("C:\\x\xFF\"y"), "C:\\x\uFFFD\"y");
}

}  // namespace
}  // namespace quorle::base
