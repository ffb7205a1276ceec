#ifndef QUARVO_MATH_MATH_H
#define QUARVO_MATH_MATH_H

// Everything of the math layer in one include.
#include <Quarvo/Math/Geometry.h>
#include <Quarvo/Math/MathFunctions.h>
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Math/UniformGrid2.h>
#include <Quarvo/Math/Vec3.h>

#endif
