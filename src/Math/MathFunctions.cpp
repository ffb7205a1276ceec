#include <Quarvo/Math/MathFunctions.h>

#include <cmath>

namespace Quarvo
{
namespace Math
{

namespace
{

// Comparisons rather than std::clamp so that -0 and NaN pass through untouched.
float ClampUnit(float v)
{
    if (v > 1.0f)
    {
        return 1.0f;
    }
    if (v < -1.0f)
    {
        return -1.0f;
    }
    return v;
}

} // namespace

float TMath::ASin(float v)
{
    return std::asin(ClampUnit(v));
}

float TMath::ACos(float v)
{
    return std::acos(ClampUnit(v));
}

float TMath::ATan(float y, float x)
{
    return std::atan2(y, x);
}

float TMath::InvSqrt(float v)
{
    return 1.0f / std::sqrt(v);
}

} // namespace Math
} // namespace Quarvo
