/*
 * Checks character properties and lower-casing where ASCII rules or the user's locale would give
 * another answer.
 */
#include "base/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace quorle::base {
namespace {

TEST(Unicode, FollowsUnicodePropertiesNotAsciiOnes) {
    // U+0345 is a combining mark that has the Alphabetic property; U+0301 in the next list is one
    // without it.
    for (char32_t c : {U'a', U'Z', U'é', U'ß', U'ж', U'中', U'7', U'٣', U'Ⅻ', U'½', U'\u0345'}) {
        EXPECT_TRUE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : {U'_', U'-', U'.', U'/', U' ', U'\u0301', U'😀'}) {
        EXPECT_FALSE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : {U' ', U'\t', U'\n', U'\u00A0', U'\u2028', U'\u3000'}) EXPECT_TRUE(is_whitespace(c));
    EXPECT_FALSE(is_whitespace(U'\u200B'));
}

TEST(Unicode, LowerCasesFully) {
    EXPECT_EQ(to_lower_full("INFO"), "info");
    EXPECT_EQ(to_lower_full("ÄÖÜ Straße"), "äöü straße");
    // One character becomes two: i and the combining dot U+0307.
    EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
}

TEST(Unicode, LowerCasingIgnoresTheUsersLanguage) {
    UErrorCode status = U_ZERO_ERROR;
    // The default locale is shared by the whole process, so it is put back before the result is
    // checked.
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string lower = to_lower_full("INFO");
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(lower, "info");
}

}  // namespace
}  // namespace quorle::base
