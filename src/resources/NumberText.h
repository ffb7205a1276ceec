#ifndef QUARVO_SRC_RESOURCES_NUMBERTEXT_H
#define QUARVO_SRC_RESOURCES_NUMBERTEXT_H

#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Reads up to `count` floats from `text` into `values` the way sscanf with the format
/// "%f %f ..." does, and returns how many it read: blanks before each number are skipped, numbers
/// may follow each other without a blank when the text allows it ("1-2"), and whatever follows
/// the last number is ignored. The text is read in the "C" locale whatever the process locale
/// is. Decimal, infinity and NaN spellings and hexadecimal floats are taken as scanf takes them;
/// values beyond the float range become infinities or zeros (or subnormals).
int ReadFloats(const std::u16string& text, float* values, int count);

/// "File version is not supported: version " + `found` (as the file writes it, or "none") +
/// "; this reads " + `supported` (such as "6.0 and 6.1").
std::string UnsupportedVersionMessage(const std::string& found, const char* supported);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
