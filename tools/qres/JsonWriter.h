#ifndef QUARVO_TOOLS_QRES_JSONWRITER_H
#define QUARVO_TOOLS_QRES_JSONWRITER_H

#include <ostream>
#include <string_view>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// Writes one JSON document to a stream, indented, as values arrive. Strings are emitted as
/// valid UTF-8 whatever bytes they hold (an invalid sequence becomes U+FFFD), and a number that
/// is not finite becomes null, so the output always parses.
class TJsonWriter
{
public:
    explicit TJsonWriter(std::ostream& out) : m_Out(out) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    /// The name of the next member of the current object.
    TJsonWriter& Key(std::string_view name);

    TJsonWriter& String(std::string_view text);
    /// The shortest text that reads back as `value`.
    TJsonWriter& Number(double value);
    /// The shortest text that reads back as the float `value` (0.3, not the double nearest to
    /// the float, 0.30000001192092896).
    TJsonWriter& Number(float value);
    TJsonWriter& Integer(long long value);
    TJsonWriter& Unsigned(unsigned long long value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    /// Ends the document with a newline once every object and array is closed.
    void Finish();

private:
    struct TLevel
    {
        bool isObject;
        int count;
    };

    void BeforeValue();
    void Open(char bracket, bool isObject);
    void Close(char bracket);
    void NewLine();
    void WriteQuoted(std::string_view text);
    // Writes `text` as the next value, as it stands.
    TJsonWriter& Literal(std::string_view text);

    std::ostream& m_Out;
    std::vector<TLevel> m_Levels;
    bool m_AfterKey = false;
};

} // namespace Qres
} // namespace Quarvo

#endif
