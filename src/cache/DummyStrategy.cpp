/*
 * A cache strategy whose notifications all do nothing: no resource is tracked or counted, so this
 * strategy never unloads anything.
 */
#include <Quarvo/Resource/cache/DummyStrategy.h>

namespace Quarvo
{
namespace Resource
{

TDummyStrategy::~TDummyStrategy() = default;

void TDummyStrategy::OnAddResource(TResource*) {}
void TDummyStrategy::OnRemoveResource(TResource*) {}
void TDummyStrategy::OnLoadResource(TResource*) {}
void TDummyStrategy::OnUnloadResource(TResource*) {}
void TDummyStrategy::OnUseResource(TResource*) {}
void TDummyStrategy::OnResizeResource(TResource*, unsigned int) {}

} // namespace Resource
} // namespace Quarvo
