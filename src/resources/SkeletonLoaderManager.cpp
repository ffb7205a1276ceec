#include <Quarvo/Resource/resources/SkeletonLoaderManager.h>

#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

TSkeletonLoaderManager& TSkeletonLoaderManager::GetSingleton()
{
    // Built on first use and destroyed at exit; a constructor that throws leaves it unbuilt, so
    // the next call tries again.
    static TSkeletonLoaderManager registry;
    return registry;
}

TSkeletonLoaderManager::TSkeletonLoaderManager()
{
    Register(TSharedPtr<TSkeletonLoader>(new TXMLSkeletonLoader()));
}

TSkeletonLoaderManager::~TSkeletonLoaderManager() = default;

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo
