#ifndef QUARVO_MATH_MATHFUNCTIONS_H
#define QUARVO_MATH_MATHFUNCTIONS_H

#include <Quarvo/Export.h>

namespace Quarvo
{
namespace Math
{

/// Scalar functions on floats, in radians.
class QUARVO_API TMath
{
public:
    /// Pi rounded to float.
    static constexpr float Pi = 3.14159265358979323846f;
    /// Pi / 2 rounded to float (1.5707964f), which is also what ASin(1) returns.
    static constexpr float HalfPi = 1.57079632679489661923f;

    /// The arcsine, in [-pi/2, pi/2]. Arguments a rounding error outside [-1, 1] are clamped
    /// first: sines read off a rotation matrix can overshoot by an ulp, and the angle must not
    /// become NaN then. The sign of a zero argument is kept; NaN stays NaN.
    static float ASin(float v);

    /// The arccosine, in [0, pi], with the same clamping as ASin.
    static float ACos(float v);

    /// The angle of the point (x, y) from the positive x axis, in [-pi, pi]; note the argument
    /// order y, x. The origin gives 0.
    static float ATan(float y, float x);

    /// 1 / sqrt(v), computed exactly rather than estimated. Zero gives +infinity and a negative
    /// argument NaN; callers that may pass a zero length test for it first.
    static float InvSqrt(float v);
};

} // namespace Math
} // namespace Quarvo

#endif
