/*
 * Pins down edge behaviour of the TMath scalar helpers. ASin and ACos clamp inputs one ulp past
 * plus or minus one instead of returning NaN, and ASin keeps the sign of zero and passes NaN
 * through. ATan takes y before x and returns angles over the full circle from -pi to pi, with the
 * origin giving zero. InvSqrt matches one over the square root and returns infinity at zero.
 */
#include "MathTestHelpers.h"

#include <cmath>
#include <limits>

namespace MathTest
{
namespace
{

TEST(TMathTest, ASinReachesHalfPiAtTheEndsAndClampsRoundingOvershoot)
{
    // The scene writer compares the arcsine with 1.5707964f to detect gimbal lock, so the ends
    // must give exactly that float, also for sines an ulp beyond +-1.
    EXPECT_EQ(TMath::ASin(1.0f), 1.5707964f);
    EXPECT_EQ(TMath::ASin(-1.0f), -1.5707964f);
    EXPECT_EQ(TMath::ASin(1.0000001f), 1.5707964f);
    EXPECT_EQ(TMath::ASin(-1.0000001f), -1.5707964f);
    // HalfPi is the same float as the literal, so comparisons against either agree bit for bit.
    EXPECT_EQ(TMath::HalfPi, 1.5707964f);

    EXPECT_NEAR(TMath::ASin(0.5f), TMath::Pi / 6.0f, 1e-6f);
    EXPECT_TRUE(std::signbit(TMath::ASin(-0.0f)));
    EXPECT_FALSE(std::signbit(TMath::ASin(0.0f)));
    EXPECT_TRUE(std::isnan(TMath::ASin(std::numeric_limits<float>::quiet_NaN())));

    // ACos clamps the same way: one ulp past 1 must give exactly zero, and one ulp past -1 must
    // give pi, not NaN.
    EXPECT_EQ(TMath::ACos(1.0000001f), 0.0f);
    EXPECT_NEAR(TMath::ACos(-1.0000001f), TMath::Pi, 1e-6f);
}

TEST(TMathTest, ATanTakesYThenXAndCoversTheFullCircle)
{
    struct Case
    {
        float y;
        float x;
        float expected;
    };
    const float pi = TMath::Pi;
    // The origin case expects 0, so ATan(0, 0) must be defined rather than NaN. The last case uses
    // x equal to y times the square root of three, which puts the point at 30 degrees, pi / 6.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},          {1.0f, 0.0f, pi / 2},
        {0.0f, -1.0f, pi},           {-1.0f, 0.0f, -pi / 2},
        {1.0f, 1.0f, pi / 4},        {1.0f, -1.0f, 3 * pi / 4},
        {-1.0f, -1.0f, -3 * pi / 4}, {-2.0f, 2.0f, -pi / 4},
        {0.0f, 0.0f, 0.0f},          {3.0f, 3.0f * 1.7320508f, pi / 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "y " << c.y << ", x " << c.x);
        EXPECT_NEAR(TMath::ATan(c.y, c.x), c.expected, 1e-6f);
    }
}

TEST(TMathTest, InvSqrtIsTheReciprocalSquareRoot)
{
    struct Case
    {
        float v;
        float expected;
    };
    const Case cases[] = {
        {4.0f, 0.5f}, {1.0f, 1.0f}, {0.25f, 2.0f}, {2.0f, 0.70710678f}, {1e-6f, 1000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.v);
        EXPECT_FLOAT_EQ(TMath::InvSqrt(c.v), c.expected);
    }
    EXPECT_EQ(TMath::InvSqrt(0.0f), std::numeric_limits<float>::infinity());
}

} // namespace
} // namespace MathTest
