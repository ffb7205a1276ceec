#include <Quarvo/Resource/SceneLoader/SceneLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

TSceneLoader::TSceneLoader() = default;
TSceneLoader::~TSceneLoader() = default;

void TSceneLoader::Cleanup() {}

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
