#ifndef QUARVO_SRC_RESOURCES_XMLWRITING_H
#define QUARVO_SRC_RESOURCES_XMLWRITING_H

#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Appends the UTF-8 form of `text` as XML character data: '&', '<', '>' and '"' become entity
/// references, and a carriage return a character reference, because the parser would otherwise
/// turn it into a line feed.
void AppendEscapedText(std::string& out, const std::u16string& text);

/// Appends the UTF-8 form of `text` for a double-quoted attribute value: as AppendEscapedText,
/// and tabs and line feeds become character references too, because the parser would otherwise
/// turn them into blanks.
void AppendEscapedAttribute(std::string& out, const std::u16string& text);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
