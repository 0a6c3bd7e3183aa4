/*
 * Checks that a ScopedClock puts a faster clock behind the free time functions and takes it away
 * when its scope ends.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaledClock, PausesAndWaitsRunFasterButProtocolTimeAddsUp)
{
    plat::ScaledClock fast(50, 1700000000);
    plat::ScopedClock use(fast);
    EXPECT_EQ(plat::WaitMs(500), 10);
    // 10 / 50 would round down to no wait, so a nonzero wait stays at least 1.
    EXPECT_EQ(plat::WaitMs(10), 1);
    EXPECT_EQ(plat::WaitMs(0), 0);
    EXPECT_EQ(plat::NowSeconds(), 1700000000);
    const auto before = plat::NowMs();
    plat::SleepMs(1000);
    EXPECT_GE(plat::NowMs() - before, 1000);
}

TEST(Clock, ScopedClockRestoresTheRealClock)
{
    plat::ScaledClock fast(10);
    {
        plat::ScopedClock use(fast);
        EXPECT_EQ(&plat::GetClock(), &fast);
    }
    EXPECT_NE(&plat::GetClock(), &fast);
    EXPECT_EQ(plat::WaitMs(500), 500);
}

}  // namespace
