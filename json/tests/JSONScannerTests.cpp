#include "json/DecimalNumber.h"
#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

using zindle::Error;
using zindle::JSONDeserializer;
using zindle::JSONScanner;
using zindle::JSONSerializer;
using zindle::Value;

namespace {

constexpr const char* kScannerDomain = "JSONScannerErrorDomain";

// The compact JSON text of a parse result, "(none)" for no value.
std::string text(const Value& value) {
    return value.isNone() ? "(none)" : JSONSerializer::serializer()->serializeObject(value);
}

Value parse(std::string_view json, bool dictionary, Error* error = nullptr) {
    auto deserializer = JSONDeserializer::deserializer();
    Value data = Value::data(json);
    return dictionary ? deserializer->deserializeAsDictionary(data, error)
                      : deserializer->deserialize(data, error);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// UTF-8 text (ASCII and two-byte characters suffice here) in UTF-16 or UTF-32.
std::string encode(std::string_view utf8, int unitBytes, bool bigEndian) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint32_t cp = static_cast<unsigned char>(utf8[i]);
        if (cp >= 0xC0) {
            cp = ((cp & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        }
        for (int b = 0; b < unitBytes; ++b) {
            int shift = bigEndian ? 8 * (unitBytes - 1 - b) : 8 * b;
            out += static_cast<char>((cp >> shift) & 0xFF);
        }
    }
    return out;
}

} // namespace

TEST(JSONDeserializer, ParsesDictionaryWithEveryKindOfValue) {
    Error error;
    Value d = parse(R"({"a":1,"b":[true,false,null],"c":"xy"})", true, &error);
    ASSERT_TRUE(d.isDictionary()) << error.code();
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(d["a"].isNumber());
    EXPECT_FALSE(d["a"].isBool());
    EXPECT_EQ(d["a"].doubleValue(), 1.0);
    ASSERT_EQ(d["b"].size(), 3u);
    EXPECT_TRUE(d["b"][0].isBool());
    EXPECT_TRUE(d["b"][0].boolValue());
    EXPECT_TRUE(d["b"][1].isBool());
    EXPECT_FALSE(d["b"][1].boolValue());
    EXPECT_TRUE(d["b"][2].isNull());
    EXPECT_EQ(d["c"].string(), "xy");
}

TEST(JSONDeserializer, LenientGrammarAndValues) {
    struct Case {
        const char* json;
        bool dictionary; // entry point
        const char* result;
    };
    const Case cases[] = {
        {"{}", true, "{}"},
        {R"({"a":1,})", true, R"({"a":1})"},
        {R"({ "a" : 1 , "b" : 2 , })", true, R"({"a":1,"b":2})"},
        {R"({"a":})", true, "{}"},
        {R"({"a":1,"a":2})", true, R"({"a":2})"},
        {R"({"a":1,"b":2,"a":3})", true, R"({"a":3,"b":2})"},
        {R"({"a":1,"a":,"b":2,"a":4})", true, R"({"b":2,"a":4})"},
        {R"({"abcde":1,"axcde":2,"":3,"":4})", true, R"({"abcde":1,"axcde":2,"":4})"},
        {R"({"a":1}xyz)", true, R"({"a":1})"},
        {"[1,2,]", false, "[1,2]"},
        {"[1,,2]", false, "[1,2]"},
        {"[ , ]", false, "[]"},
        {"  [ ]  ", false, "[]"},
        {R"("\u00e9")", false, "\"\xC3\xA9\""},
        {R"("a\/b\"\\\b\f\n\r\t")", false, R"("a\/b\"\\\b\f\n\r\t")"},
        {R"("\ud83d\ude00")", false, "\"\xF0\x9F\x98\x80\""},
        {R"("\ud800x")", false, R"("\ud800x")"}, // a lone surrogate is kept
        {"\"raw\ttab \xE2\x82\xAC\"", false, "\"raw\\ttab \xE2\x82\xAC\""},
        {"-0.5e2", false, "-50"},
        {"  7 trailing", false, "7"},
        {"truex", false, "true"},
        {"nullnull", false, "null"},
        {"tru", false, "(none)"},
        {"xyz", false, "(none)"},
        {"   ", false, "(none)"},
        {R"({"a":[{"b":{"c":[]}}]})", true, R"({"a":[{"b":{"c":[]}}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Error error;
        Value value = parse(c.json, c.dictionary, &error);
        EXPECT_EQ(text(value), c.result) << error.domain() << " " << error.code();
    }
}

TEST(JSONDeserializer, ArraysOfScalarsAndContainers) {
    // Arrays after a string (so the parse has node space already) whose scalars come before,
    // between and after containers, or fail half way; then arrays longer than one block of
    // nodes, of scalars only and with a container at the end.
    struct Case {
        const char* json;
        const char* result;
    };
    const Case cases[] = {
        {R"({"s":"x","a":[1,"two",true,null,false,-3.5]})",
         R"({"s":"x","a":[1,"two",true,null,false,-3.5]})"},
        {R"({"s":"x","a":[1,,2,],"b":[ , ]})", R"({"s":"x","a":[1,2],"b":[]})"},
        {R"({"s":"x","a":[1,2,[3,4],5,{"b":[6]},7]})",
         R"({"s":"x","a":[1,2,[3,4],5,{"b":[6]},7]})"},
        {R"({"s":"x","a":[[1],2,3],"c":[[1,2],[3],[]]})",
         R"({"s":"x","a":[[1],2,3],"c":[[1,2],[3],[]]})"},
        {R"({"s":"x","a":[1,2,"three"}]})", "(none)"},
        {R"({"s":"x","a":[1,[2,3}],4]})", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(text(parse(c.json, true)), c.result);
    }
    for (const char* last : {"", ",[0]", ",{}"}) {
        SCOPED_TRACE(last);
        std::string numbers = R"({"s":"x","a":[)";
        std::string strings = R"(,"b":[)";
        for (int i = 0; i < 5000; ++i) {
            numbers += i ? "," : "";
            numbers += std::to_string(i); // not "," + to_string(): GCC bug 105329 warns
            strings += (i ? ",\"" : "\"") + std::to_string(i % 7) + "\"";
        }
        const std::string json = numbers + last + "]" + strings + last + "]}";
        Value value = parse(json, true);
        ASSERT_EQ(value["a"].size(), std::strlen(last) ? 5001u : 5000u);
        EXPECT_EQ(value["a"][4999].doubleValue(), 4999);
        EXPECT_EQ(value["b"][4999].string(), "1");
        EXPECT_EQ(text(value), json);
    }
}

TEST(JSONDeserializer, ErrorCodesAndDescriptions) {
    struct Case {
        std::string json;
        bool dictionary;
        long code;
        const char* description;
    };
    const Case cases[] = {
        {R"( {"a":1})", true, -1,
         "Could not scan dictionary. Dictionary that does not start with '{' character."},
        {"\xEF\xBB\xBF{\"a\":1}", true, -1, nullptr}, // a byte-order mark is not skipped
        {"[1]", true, -1, nullptr},
        {"{1:2}", true, -2, "Could not scan dictionary. Failed to scan a key."},
        {"{'a':1}", true, -2, nullptr},
        {R"({"a":1,)", true, -2, nullptr},
        {R"({"a" 1})", true, -3,
         "Could not scan dictionary. Key was not terminated with a ':' character."},
        {R"({"a":[1 2]})", true, -4, "Could not scan dictionary. Failed to scan a value."},
        {R"({"a":"\x"})", true, -4, nullptr},
        {R"({"a":1 "b":2})", true, -5,
         "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
        {R"({"a":1e+5})", true, -5, nullptr}, // the plus sign stops the number
        {R"({"a":truex})", true, -5, nullptr},
        {"[1 2]", false, -9, "Could not scan array. Array not terminated by a ']' character."},
        {"[1,", false, -9, nullptr},
        {"[x]", false, -9, nullptr},
        {"[\"a", false, -8, "Could not scan array. Could not scan a value."},
        {"[{]", false, -8, nullptr},
        {R"("\x")", false, -13, "Could not scan string constant. Unknown escape code."},
        {"\"\\", false, -13, nullptr}, // a backslash at the end of the data
        {R"("\u12g4")", false, -12,
         "Could not scan string constant. Unicode character could not be decoded."},
        {R"("\u12")", false, -12, nullptr},
        {"\"bad \xC3\x28 byte\"", false, -12, nullptr}, // not UTF-8
        {"\"\xED\xA0\x80\"", false, -12, nullptr},      // a surrogate written as UTF-8
        {"\"open", false, -15,
         "Could not scan string constant. String not terminated by a '\"' character."},
        {"'single'", false, -11,
         "Could not scan string constant. String not started by a '\"' character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Error error;
        Value value = parse(c.json, c.dictionary, &error);
        EXPECT_TRUE(value.isNone());
        EXPECT_EQ(error.domain(), kScannerDomain);
        EXPECT_EQ(error.code(), c.code);
        if (c.description) {
            EXPECT_EQ(error.localizedDescription(), c.description);
        }
    }
    EXPECT_EQ(JSONScanner::errorWithCode(-7).localizedDescription(),
              "Could not scan array. Array not started by a '[' character.");
    EXPECT_EQ(JSONScanner::errorWithCode(-14).localizedDescription(),
              "Could not scan number constant.");
}

TEST(JSONDeserializer, MissingOrEmptyDataFails) {
    for (const Value& data : {Value(), Value::data(""), Value::number(3)}) {
        Error error;
        EXPECT_TRUE(
            JSONDeserializer::deserializer()->deserializeAsDictionary(data, &error).isNone());
        EXPECT_EQ(error.domain(), "JSONDeserializerErrorDomain");
        EXPECT_EQ(error.code(), -1);
        EXPECT_TRUE(error.userInfo().isNone());
        error = Error();
        EXPECT_TRUE(JSONDeserializer::deserializer()->deserialize(data, &error).isNone());
        EXPECT_EQ(error.code(), -1);
    }
}

TEST(JSONDeserializer, UTF16AndUTF32ParseLikeUTF8) {
    const std::string json = "{\"caf\xC3\xA9\":[1,true,null,\"x\xC3\xA9y\"],\"n\":-2.5}";
    const std::string expected = text(parse(json, true));
    ASSERT_NE(expected, "(none)");
    for (int unitBytes : {2, 4}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(unitBytes * 10 + bigEndian);
            std::string encoded = encode(json, unitBytes, bigEndian);
            EXPECT_EQ(text(parse(encoded, true)), expected);
            EXPECT_EQ(text(parse(encoded, false)), expected);
        }
    }
    // A surrogate pair in UTF-16 becomes one four-byte character.
    std::string pair("[\0\"\0\x3D\xD8\x00\xDE\"\0]\0", 12);
    EXPECT_EQ(text(parse(pair, false)), "[\"\xF0\x9F\x98\x80\"]");
    // UTF-16 that does not decode (odd length, lone surrogate) leaves nothing to parse.
    for (std::string bad : {std::string("{\0}\0\"", 5), std::string("[\0 \0\x01\xD8]\0", 8)}) {
        Error error;
        EXPECT_TRUE(parse(bad, false, &error).isNone());
        EXPECT_EQ(error.domain(), "JSONDeserializerErrorDomain");
        EXPECT_EQ(error.code(), -1);
    }
    // Short blocks are never taken for UTF-16.
    EXPECT_EQ(text(parse(std::string("7\0", 2), false)), "7");
}

TEST(JSONDeserializer, NestingIsLimited) {
    auto nested = [](int depth, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < depth; ++i) {
            s += open;
        }
        for (int i = 0; i < depth; ++i) {
            s += close;
        }
        return s;
    };
    const int limit = JSONScanner::kMaxDepth;
    EXPECT_GE(limit, 512);
    EXPECT_NE(text(parse(nested(limit, "[", "]"), false)), "(none)");
    Error error;
    EXPECT_TRUE(parse(nested(limit + 1, "[", "]"), false, &error).isNone());
    EXPECT_EQ(error.code(), -8);
    EXPECT_NE(text(parse(nested(limit, "{\"a\":", "}"), true)), "(none)");
    EXPECT_TRUE(parse(nested(limit + 1, "{\"a\":", "}"), true, &error).isNone());
    EXPECT_EQ(error.code(), -4);
    // Hostile input: a hundred thousand open brackets fail cleanly.
    EXPECT_TRUE(parse(std::string(100000, '['), false, &error).isNone());
    EXPECT_EQ(error.code(), -8);
    EXPECT_TRUE(parse("{\"a\":" + std::string(100000, '['), true, &error).isNone());
    EXPECT_EQ(error.code(), -4);
}

TEST(JSONDeserializer, ManyKeysWithRepeats) {
    // Every size of dictionary (keys checked as they are read, up to 64 entries, and through
    // the hash table past them; 61 and 62 put the repeat on either side of that edge): a
    // repeat replaces the value in place, a key without a value is removed and appended
    // afresh, and keys alike in length, first, middle and last byte stay apart.
    for (int keys : {5, 14, 30, 61, 62, 100}) {
        SCOPED_TRACE(keys);
        std::string json = R"({"a1b2c":"x","a3b4c":"y",)";
        for (int i = 0; i < keys; ++i) {
            json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        }
        Value repeated = parse(json + R"("k1":"again"})", true);
        ASSERT_EQ(repeated.size(), static_cast<size_t>(keys + 2));
        EXPECT_EQ(repeated["a1b2c"].string(), "x");
        EXPECT_EQ(repeated["a3b4c"].string(), "y");
        EXPECT_EQ(repeated.keyAt(3), "k1");
        EXPECT_EQ(repeated["k1"].string(), "again");
        std::string lastKey = "k"; // appended: GCC 12 warns falsely on "k" + (GCC bug 105329)
        lastKey += std::to_string(keys - 1);
        EXPECT_EQ(repeated.keyAt(static_cast<size_t>(keys + 1)), lastKey);

        Value removed = parse(json + R"("k3":,"k3":"back"})", true);
        ASSERT_EQ(removed.size(), static_cast<size_t>(keys + 2));
        EXPECT_EQ(removed.keyAt(static_cast<size_t>(keys + 1)), "k3"); // appended afresh
        EXPECT_EQ(removed["k3"].string(), "back");
        EXPECT_EQ(removed.keyAt(5), "k4");
    }
}

TEST(JSONDeserializer, RepeatedKeysOfEveryLength) {
    // Keys are told apart by a print of their length and last bytes before they are compared:
    // keys of every length around the print's word and the copy's block, two that share all
    // but their first byte (the same print past eight bytes) stay apart, and a repeat is found
    // also when it is written with an escape (decoded before it is printed).
    for (size_t length : {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        SCOPED_TRACE(length);
        const std::string tail = length ? std::string(length - 1, 'x') : "";
        const std::string a = length ? "a" + tail : "";
        const std::string b = "b" + tail;
        const std::string escapedA = length ? "\\u0061" + tail : "";
        Value v = parse("{\"" + a + "\":1,\"" + b + "\":2,\"" + escapedA + "\":3}", true);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v.keyAt(0), a);
        EXPECT_EQ(v[a].int64Value(), 3);
        EXPECT_EQ(v.keyAt(1), b);
        EXPECT_EQ(v[b].int64Value(), 2);
        // Keys are printed from their text where they have no escape and from their copy
        // where the text ends too soon after them: the same key both ways.
        Value w = parse("{\"" + a + "\":1,\"" + b + "\":2,\"" + a + "\":3}", true);
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[a].int64Value(), 3);
        // Keys alike in their first and last eight bytes and apart in between.
        if (length >= 17) {
            std::string middle = a;
            middle[8] = 'm';
            Value m = parse("{\"" + a + "\":1,\"" + middle + "\":2}", true);
            ASSERT_EQ(m.size(), 2u);
            EXPECT_EQ(m[middle].int64Value(), 2);
        }
    }
}

TEST(JSONScanner, ContainersOfEverySizeAndNestingByEveryKernel) {
    // A container's children are written where it reads them, in pieces that grow and, for
    // large containers, a buffer of their own: sizes on each side of a piece's edge and of
    // the buffer's, containers of both kinds at one level (pieces are shared), large ones
    // inside large ones, repeats and removed keys in large dictionaries, and nesting deep
    // enough to move the levels while the containers above are open. Each parse is compared
    // with the value built directly, by every kernel, in both grammars where they agree.
    struct Case {
        std::string json;
        Value expected;
        bool strictToo;
    };
    std::vector<Case> cases;
    auto arrayOf = [](int n, int offset) {
        std::string json = "[";
        std::vector<Value> items;
        for (int i = 0; i < n; ++i) {
            json += i ? "," : "";
            json += std::to_string(i + offset);
            items.push_back(Value::integer(i + offset));
        }
        return std::make_pair(json + "]", Value::array(items));
    };
    for (int n : {0, 1, 7, 8, 9, 16, 17, 1023, 1024, 1025, 3000}) {
        auto [json, value] = arrayOf(n, 0);
        cases.push_back({json, value, true});
        // Dictionaries of n keys, with arrays among the values (the same level), and with
        // the first key repeated at the end (its value replaced in place) and the second
        // without a value (removed, lenient only).
        std::string dict = "{";
        std::vector<std::pair<std::string, Value>> entries;
        for (int i = 0; i < n; ++i) {
            std::string key = "key" + std::to_string(i);
            auto [items, itemsValue] = arrayOf(i % 3, i);
            dict += (i ? ",\"" : "\"") + key + "\":" + items;
            entries.emplace_back(key, itemsValue);
        }
        cases.push_back({dict + "}", Value::dictionary(entries), true});
        if (n >= 2) {
            entries.emplace_back("key0", Value::string("again"));
            cases.push_back({dict + ",\"key0\":\"again\"}", Value::dictionary(entries), true});
            entries.erase(entries.begin() + 1);
            cases.push_back(
                {dict + ",\"key0\":\"again\",\"key1\":}", Value::dictionary(entries), false});
        }
    }
    // Large arrays inside a large array, each read while the one above is open.
    {
        std::string json = "[";
        std::vector<Value> outer;
        for (int i = 0; i < 1100; ++i) {
            auto [inner, innerValue] = arrayOf(i % 500 == 0 ? 2000 : 2, i);
            json += (i ? "," : "") + inner;
            outer.push_back(innerValue);
        }
        cases.push_back({json + "]", Value::array(outer), true});
    }
    // Sixty levels, each with siblings before and after the deeper container.
    {
        std::string json = "1";
        Value value = Value::integer(1);
        for (int level = 0; level < 60; ++level) {
            if (level % 2) {
                // Built by appending: "[" + std::string() trips GCC 12's false -Wrestrict
                // (GCC bug 105329).
                std::string wrapped = "[";
                wrapped.append(std::to_string(level)).append(",").append(json).append(",{},[]]");
                json = std::move(wrapped);
                value = Value::array(
                    {Value::integer(level), value, Value::dictionary({}), Value::array({})});
            } else {
                std::string wrapped = R"({"a":)";
                wrapped.append(std::to_string(level))
                    .append(R"(,"b":)")
                    .append(json)
                    .append(R"(,"c":[1]})");
                json = std::move(wrapped);
                value = Value::dictionary({{"a", Value::integer(level)},
                                           {"b", value},
                                           {"c", Value::array({Value::integer(1)})}});
            }
        }
        cases.push_back({json, value, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 60));
        for (zindle::ScanKernel::Kind kernel : zindle::ScanKernel::available()) {
            for (bool strict : {false, true}) {
                if (strict && !c.strictToo) {
                    continue;
                }
                SCOPED_TRACE(std::string(zindle::ScanKernel::name(kernel)) +
                             (strict ? " strict" : " lenient"));
                JSONScanner scanner;
                scanner.setBytes(c.json);
                ASSERT_TRUE(scanner.setKernel(kernel));
                scanner.setStrict(strict);
                Value value;
                ASSERT_TRUE(scanner.scanJSONText(&value));
                EXPECT_TRUE(value == c.expected) << text(value).substr(0, 200);
                EXPECT_EQ(text(value), text(c.expected));
            }
        }
    }
}

TEST(JSONScanner, KeysReadTheSameFarFromTheEndAndNearItByEveryKernel) {
    // Keys with room behind them are read by a path of their own, which hands any key it does
    // not take (escapes, bytes above 0x7F or below 0x20, keys longer than a block, white space
    // around the colon) back to the general reading. Each key, followed by its colon and a
    // value, reads the same (the same value, or the same error) with 100 bytes behind it as
    // at the very end of the text, by every kernel, in both grammars. A string value that
    // ends in the key's block is read with the key: the values are strings that end at every
    // place of a block and past it, and strings that path does not take.
    const std::string longKey = "\"" + std::string(40, 'k') + "\"";
    const std::vector<std::string> keys = {R"("a":)",
                                           R"("":)",
                                           R"("a": )",
                                           R"("a":  )",
                                           R"("a" :)",
                                           "\"a\":\t",
                                           R"("a\"b":)",
                                           R"("a\u00e9":)",
                                           "\"caf\xC3\xA9\":",
                                           "\"a\x01\":",
                                           "\"a\xFF\":",
                                           "\"" + std::string(30, 'k') + "\":",
                                           "\"" + std::string(31, 'k') + "\":",
                                           "\"" + std::string(32, 'k') + "\":",
                                           longKey + ":",
                                           R"("a")",
                                           R"("a":)"
                                           "\n",

                                           R"("a\)",
                                           R"("a"})"};
    std::vector<std::string> values = {"1",
                                       R"("a\"b")",
                                       R"("a\\")",
                                       R"("a\u00e9")",
                                       "\"caf\xC3\xA9\"",
                                       "\"a\x01\"",
                                       "\"a\xFF\"",
                                       "\"\xFF\"",
                                       "\"\x1F\"",
                                       "\"a\"" + std::string(40, ' '),
                                       "\"" + std::string(70, 'v') + "\""};
    for (size_t length = 0; length <= 33; ++length) {
        std::string quoted(length + 2, 'v');
        quoted.front() = '"';
        quoted.back() = '"';
        values.push_back(quoted);
    }
    const std::string pad = R"(,"pad":")" + std::string(100, 'x') + "\"";
    for (const std::string& key : keys) {
        for (const std::string& member : values) {
            SCOPED_TRACE(key + member);
            for (zindle::ScanKernel::Kind kernel : zindle::ScanKernel::available()) {
                for (bool strict : {false, true}) {
                    SCOPED_TRACE(std::string(zindle::ScanKernel::name(kernel)) +
                                 (strict ? " strict" : " lenient"));
                    auto read = [&](const std::string& json, std::string& result, size_t& stop) {
                        JSONScanner scanner;
                        scanner.setBytes(json);
                        EXPECT_TRUE(scanner.setKernel(kernel));
                        scanner.setStrict(strict);
                        Value value;
                        Error error;
                        result = scanner.scanJSONObject(&value, &error)
                                     ? text(value)
                                     : "error " + std::to_string(error.code());
                        stop = scanner.scanLocation();
                    };
                    std::string far, near;
                    size_t farStop = 0, nearStop = 0;
                    read("{" + key + member + pad + "}", far, farStop);
                    read("{" + key + member + "}", near, nearStop);
                    if (far.rfind("error", 0) == 0) {
                        EXPECT_EQ(far, near);
                        EXPECT_EQ(farStop, nearStop);
                    } else {
                        // The same members but the pad.
                        EXPECT_EQ(far.substr(0, far.find(",\"pad\"")) + "}", near);
                    }
                }
            }
        }
    }
}

