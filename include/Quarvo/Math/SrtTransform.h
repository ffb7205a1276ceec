#ifndef QUARVO_MATH_SRTTRANSFORM_H
#define QUARVO_MATH_SRTTRANSFORM_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Math/Vec3.h>

namespace Quarvo
{
namespace Math
{

/// A similarity transform: uniform scale, then rotation, then translation, so a point p maps to
/// translation + rotation (scale p).
///
/// The four public members are read and written directly. Whoever writes scale, rotation or
/// translation sets `changed` afterwards; the transform then rebuilds its cached 3x4 matrix the
/// next time the matrix or a point transformation is asked for, and clears the flag. A write
/// without setting the flag leaves the cache describing the old values.
///
/// The cache is rebuilt from const member functions as well, so a transform reached through a
/// const reference is never stale; this makes concurrent reads of one transform unsafe.
class QUARVO_API TSrtTransform
{
public:
    float scale;
    Con3x3f rotation;
    Vec3 translation;
    /// Mutable because the const accessors clear it when they rebuild the cache.
    mutable bool changed;

    /// Scale 1, identity rotation, zero translation, and a cache that already matches them.
    TSrtTransform();
    TSrtTransform(const TSrtTransform&) = default;
    TSrtTransform& operator=(const TSrtTransform&) = default;
    ~TSrtTransform() = default;

    /// The 3x4 matrix [scale rotation | translation], twelve floats row by row: row i holds
    /// scale rotation(i, 0..2) followed by translation component i. The pointer stays valid
    /// while the transform lives; its contents change when the cache is rebuilt.
    const float* GetMatrix() const;

    /// translation + rotation (scale p).
    Vec3 TransformPoint(const Vec3& p) const;

    /// rotation (scale v): a direction or offset, unaffected by the translation.
    Vec3 TransformVector(const Vec3& v) const;

private:
    void Refresh() const;

    mutable float m_Matrix[12];
};

} // namespace Math
} // namespace Quarvo

#endif
