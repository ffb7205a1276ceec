/*
 * Keeps the one registry of general animation loaders, built on first use with a binary and an XML
 * loader; the animation resource asks it for the loader of a file ID when loading and saving.
 */
#include <Quarvo/Resource/resources/GeneralAnimationLoaderManager.h>

#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>
#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

TGeneralAnimationLoaderManager& TGeneralAnimationLoaderManager::GetSingleton()
{
    // A function-local static is initialised once, on the first call.
    static TGeneralAnimationLoaderManager registry;
    return registry;
}

TGeneralAnimationLoaderManager::TGeneralAnimationLoaderManager()
{
    Register(TSharedPtr<TGeneralAnimationLoader>(new TBinaryGeneralAnimationLoader()));
    Register(TSharedPtr<TGeneralAnimationLoader>(new TXMLGeneralAnimationLoader()));
}

TGeneralAnimationLoaderManager::~TGeneralAnimationLoaderManager() = default;

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