TEST(JSONDeserializer, RepeatedKeysAreTheDecodedKeys) {
    // Keys are the same when their decoded text is, however they are written: escapes,
    // the empty key, and keys whose texts differ only after an escape.
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"ab":1,"a\u0062":2})", R"({"ab":2})"},
        {R"({"a\u0062":1,"ab":2,"c":3})", R"({"ab":2,"c":3})"},
        {R"({"a\"":1,"x":0,"a\"":2})", R"({"a\"":2,"x":0})"},
        {R"({"":1,"":2})", R"({"":2})"},
        {R"({"\n":1,"\\n":2})", R"({"\n":1,"\\n":2})"},
        {R"({"\/":1,"/":2})", R"({"\/":2})"},
        {R"({"ab":1,"ab ":2,"ba":3})", R"({"ab":1,"ab ":2,"ba":3})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(parse(c.json, true)), c.expected) << c.json;
    }
}

TEST(JSONScanner, ScansRestoreTheCursorOnFailure) {
    auto scanner = JSONScanner::scannerWithData(Value::data(R"({"a":1 "b":2} [1 2])"));
    Value value;
    Error error;
    EXPECT_FALSE(scanner->scanJSONDictionary(&value, &error));
    EXPECT_EQ(error.code(), -5);
    EXPECT_EQ(scanner->scanLocation(), 0u);
    EXPECT_TRUE(value.isNone());
    EXPECT_FALSE(scanner->scanJSONArray(&value, &error));
    EXPECT_EQ(error.code(), -7);

    auto strings = JSONScanner::scannerWithData(Value::data(R"(  "one" "tw\o" 12abc)"));
    ASSERT_TRUE(strings->scanJSONStringConstant(&value, &error));
    EXPECT_EQ(value.string(), "one");
    uint32_t before = strings->scanLocation();
    EXPECT_FALSE(strings->scanJSONStringConstant(&value, &error));
    EXPECT_EQ(error.code(), -13);
    EXPECT_EQ(strings->scanLocation(), before);
    strings->setScanLocation(before + 7);
    EXPECT_FALSE(strings->scanJSONNumberConstant(&value, &error)); // at the space
    EXPECT_EQ(error.code(), -14);
    strings->skipWhitespace();
    ASSERT_TRUE(strings->scanJSONNumberConstant(&value, &error));
    EXPECT_EQ(value.doubleValue(), 12);
    EXPECT_FALSE(value.isBool());

    auto run = JSONScanner::scannerWithData(Value::data(R"(ab\"c")"));
    std::optional<std::string> part;
    EXPECT_TRUE(run->scanNotQuoteCharactersIntoString(&part));
    EXPECT_EQ(part, "ab");
    EXPECT_FALSE(run->scanNotQuoteCharactersIntoString(&part));
}

TEST(JSONDeserializer, SharedDocumentsRoundTrip) {
    const std::string dir = ZINDLE_JSON_TEST_DATA;
    int found = 0;
    for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        SCOPED_TRACE(name);
        std::string json = readFile(dir + "/" + name);
        if (json.empty()) {
            continue;
        }
        ++found;
        Error error;
        Value value = JSONDeserializer::deserializer()->deserializeAsDictionary(json, &error);
        ASSERT_TRUE(value.isDictionary()) << error.code();
        std::string written = text(value);
        Value again = parse(written, true);
        EXPECT_EQ(again, value);
        EXPECT_EQ(text(again), written);
    }
    if (!found) {
        GTEST_SKIP() << "shared JSON documents not found in " << dir;
    }
}

