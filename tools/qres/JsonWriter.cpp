/*
 * Writes JSON to a stream, pretty-printed with two spaces per nesting level. m_Levels holds one
 * entry per open object or array, with the number of values written into it so far; BeforeValue
 * uses these to place commas and line breaks. m_AfterKey keeps the value that follows a key on the
 * key's line. Strings are escaped, and bytes that do not form valid UTF-8 become U+FFFD.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace Quarvo
{
namespace Qres
{

namespace
{

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t ValidSequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t minimum;
    std::uint32_t code;
    // ASCII is a single-byte sequence.
    if (lead < 0x80)
    {
        return 1;
    }
    // The lead byte's high bits give the sequence length and the smallest code point that length
    // may encode, so overlong forms are rejected. For example, C0 80 decodes to 0, which is below
    // 0x80, so the result is 0.
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    }
    else
    {
        // A continuation byte (10xxxxxx), or a byte from 0xF8 up, cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() < length)
    {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((byte(i) & 0xC0) != 0x80)
        {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Surrogates and values above U+10FFFF are not Unicode scalar values, so they are rejected;
    // for example, ED A0 80 decodes to 0xD800.
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

// The shortest text that reads back as `value` in its own type.
template <class T>
std::string ShortestText(T value)
{
    // to_chars with no format argument gives the shortest text that reads back to the same value,
    // e.g. 0.1f as "0.1" rather than its longer double expansion.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

} // namespace

void TJsonWriter::NewLine()
{
    m_Out << '\n';
    for (std::size_t i = 0; i < m_Levels.size(); ++i)
    {
        m_Out << "  ";
    }
}

// The value after a key adds nothing, since Key has already placed it. Otherwise, inside a
// container, every value but the first is preceded by a comma, and each value starts on its own
// line.
void TJsonWriter::BeforeValue()
{
    if (m_AfterKey)
    {
        m_AfterKey = false;
        return;
    }
    if (!m_Levels.empty())
    {
        if (m_Levels.back().count++ > 0)
        {
            m_Out << ',';
        }
        NewLine();
    }
}

void TJsonWriter::Open(char bracket, bool isObject)
{
    BeforeValue();
    m_Out << bracket;
    m_Levels.push_back({isObject, 0});
}

// An empty container closes on the same line, giving {} or []. A non-empty one closes on a new
// line at the parent's indentation, because its level has already been popped.
void TJsonWriter::Close(char bracket)
{
    const bool empty = m_Levels.back().count == 0;
    m_Levels.pop_back();
    if (!empty)
    {
        NewLine();
    }
    m_Out << bracket;
}

TJsonWriter& TJsonWriter::BeginObject()
{
    Open('{', true);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject()
{
    Close('}');
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray()
{
    Open('[', false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray()
{
    Close(']');
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name)
{
    BeforeValue();
    WriteQuoted(name);
    m_Out << ": ";
    m_AfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view text)
{
    BeforeValue();
    WriteQuoted(text);
    return *this;
}

TJsonWriter& TJsonWriter::Number(double value)
{
    // NaN and infinities have no JSON form, so they are written as null.
    return std::isfinite(value) ? Literal(ShortestText(value)) : Null();
}

TJsonWriter& TJsonWriter::Number(float value)
{
    return std::isfinite(value) ? Literal(ShortestText(value)) : Null();
}

TJsonWriter& TJsonWriter::Literal(std::string_view text)
{
    BeforeValue();
    m_Out << text;
    return *this;
}

TJsonWriter& TJsonWriter::Integer(long long value)
{
    BeforeValue();
    m_Out << value;
    return *this;
}

TJsonWriter& TJsonWriter::Unsigned(unsigned long long value)
{
    BeforeValue();
    m_Out << value;
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value)
{
    BeforeValue();
    m_Out << (value ? "true" : "false");
    return *this;
}

TJsonWriter& TJsonWriter::Null()
{
    BeforeValue();
    m_Out << "null";
    return *this;
}

void TJsonWriter::Finish()
{
    m_Out << '\n';
    m_Out.flush();
}

void TJsonWriter::WriteQuoted(std::string_view text)
{
    static const char* const kHex = "0123456789abcdef";
    m_Out << '"';
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
        {
            m_Out << '\\' << static_cast<char>(c);
            ++i;
        }
        else if (c < 0x20)
        {
            switch (c)
            {
            case '\n':
                m_Out << "\\n";
                break;
            case '\r':
                m_Out << "\\r";
                break;
            case '\t':
                m_Out << "\\t";
                break;
            default:
                m_Out << "\\u00" << kHex[c >> 4] << kHex[c & 0xF];
            }
            ++i;
        }
        else
        {
            const std::size_t length = ValidSequenceLength(text.substr(i));
            if (length == 0)
            {
                m_Out << "\\ufffd";
                ++i;
            }
            else
            {
                m_Out.write(text.data() + i, static_cast<std::streamsize>(length));
                i += length;
            }
        }
    }
    m_Out << '"';
}

} // namespace Qres
} // namespace Quarvo
