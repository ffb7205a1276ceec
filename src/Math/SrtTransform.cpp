/*
 * Keeps a cached 3x4 row-major matrix, scale times rotation with translation in the fourth column,
 * built from the public scale, rotation and translation fields. Every reader calls Refresh first,
 * which rebuilds only while changed is set, so code that edits a field must set changed.
 */
#include <Quarvo/Math/SrtTransform.h>

namespace Quarvo
{
namespace Math
{

TSrtTransform::TSrtTransform() : scale(1.0f), changed(true), m_Matrix{}
{
    // changed starts true, so the identity-based matrix is built at once.
    Refresh();
}

const float* TSrtTransform::GetMatrix() const
{
    Refresh();
    return m_Matrix;
}

Vec3 TSrtTransform::TransformPoint(const Vec3& p) const
{
    Refresh();
    const float* a = m_Matrix;
    return Vec3(a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3],
                a[4] * p.x + a[5] * p.y + a[6] * p.z + a[7],
                a[8] * p.x + a[9] * p.y + a[10] * p.z + a[11]);
}

Vec3 TSrtTransform::TransformVector(const Vec3& v) const
{
    Refresh();
    const float* a = m_Matrix;
    return Vec3(a[0] * v.x + a[1] * v.y + a[2] * v.z, a[4] * v.x + a[5] * v.y + a[6] * v.z,
                a[8] * v.x + a[9] * v.y + a[10] * v.z);
}

void TSrtTransform::Refresh() const
{
    if (!changed)
    {
        return;
    }
    const float t[3] = {translation.x, translation.y, translation.z};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Uniform scale multiplies every rotation entry: scale 2 on the identity rotation puts
            // 2 on the diagonal.
            m_Matrix[row * 4 + column] = scale * rotation(row, column);
        }
        m_Matrix[row * 4 + 3] = t[row];
    }
    changed = false;
}

} // namespace Math
} // namespace Quarvo