TEST(JSONDeserializer, ParsesOnSeveralThreadsAtOnce) {
    std::string json = R"({"list":[)";
    for (int i = 0; i < 2000; ++i) {
        json += R"({"id":)" + std::to_string(i) + R"(,"name":"n\u00e9)" + std::to_string(i) +
                R"(","ok":true},)";
    }
    json += "]}";
    const std::string expected = text(parse(json, true));
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                results[t] = text(JSONDeserializer::deserializer()->deserializeAsDictionary(json));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(JSONDeserializer, FuzzFindingsRoundTrip) {
    // Inputs the fuzzer once found failing: each value that parses must write and read back.
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZINDLE_JSON_FUZZ_CASES)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string json = readFile(entry.path().string());
        ++cases;
        for (bool dictionary : {false, true}) {
            Value value = parse(json, dictionary);
            if (value.isNone()) {
                continue;
            }
            std::string written = text(value);
            EXPECT_EQ(parse(written, dictionary), value) << written;
        }
    }
    EXPECT_GT(cases, 0);
}

TEST(JSONDeserializer, NumbersReadAsTheNumberReaderReadsThem) {
    // Forms at the edges of the scanner's short-number path and beyond it, then random short
    // decimals; each element must be bit for bit what DecimalNumber reads from its run.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "7",
        "-12",
        "0.5",
        "-0.443",
        "01",
        "1.0",
        "1.",
        "-",
        "1-2",
        "1.5e3",
        "2E-2",
        "1.2.3",
        "123456789012345",
        "1234567890123456",
        "0.000000000000001",
        "9.99999999999999",
        "1.00000000000001",
        "1.234567890123456",
        "5.5e",
        "7.-1",
        "48",
        "320",
        "01",
        "12e",
        "12.",
        "123.5",
        "1234",
        "12345678.9012345",
        "12345678.90123456",
        "9007199254740993",
        "-65.613616999999977",
        "1234567890123456789",
        "12345678901234567890",
        "0.1234567890123456789",
    };
    std::mt19937_64 random(4711);
    for (int i = 0; i < 2000; ++i) {
        std::string text = random() & 1 ? "-" : "";
        int digits = 1 + static_cast<int>(random() % 21);
        int point = static_cast<int>(random() % digits);
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    // Each right before the next number, and before a space (no number character).
    for (const char* separator : {",", " ,"}) {
        std::string json = "[";
        for (const std::string& text : texts) {
            json += text + separator;
        }
        json += "]";
        Value array = parse(json, false);
        ASSERT_EQ(array.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            double expected = zindle::DecimalNumber::read(texts[i]);
            double got = array[i].doubleValue();
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
                << texts[i] << ": " << got << " instead of " << expected;
        }
    }
}
