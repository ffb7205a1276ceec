#include <Quarvo/Resource/resources/LoaderBase.h>

namespace Quarvo
{
namespace Resource
{

TLoaderBase::TLoaderBase() = default;
TLoaderBase::~TLoaderBase() = default;

} // namespace Resource
} // namespace Quarvo
