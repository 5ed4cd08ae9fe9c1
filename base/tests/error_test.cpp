/*
 * Checks the text built from a chain of errors: each context call wraps the error before it, so
 * the last one added comes first in the description.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace quorle::base {
namespace {

TEST(Error, FullDescriptionListsCausesOnePerLineAfterABlankLine) {
    EXPECT_EQ(Error("alone").full_description(), "alone");
    const Error chain = Error("inner").context("middle").context("outer");
    EXPECT_EQ(chain.message(), "outer");
    EXPECT_EQ(chain.full_description(), "outer\n\nCaused by:\nmiddle\ninner");
    ASSERT_NE(chain.cause(), nullptr);
    EXPECT_EQ(chain.cause()->message(), "middle");
}

}  // namespace
}  // namespace quorle::base
