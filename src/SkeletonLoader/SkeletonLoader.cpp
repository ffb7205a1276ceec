#include <Quarvo/Resource/SkeletonLoader/SkeletonLoader.h>

#include <Quarvo/Math/Vec3.h>

#include <type_traits>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

TSkeletonLoader::TSkeletonLoader()
{
    CheckRealType();
}

TSkeletonLoader::~TSkeletonLoader() = default;

void TSkeletonLoader::CheckRealType()
{
    // The math library's real type is that of its vector components.
    using TReal = decltype(Math::Vec3::x);
    if (std::is_same_v<TReal, float>)
    {
        m_RealType = 0;
    }
    else if (std::is_same_v<TReal, double>)
    {
        m_RealType = 1;
    }
}

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo
