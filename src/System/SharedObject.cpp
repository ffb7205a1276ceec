#include <Quarvo/System/SharedObject.h>

namespace Quarvo
{
namespace System
{

// Defined out of line so that the class's virtual table and type information live in the library.
TSharedObject::~TSharedObject() = default;

} // namespace System
} // namespace Quarvo
