/*
 * Keeps the registry of skeletal animation loaders: one function-local instance, built on first
 * use, holding a binary and an XML loader.
 */
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

TSkeletalAnimationLoaderManager& TSkeletalAnimationLoaderManager::GetSingleton()
{
    static TSkeletalAnimationLoaderManager registry;
    return registry;
}

TSkeletalAnimationLoaderManager::TSkeletalAnimationLoaderManager()
{
    // Both loaders are registered when the registry is built, the binary one first.
    Register(TSharedPtr<TSkeletalAnimationLoader>(new TBinarySkeletalAnimationLoader()));
    Register(TSharedPtr<TSkeletalAnimationLoader>(new TXMLSkeletalAnimationLoader()));
}

TSkeletalAnimationLoaderManager::~TSkeletalAnimationLoaderManager() = default;

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
