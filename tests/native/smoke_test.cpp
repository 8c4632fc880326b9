/*
 * Checks that a Guarded value whose holder threw stays poisoned and refuses copy and replace.
 */
#include <gtest/gtest.h>
#include "guarded.h"

TEST(Guarded, PoisonStaysAfterAFailedHolder) {
    sorumika::Guarded<int> g(1);
    EXPECT_THROW(g.with([](int&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_TRUE(g.poisoned());
    EXPECT_FALSE(g.copy().has_value());
    EXPECT_FALSE(g.replace(2));
}
