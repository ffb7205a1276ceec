/*
 * Tests the exact text TJsonWriter produces: the indentation and separators of nested objects and
 * arrays, string escaping, the shortest float text that reads back, and null for non-finite
 * numbers. Each test writes into an ostringstream and compares the whole string.
 */
#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace Quarvo
{
namespace Qres
{
namespace
{

TEST(JsonWriterTest, NestsIndentsAndSeparates)
{
    std::ostringstream out;
    TJsonWriter json(out);
    json.BeginObject();
    json.Key("name").String("walk");
    json.Key("frames").Integer(-3);
    // This is the largest 64-bit unsigned value, which must print with all its digits.
    json.Key("size").Unsigned(18446744073709551615ull);
    json.Key("rate").Number(29.97);
    json.Key("looped").Bool(false);
    json.Key("empty").BeginArray().EndArray();
    json.Key("bones").BeginArray().String("a").BeginObject().EndObject().Null().EndArray();
    json.EndObject();
    // Only this test calls Finish, and only its expected text ends with a newline after the
    // closing brace.
    json.Finish();
    EXPECT_EQ(out.str(), R"({
  "name": "walk",
  "frames": -3,
  "size": 18446744073709551615,
  "rate": 29.97,
  "looped": false,
  "empty": [],
  "bones": [
    "a",
    {},
    null
  ]
}
)");
}

TEST(JsonWriterTest, StringsAreAlwaysValidJson)
{
    const struct
    {
        std::string input;
        std::string expected;
    } cases[] = {
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"tab\tline\ncr\r", R"("tab\tline\ncr\r")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xAE", "\"caf\xC3\xA9 \xF0\x9F\x8E\xAE\""},
        {"bad \xFF byte", R"("bad \ufffd byte")"},
        {"cut \xE2\x82", R"("cut \ufffd\ufffd")"},
        {"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},
        {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream out;
        TJsonWriter(out).String(c.input);
        EXPECT_EQ(out.str(), c.expected) << c.input;
    }
}

TEST(JsonWriterTest, FloatsPrintTheShortestTextThatReadsBack)
{
    std::ostringstream out;
    TJsonWriter json(out);
    // Floats print as float text, not as their double expansion: 0.3f prints as 0.3, and 1/3 in
    // float needs eight significant digits, 0.33333334.
    json.BeginArray().Number(0.3f).Number(1.0f / 3.0f).Number(-2.5e-8f).Number(0.3).EndArray();
    EXPECT_EQ(out.str(), "[\n  0.3,\n  0.33333334,\n  -2.5e-08,\n  0.3\n]");
}

TEST(JsonWriterTest, NonFiniteNumbersBecomeNull)
{
    std::ostringstream out;
    TJsonWriter json(out);
    json.BeginArray()
        .Number(std::numeric_limits<double>::infinity())
        .Number(std::numeric_limits<double>::quiet_NaN())
        .Number(0.1f)
        .EndArray();
    // JSON has no literal for infinity or NaN, so both come out as null, while the finite 0.1f
    // that follows still prints.
    EXPECT_EQ(out.str(), "[\n  null,\n  null,\n  0.1\n]");
}

} // namespace
} // namespace Qres
} // namespace Quarvo
