#ifndef QUARVO_SYSTEM_XML_XMLESCAPE_H
#define QUARVO_SYSTEM_XML_XMLESCAPE_H

#include <Quarvo/Export.h>

#include <string>

namespace Quarvo
{
namespace System
{
namespace Xml
{

/// `text` (UTF-8) made safe for XML character data and double-quoted attribute values: '&', '<',
/// '>' and '"' become entity references; tab, line feed and carriage return become character
/// references, so that a parser hands them back instead of normalising them to blanks; the other
/// control characters, which XML 1.0 cannot carry at all, become '?'.
QUARVO_API std::string EscapeXml(const std::string& text);

} // namespace Xml
} // namespace System
} // namespace Quarvo

#endif
