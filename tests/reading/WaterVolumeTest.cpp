// The water-volume polynomial against golden values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reading/WaterVolume.h"

// Pins WaterVolume on three points: volumes for a mass of 1 to within 1e-12, the mass as a plain
// factor, and odd input, where a NaN in any argument gives 0 but -50 degrees is still computed.
TEST(WaterVolume, GoldenValues)
{
    struct Case {
        float m, t, p;
        double v;
    };
    const Case cases[] = {
        {1, 70, 0.6f, 1.022454312380166},
        {1, 20, 0.3f, 1.001046384276881},
        {1, 4, 0.1f, 0.9995574844038416},
        {1, 20, 20, 0.992418538390829},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WaterVolume(c.m, c.t, c.p), c.v, 1e-12) << c.t << " C, " << c.p << " MPa";
}

TEST(WaterVolume, ScalesWithTheMass)
{
    // The comparison is exact, so the mass must stay a factor applied to the finished polynomial;
    // rounding elsewhere could change the last bit.
    EXPECT_EQ(WaterVolume(2, 70, 0.6f), 2 * WaterVolume(1, 70, 0.6f));
    EXPECT_EQ(WaterVolume(0, 150, 1.6f), 0.0);
    EXPECT_EQ(WaterVolume(-3, 20, 0.3f), -3 * WaterVolume(1, 20, 0.3f));
}

TEST(WaterVolume, NoGuardOutsideTheRangeButNotANumberGivesZero)
{
    // Far outside liquid water the polynomial is still evaluated as it is.
    const double cold = WaterVolume(1, -50, 0);
    EXPECT_TRUE(std::isfinite(cold));
    EXPECT_NE(cold, 1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(WaterVolume(nan, 70, 0.6f), 0.0);
    EXPECT_EQ(WaterVolume(1, nan, 0.6f), 0.0);
    EXPECT_EQ(WaterVolume(1, 70, nan), 0.0);
}
