#include <Quarvo/Resource/cache/CacheStrategy.h>

namespace Quarvo
{
namespace Resource
{

TCacheStrategy::~TCacheStrategy() = default;

} // namespace Resource
} // namespace Quarvo
