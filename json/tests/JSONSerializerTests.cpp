/*
 * Tests that the JSONSerializer singleton writes values as compact JSON text with no white space,
 * keeping the order of dictionary keys. They cover number formats, string escapes, data values,
 * unsupported types and nesting far deeper than recursion allows. When serialization throws, the
 * caller's buffer must be left unchanged.
 */
#include "json/JSONSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zindle::JSONSerializer;
using zindle::Value;

namespace {

// Serializes any value through the shared serializer into a new string.
std::string write(const Value& value) {
    return JSONSerializer::serializer()->serializeObject(value);
}

} // namespace

TEST(JSONSerializer, WritesCompactTextInDictionaryOrder) {
    Value list = Value::array(
        {Value::integer(1), Value::boolean(true), Value::null(), Value::string("x/y")});
    EXPECT_EQ(JSONSerializer::serializer()->serializeDictionary(Value::dictionary({{"a", list}})),
              R"({"a":[1,true,null,"x\/y"]})");
    Value one = Value::number(1);
    // The same value placed three times is written out in full each time.
    EXPECT_EQ(write(Value::array({one, one, one})), "[1,1,1]");
    EXPECT_EQ(write(Value::array({})), "[]");
    EXPECT_EQ(write(Value::dictionary({})), "{}");
    // Keys in the order the dictionary lists them, not sorted.
    EXPECT_EQ(write(Value::dictionary(
                  {{"z", Value::integer(1)}, {"a", Value::dictionary({{"m", Value::array({})}})}})),
              R"({"z":1,"a":{"m":[]}})");
}

TEST(JSONSerializer, NumberTexts) {
    struct Case {
        Value value;
        const char* text;
    };
    // Whole numbers have no decimal point, and exponents have no plus sign; negative exponents get
    // two digits ("1.5e-07"). 2^53 and 2^54 are written in full, negative zero keeps its sign,
    // infinities become ±1e999 and NaN becomes null. Booleans also go through serializeNumber.
    const Case cases[] = {
        {Value::number(1), "1"},
        {Value::number(-50), "-50"},
        {Value::number(2.5), "2.5"},
        {Value::number(0.1), "0.1"},
        {Value::number(1e300), "1e300"}, // the scanner stops at a plus sign
        {Value::number(1.5e-7), "1.5e-07"},
        {Value::number(1e21), "1e21"},
        {Value::number(9007199254740992.0), "9007199254740992"},
        {Value::number(18014398509481984.0), "18014398509481984"},
        {Value::number(-0.0), "-0"},
        {Value::number(5e-324), "5e-324"},
        {Value::number(123456.789), "123456.789"},
        {Value::boolean(false), "false"},
        {Value::boolean(true), "true"},
        {Value::number(std::numeric_limits<double>::infinity()), "1e999"},
        {Value::number(-std::numeric_limits<double>::infinity()), "-1e999"},
        {Value::number(std::nan("")), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSONSerializer::serializer()->serializeNumber(c.value), c.text);
    }
}

TEST(JSONSerializer, StringEscapes) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"\"\\\n", R"("\"\\\n")"}, // eight characters
        {"a/b", R"("a\/b")"},
        {"\b\f\t\r", R"("\b\f\t\r")"},
        {std::string("\x01\x1F\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x7F", "\"\x7F\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""}, // UTF-8 unchanged
        {"\xED\xA0\x80", R"("\ud800")"},                                      // lone surrogate
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""}, // not UTF-8
        {"a long plain run of ASCII text without any escapes at all",
         "\"a long plain run of ASCII text without any escapes at all\""},
        {"sixteen bytes ok\"then a quote past the first block",
         R"("sixteen bytes ok\"then a quote past the first block")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(JSONSerializer::serializer()->serializeString(c.text), c.written);
        // Serializing a string value must give the same text as serializeString.
        EXPECT_EQ(write(Value::string(c.text)), c.written);
    }
}

TEST(JSONSerializer, DataIsWrittenAsItsTextOrNull) {
    // Data whose bytes are valid UTF-8 is written as a string of those bytes; other data is
    // written as null.
    EXPECT_EQ(write(Value::data("hi\n")), R"("hi\n")");
    EXPECT_EQ(write(Value::array({Value::data("\xFF\xFE")})), "[null]");
}

TEST(JSONSerializer, UnsupportedValuesThrowAndLeaveNothing) {
    Value withDate = Value::dictionary({{"when", Value::date(0)}});
    try {
        write(withDate);
        FAIL() << "no exception";
    } catch (const JSONSerializer::Exception& e) {
        // The message names the type that cannot be serialized.
        EXPECT_STREQ(e.what(), "Cannot serialize data of type 'Date'");
    }
    EXPECT_THROW(write(Value()), JSONSerializer::Exception);
    // serializeDictionary rejects anything but a dictionary, even an empty array.
    EXPECT_THROW(JSONSerializer::serializer()->serializeDictionary(Value::array({})),
                 JSONSerializer::Exception);
    std::string buffer = "kept";
    EXPECT_THROW(JSONSerializer::serializer()->serializeObject(Value::array({withDate}), buffer),
                 JSONSerializer::Exception);
    // The "[" already written before the date threw is discarded, so the buffer holds only "kept".
    EXPECT_EQ(buffer, "kept");
    // The buffer overload appends rather than replaces: "kept" then "7".
    JSONSerializer::serializer()->serializeObject(Value::integer(7), buffer);
    EXPECT_EQ(buffer, "kept7");
}

TEST(JSONSerializer, DeepValuesAreWrittenWithoutRecursion) {
    // Far deeper than any stack holds one call per level; arrays and dictionaries alternate
    // and each level carries a sibling so both close paths are taken.
    constexpr int kDepth = 300000;
    Value value = Value::string("core");
    for (int level = 0; level < kDepth; ++level) {
        // Odd levels are arrays [inner, level]; even levels are dictionaries {"k": inner, "n":
        // null}.
        value = level % 2 ? Value::array({value, Value::integer(level)})
                          : Value::dictionary({{"k", value}, {"n", Value::null()}});
    }
    std::string expected;
    // Openers are written from the outermost level inward. kDepth - 1 = 299999 is odd, so the text
    // starts with "[".
    for (int level = kDepth - 1; level >= 0; --level) {
        expected += level % 2 ? "[" : "{\"k\":";
    }
    expected += "\"core\"";
    // Closers run from the innermost level outward. With two levels the text is ["core" wrapped as
    // {"k":"core","n":null}, then ",1]".
    for (int level = 0; level < kDepth; ++level) {
        // Appended piece by piece: "," + to_string() trips GCC 12's false -Wrestrict
        // (GCC bug 105329).
        if (level % 2) {
            expected += ",";
            expected += std::to_string(level);
            expected += "]";
        } else {
            expected += ",\"n\":null}";
        }
    }
    EXPECT_EQ(write(value), expected);
}
