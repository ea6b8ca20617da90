#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

using namespace zindle;

namespace {

// Deep equality that also tells integers from doubles and bools from numbers.
void expectSame(const Value& a, const Value& b, const std::string& where = "") {
    ASSERT_EQ(a.type(), b.type()) << where << ": " << a.description() << " vs " << b.description();
    ASSERT_EQ(a.isInteger(), b.isInteger()) << where;
    ASSERT_EQ(a.isBool(), b.isBool()) << where;
    if (a.isArray()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (size_t i = 0; i < a.size(); ++i) {
            expectSame(a.at(i), b.at(i), where + "/" + std::to_string(i));
        }
    } else if (a.isDictionary()) {
        ASSERT_EQ(a.keys(), b.keys()) << where; // order kept
        for (size_t i = 0; i < a.size(); ++i) {
            expectSame(a.valueAt(i), b.valueAt(i), where + "/" + std::string(a.keyAt(i)));
        }
    } else if (a.isNumber() && std::isnan(a.doubleValue())) {
        EXPECT_TRUE(std::isnan(b.doubleValue())) << where;
    } else {
        EXPECT_EQ(a, b) << where;
        if (a.isNumber() || a.isDate()) {
            EXPECT_EQ(std::signbit(a.doubleValue()), std::signbit(b.doubleValue())) << where;
        }
    }
}

} // namespace

TEST(PropertyList, EveryValueTypeRoundTrips) {
    const uint8_t bytes[] = {0, 1, 0x7f, 0x80, 0xff};
    Value everything = Value::dictionary({
        {"null", Value::null()},
        {"yes", Value::boolean(true)},
        {"no", Value::boolean(false)},
        {"zero", Value::integer(0)},
        {"negative", Value::integer(-42)},
        {"big", Value::integer(std::numeric_limits<int64_t>::max())},
        {"small", Value::integer(std::numeric_limits<int64_t>::min())},
        {"whole double", Value::number(3.0)},
        {"negative zero", Value::number(-0.0)},
        {"third", Value::number(1.0 / 3.0)},
        {"tiny", Value::number(5e-324)},
        {"huge", Value::number(1.7976931348623157e308)},
        {"inf", Value::number(-INFINITY)},
        {"nan", Value::number(NAN)},
        {"text", Value::string("quote \" backslash \\ slash / tab \t nl \n cr \r")},
        {"controls", Value::string(std::string("\0\x01\x1f\x7f", 4))},
        {"utf8", Value::string("é 中 😀")},
        {"lone surrogate", Value::string("\xED\xA0\x80")},
        {"invalid bytes", Value::string("\xff\xfe")},
        {"empty", Value::string("")},
        {"data", Value::data(std::span<const uint8_t>(bytes))},
        {"no data", Value::data(std::string_view())},
        {"date", Value::date(1245196800.5)},
        {"old date", Value::date(-86400)},
        {"array", Value::array({Value::integer(1), Value::string("two"), Value::array({}),
                                Value::dictionary({})})},
        {"nested", Value::dictionary({{"b", Value::integer(2)}, {"a", Value::integer(1)}})},
        {"", Value::string("empty key")},
    });
    std::string text = PropertyList::serialize(everything);
    std::string error;
    Value back = PropertyList::parse(text, &error);
    ASSERT_FALSE(back.isNone()) << error << "\n" << text;
    expectSame(everything, back);
    // Writing is stable: the same value gives the same text.
    EXPECT_EQ(PropertyList::serialize(back), text);
    // Top-level scalars round-trip too.
    for (const Value& v : {Value::integer(7), Value::string("x"), Value::date(0), Value::null()}) {
        expectSame(PropertyList::parse(PropertyList::serialize(v)), v);
    }
}

