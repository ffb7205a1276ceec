/*
 * Parses JSON text into a tree of TJson values so that tests can inspect what qres prints.
 * TJsonParser::Parse builds a private parser over a reference to the text, reads one value by
 * recursive descent starting in Value, and then requires that only white space remains. Every
 * helper advances the shared cursor m_At and reports errors through Fail, which throws
 * std::runtime_error carrying the byte offset. TJson's index operators throw on a wrong type or a
 * missing key, so lookups in a test fail loudly instead of reading defaults.
 */
#ifndef QUARVO_TESTS_TOOLS_QRES_JSONPARSE_H
#define QUARVO_TESTS_TOOLS_QRES_JSONPARSE_H

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Testing
{

/// A parsed JSON value, enough to check what qres writes: objects keep their members by name,
/// numbers are doubles, and \u escapes other than the ASCII ones are kept as "?".
struct TJson
{
    enum class EType
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    // type says which of the fields below holds the value; the other fields keep their defaults.
    EType type = EType::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<TJson> items;
    // A std::map keeps members sorted by name, so the member order of the document is not kept.
    std::map<std::string, TJson> members;

    /// The member `name` of an object; throws when there is none.
    const TJson& operator[](const std::string& name) const
    {
        // The lookup runs before the type check; on a non-object, members is empty, so found is
        // end() in any case.
        const auto found = members.find(name);
        if (type != EType::Object || found == members.end())
        {
            throw std::runtime_error("no JSON member " + name);
        }
        return found->second;
    }
    /// Item `index` of an array; throws when there is none.
    const TJson& operator[](std::size_t index) const
    {
        if (type != EType::Array || index >= items.size())
        {
            throw std::runtime_error("no JSON item " + std::to_string(index));
        }
        return items[index];
    }
    // Has does not check the type; for anything but an object, members is empty and the result is
    // false.
    bool Has(const std::string& name) const { return members.count(name) != 0; }
};

/// Parses exactly one JSON document (surrounding white space allowed); throws
/// std::runtime_error on anything that is not well-formed.
class TJsonParser
{
public:
    static TJson Parse(const std::string& text)
    {
        TJsonParser parser(text);
        TJson value = parser.Value();
        parser.SkipSpace();
        // After the value and any trailing white space, every remaining byte fails, so "{} x" or a
        // second document is rejected.
        if (parser.m_At != text.size())
        {
            parser.Fail("text after the document");
        }
        return value;
    }

private:
    // Only a reference to the text is kept, so the text must outlive the parser; Parse uses the
    // parser only within its own call.
    explicit TJsonParser(const std::string& text) : m_Text(text) {}

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("bad JSON at " + std::to_string(m_At) + ": " + what);
    }
    void SkipSpace()
    {
        while (m_At < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_At])))
        {
            ++m_At;
        }
    }
    // Peek skips white space first, so callers see the next significant character, and it fails at
    // the end so no caller reads past the text.
    char Peek()
    {
        SkipSpace();
        if (m_At >= m_Text.size())
        {
            Fail("unexpected end");
        }
        return m_Text[m_At];
    }
    void Expect(char c)
    {
        if (Peek() != c)
        {
            Fail(std::string("expected ") + c);
        }
        ++m_At;
    }
    // Literal does not skip white space; Value calls it only after Peek has already done so.
    // compare clamps a count that runs past the end, so a short tail simply fails to match.
    bool Literal(const std::string& word)
    {
        if (m_Text.compare(m_At, word.size(), word) == 0)
        {
            m_At += word.size();
            return true;
        }
        return false;
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        while (true)
        {
            if (m_At >= m_Text.size())
            {
                Fail("unterminated string");
            }
            const char c = m_Text[m_At++];
            if (c == '"')
            {
                return out;
            }
            // Raw bytes below 0x20 are rejected, while bytes of 0x80 and above are copied
            // unchanged, so UTF-8 text passes through as it is.
            if (static_cast<unsigned char>(c) < 0x20)
            {
                Fail("control character in a string");
            }
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (m_At >= m_Text.size())
            {
                Fail("unterminated escape");
            }
            const char e = m_Text[m_At++];
            // simple and meaning are parallel: the position of the escape letter in simple picks
            // the byte in meaning. For example, 'n' is at index 5, which gives '\n'.
            const std::string simple = "\"\\/bfnrt";
            const std::string meaning = "\"\\/\b\f\n\r\t";
            if (simple.find(e) != std::string::npos)
            {
                out += meaning[simple.find(e)];
            }
            else if (e == 'u')
            {
                if (m_At + 4 > m_Text.size())
                {
                    Fail("short \\u escape");
                }
                const std::string hex = m_Text.substr(m_At, 4);
                for (const char h : hex)
                {
                    if (!std::isxdigit(static_cast<unsigned char>(h)))
                    {
                        Fail("bad \\u escape");
                    }
                }
                // All four characters were checked as hex digits, so strtol reads all of them;
                // "0041" gives 0x41 'A', while "00e9" gives 0xE9, which becomes '?'.
                const long code = std::strtol(hex.c_str(), nullptr, 16);
                out += code < 0x80 ? static_cast<char>(code) : '?';
                m_At += 4;
            }
            else
            {
                Fail("bad escape");
            }
        }
    }
    TJson Value()
    {
        TJson value;
        const char c = Peek();
        if (c == '{')
        {
            value.type = TJson::EType::Object;
            ++m_At;
            if (Peek() == '}')
            {
                ++m_At;
                return value;
            }
            while (true)
            {
                const std::string name = String();
                Expect(':');
                // Assigning through the map means a repeated member name keeps only its last
                // value.
                value.members[name] = Value();
                // After a member, only a comma or '}' may follow. A trailing comma, as in
                // {"a":1,}, fails in String, which expects '"'.
                if (Peek() == ',')
                {
                    ++m_At;
                    continue;
                }
                Expect('}');
                return value;
            }
        }
        if (c == '[')
        {
            value.type = TJson::EType::Array;
            ++m_At;
            if (Peek() == ']')
            {
                ++m_At;
                return value;
            }
            while (true)
            {
                // A trailing comma in an array, as in [1,], brings Value to ']', which falls
                // through to the number branch and fails with "not a value".
                value.items.push_back(Value());
                if (Peek() == ',')
                {
                    ++m_At;
                    continue;
                }
                Expect(']');
                return value;
            }
        }
        if (c == '"')
        {
            value.type = TJson::EType::String;
            value.text = String();
            return value;
        }
        if (Literal("true") || Literal("false"))
        {
            value.type = TJson::EType::Bool;
            // Both literals end in 'e', but only "true" has 'u' before it; m_At already points
            // past the matched word.
            value.boolean = m_Text[m_At - 1] == 'e' && m_Text[m_At - 2] == 'u';
            return value;
        }
        if (Literal("null"))
        {
            return value;
        }
        const char* begin = m_Text.c_str() + m_At;
        char* end = nullptr;
        // strtod accepts forms that JSON forbids; the check on the first character keeps only text
        // starting with '-' or a digit, so "+1" and ".5" fail.
        value.number = std::strtod(begin, &end);
        if (end == begin || !(c == '-' || std::isdigit(static_cast<unsigned char>(c))))
        {
            Fail("not a value");
        }
        value.type = TJson::EType::Number;
        // The cursor moves by exactly the characters that strtod consumed.
        m_At += static_cast<std::size_t>(end - begin);
        return value;
    }

    const std::string& m_Text;
    // Byte offset of the next unread character, which Fail reports.
    std::size_t m_At = 0;
};

} // namespace Testing
} // namespace Quarvo

#endif