TEST(PropertyList, ReadsHandWrittenTextAndRefusesMalformedText) {
    Value v = PropertyList::parse(
        " {\"a\" : [ 1 , 2.5e1 , -3 ] , \"b\":\"\\u00e9\\ud83d\\ude00\\/\", \"c\": <0A ff>}\n");
    ASSERT_TRUE(v.isDictionary());
    EXPECT_TRUE(v["a"][0].isInteger());
    EXPECT_FALSE(v["a"][1].isInteger());
    EXPECT_EQ(v["a"][1].doubleValue(), 25);
    EXPECT_EQ(v["a"][2].intValue(), -3);
    EXPECT_EQ(v["b"].str(), "é😀/");
    EXPECT_EQ(v["c"].size(), 2u);
    EXPECT_EQ(v["c"].bytes()[1], 0xff);

    const char* bad[] = {
        "",                // nothing
        "   ",             // only space
        "{",               // unterminated
        "{\"a\": 1,}",     // trailing comma
        "{\"a\" 1}",       // missing colon
        "{a: 1}",          // unquoted key
        "[1 2]",           // missing comma
        "\"open",          // unterminated string
        "\"a\\qb\"",       // unknown escape
        "\"\\u12g4\"",     // bad \u
        "\"tab\tinside\"", // raw control character
        "<abc>",           // odd hex digits
        "<zz>",            // not hex
        "@",               // date without number
        "1 2",             // trailing value
        "{\"a\": 1} x",    // trailing garbage
        "-",               // sign alone
        "1.2.3",           // malformed number
        "nul",             // truncated word
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_TRUE(PropertyList::parse(text, &error).isNone()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PropertyList, LongIntegersReadBackTheSame) {
    const std::string texts[] = {
        std::string(56, '3'),         // wider than int64, as wide as a double reaches easily
        "-1" + std::string(300, '0'), // near the largest double
        std::string(400, '9'),        // beyond any double: infinity, no longer an integer
    };
    for (const std::string& text : texts) {
        Value v = PropertyList::parse(text);
        ASSERT_TRUE(v.isNumber()) << text;
        EXPECT_EQ(v.isInteger(), std::isfinite(v.doubleValue())) << text;
        EXPECT_EQ(v.doubleValue(), std::strtod(text.c_str(), nullptr)) << text;
        expectSame(PropertyList::parse(PropertyList::serialize(v)), v, text);
    }
}

TEST(PropertyList, DeepNestingIsRefusedNotOverflowed) {
    std::string ok(PropertyList::kMaxDepth, '[');
    ok += std::string(PropertyList::kMaxDepth, ']');
    EXPECT_TRUE(PropertyList::parse(ok).isArray());
    std::string hostile(1000000, '[');
    EXPECT_TRUE(PropertyList::parse(hostile).isNone());
}

// The text grows with the value, not with its depth: a value nested as deep as the reader goes
// takes about as many bytes as the same leaves side by side, and reads back whole.
TEST(PropertyList, WrittenSizeFollowsTheValueNotItsDepth) {
    const std::string leaf(200, 'x');
    Value deep = Value::string(leaf);
    std::vector<Value> leaves;
    for (int i = 0; i < PropertyList::kMaxDepth; ++i) {
        deep = Value::array({deep, Value::string(leaf)});
        leaves.push_back(Value::string(leaf));
    }
    const Value flat = Value::array(leaves);
    const std::string deepText = PropertyList::serialize(deep);
    const std::string flatText = PropertyList::serialize(flat);
    EXPECT_LT(deepText.size(), flatText.size() + 8 * size_t(PropertyList::kMaxDepth));
    expectSame(PropertyList::parse(deepText), deep);

    // Top-level entries keep a line each; what they hold stays on that line.
    EXPECT_EQ(
        PropertyList::serialize(Value::dictionary(
            {{"a", Value::integer(1)},
             {"b", Value::array({Value::dictionary({{"c", Value::null()}}), Value::array({})})}})),
        "{\n  \"a\": 1,\n  \"b\": [{\"c\":null},[]]\n}\n");
}

TEST(PropertyList, BoundedWritingStopsAtTheLimit) {
    const Value value = Value::dictionary(
        {{"k", Value::string(std::string(100, 'v'))}, {"d", Value::data(std::string(50, '\x01'))}});
    const std::string whole = PropertyList::serialize(value);
    EXPECT_EQ(PropertyList::serialize(value, whole.size()), whole);
    EXPECT_FALSE(PropertyList::serialize(value, whole.size() - 1));
    EXPECT_FALSE(PropertyList::serialize(value, 0));
    // A huge leaf is refused without being written.
    EXPECT_FALSE(PropertyList::serialize(Value::string(std::string(1 << 24, '\n')), 1024));

    // Depth bound: a text is depth 0, each container one more.
    Value nested = Value::string("x");
    for (int depth = 0; depth < 4; ++depth) {
        EXPECT_TRUE(PropertyList::isWithinDepth(nested, depth));
        EXPECT_FALSE(PropertyList::isWithinDepth(nested, depth - 1));
        nested = Value::array({nested});
    }
}
