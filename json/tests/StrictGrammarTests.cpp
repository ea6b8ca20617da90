// The strict grammar: JSONTestSuite's parsing cases (every y_ file accepted, every n_ file
// refused, the i_ files as decided in json/README.md), by every kernel, and the error codes
// and values of the standard's corner cases.
#include "json/DecimalNumber.h"
#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"
#include "json/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

using zindle::Error;
using zindle::JSONDeserializer;
using zindle::JSONScanner;
using zindle::ScanKernel;
using zindle::Value;

namespace {

using zindle::testing::readFile;

// A strict parse of a whole text by one kernel: the value's JSON, or "error CODE".
std::string strictOutcome(std::string_view bytes, bool dictionary = false,
                          ScanKernel::Kind kernel = ScanKernel::best()) {
    JSONScanner scanner;
    scanner.setStrict(true);
    scanner.setBytes(bytes);
    scanner.setKernel(kernel);
    Value value;
    Error error;
    if (!scanner.scanJSONText(&value, &error, dictionary)) {
        EXPECT_EQ(scanner.scanLocation(), 0u) << "a failed text scan moved the cursor";
        return "error " + std::to_string(error.code());
    }
    return zindle::JSONSerializer::serializer()->serializeObject(value);
}

// The i_ cases of the suite as they stand in the corpus, accepted (true) or refused. Files
// whose invalid bytes reached the corpus as U+FFFD hold valid text there; their original
// bytes are refused (StrictGrammar.InvalidUTF8IsRefused).
const std::map<std::string, bool> kImplementationDefined = {
    {"i_number_double_huge_neg_exp.json", true}, // underflows to 0
    {"i_number_huge_exp.json", false},           // too large for a double
    {"i_number_neg_int_huge_exp.json", false},
    {"i_number_pos_double_huge_exp.json", false},
    {"i_number_real_neg_overflow.json", false},
    {"i_number_real_pos_overflow.json", false},
    {"i_number_real_underflow.json", true},
    {"i_number_too_big_neg_int.json", true}, // the nearest double
    {"i_number_too_big_pos_int.json", true},
    {"i_number_very_big_negative_int.json", true},
    {"i_object_key_lone_2nd_surrogate.json", false}, // lone surrogates
    {"i_string_1st_surrogate_but_2nd_missing.json", false},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", false},
    {"i_string_incomplete_surrogate_and_escape_valid.json", false},
    {"i_string_incomplete_surrogate_pair.json", false},
    {"i_string_incomplete_surrogates_escape_valid.json", false},
    {"i_string_invalid_lonely_surrogate.json", false},
    {"i_string_invalid_surrogate.json", false},
    {"i_string_inverted_surrogates_U+1D11E.json", false},
    {"i_string_lone_second_surrogate.json", false},
    {"i_string_UTF-16LE_with_BOM.json", false}, // UTF-8 only
    {"i_string_utf16BE_no_BOM.json", false},
    {"i_string_utf16LE_no_BOM.json", false},
    {"i_structure_UTF-8_BOM_empty_object.json", false}, // a byte order mark is no JSON
    {"i_structure_500_nested_arrays.json", true},       // within the 512 levels
    // U+FFFD in place of the original bytes: valid text as stored.
    {"i_string_UTF-8_invalid_sequence.json", true},
    {"i_string_UTF8_surrogate_U+D800.json", true},
    {"i_string_invalid_utf-8.json", true},
    {"i_string_iso_latin_1.json", true},
    {"i_string_lone_utf8_continuation_byte.json", true},
    {"i_string_not_in_unicode_range.json", true},
    {"i_string_overlong_sequence_2_bytes.json", true},
    {"i_string_overlong_sequence_6_bytes.json", true},
    {"i_string_overlong_sequence_6_bytes_null.json", true},
    {"i_string_truncated-utf-8.json", true},
};

} // namespace

TEST(StrictGrammar, TestSuiteCasesByEveryKernel) {
    int accepted = 0;
    int refused = 0;
    std::set<std::string> decided;
    for (const auto& entry : std::filesystem::directory_iterator(ZINDLE_JSON_FUZZ_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = readFile(entry.path());
        bool expected;
        if (name.rfind("y_", 0) == 0) {
            expected = true;
        } else if (name.rfind("n_", 0) == 0) {
            expected = false;
        } else {
            auto found = kImplementationDefined.find(name);
            ASSERT_NE(found, kImplementationDefined.end()) << name << " has no decision";
            expected = found->second;
            decided.insert(name);
        }
        const std::string best = strictOutcome(bytes);
        EXPECT_EQ(best.rfind("error ", 0) != 0, expected) << name << ": " << best;
        for (ScanKernel::Kind kernel : ScanKernel::available()) {
            EXPECT_EQ(strictOutcome(bytes, false, kernel), best)
                << name << " by " << ScanKernel::name(kernel);
        }
        // The deserializer takes the same grammar.
        auto deserializer = JSONDeserializer::deserializer();
        deserializer->setStrict(true);
        Error error;
        EXPECT_EQ(!deserializer->deserialize(bytes, &error).isNone(), expected) << name;
        if (name[0] == 'y') {
            ++accepted;
        } else if (name[0] == 'n') {
            ++refused;
        }
    }
    EXPECT_EQ(accepted, 95);
    EXPECT_EQ(refused, 186);
    EXPECT_EQ(decided.size(), kImplementationDefined.size());
}

TEST(StrictGrammar, StandardCornersAndTheirCodes) {
    const std::pair<std::string, std::string> cases[] = {
        // Accepted, with white space around the value.
        {" {\"a\" : [1e+5, 2E-1, -0, 0.5, 1E2]}\r\n\t", "{\"a\":[100000,0.2,-0,0.5,100]}"},
        {"\"\\ud83d\\ude00 \\u00e9\\/\"", "\"\xF0\x9F\x98\x80 \xC3\xA9\\/\""},
        {"123456789012345678901234567890", "1.2345678901234568e29"},
        {"1e-400", "0"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"\"\x7F\"", "\"\x7F\""},
        // Lenient forms the standard refuses.
        {"[1,2,]", "error -8"},
        {"[,1]", "error -8"},
        {"[1,,2]", "error -8"},
        {"{\"a\":1,}", "error -2"},
        {"{\"a\":}", "error -4"},
        {"{'a':1}", "error -2"},
        {"[1] x", "error -17"},
        {"{\"a\":1}{}", "error -17"},
        {"x", "error -16"},
        {"", "error -16"},
        {"   ", "error -16"},
        {"[tru]", "error -8"},
        {"nul", "error -16"},
        {"\v[1]", "error -16"},
        {"[1]\f", "error -17"},
        {"\xEF\xBB\xBF{}", "error -16"},
        // Numbers.
        {"01", "error -14"},
        {"-01", "error -14"},
        {"1.", "error -14"},
        {"1.e5", "error -14"},
        {".5", "error -16"},
        {"-", "error -14"},
        {"1e", "error -14"},
        {"1e+", "error -14"},
        {"+1", "error -16"},
        {"1.5.2", "error -14"},
        {"[1-2]", "error -8"},
        {"1e400", "error -14"},
        {"-1e400", "error -14"},
        // Strings.
        {"\"a\tb\"", "error -18"},
        {"[\"\n\"]", "error -8"},
        {std::string("\"\0\"", 3), "error -18"},
        {"\"\\ud800\"", "error -12"},
        {"\"\\udc00\\ud800\"", "error -12"},
        {"\"\\ud800\\u0041\"", "error -12"},
        {"\"\\x\"", "error -13"},
        {"\"abc", "error -15"},
        {"\"\xC0\xAF\"", "error -12"},
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(strictOutcome(input), want) << input;
    }
    // The dictionary form needs a dictionary, with white space allowed around it.
    EXPECT_EQ(strictOutcome("  {\"a\":1} ", true), "{\"a\":1}");
    EXPECT_EQ(strictOutcome("[1]", true), "error -1");
    EXPECT_EQ(JSONScanner::errorWithCode(JSONScanner::TextAfterValue).localizedDescription(),
              "Could not scan text. Text follows the value.");
}

TEST(StrictGrammar, ControlCharactersAndUTF8InOneString) {
    // A string's runs are checked for control characters and for UTF-8 after the copy: the
    // first fault in the text decides the error, in every run (after an escape too), in
    // every block of a long string and in its last bytes, by every kernel.
    std::string longText; // forty two-byte characters
    for (int i = 0; i < 40; ++i) {
        longText += "\xC3\xA9";
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"\xC3\xA9\tb\"", "error -18"},          // after a two-byte character
        {"\"\xC3\tb\"", "error -12"},              // a character cut short by the tab
        {"\"\t\xC3\"", "error -18"},               // the tab comes first
        {"\"a\\nb\tc\"", "error -18"},             // in the run after an escape
        {"\"a\\n\xC3\x28\tc\"", "error -12"},      // bad UTF-8 there, then a tab
        {"\"" + longText + "\x01\"", "error -18"}, // past the first blocks
        {"\"" + longText + "\xC3\"", "error -12"}, // cut short at the end of the run
        {"\"" + longText + "\x1F" + longText + "\"", "error -18"},
        {"\"" + longText + "\x7F\"", "\"" + longText + "\x7F\""},
        {"\"" + longText + "\"", "\"" + longText + "\""},
        // White space with line feeds and tabs right after such a string, with more text
        // behind it: they are not the string's.
        {"[\"\xC3\xA9\",\n\t\"a\\nb\xC3\xA9\",\n\t1" + std::string(40, ' ') + "]",
         "[\"\xC3\xA9\",\"a\\nb\xC3\xA9\",1]"},
        // A control character as the last byte of a run, with text behind the string.
        {"[\"\xC3\xA9\x01\"," + std::string(40, ' ') + "1]", "error -8"},
        {"[\"" + longText + "\x1F\"," + std::string(40, ' ') + "1]", "error -8"},
    };
    for (const auto& [input, want] : cases) {
        for (ScanKernel::Kind kernel : ScanKernel::available()) {
            EXPECT_EQ(strictOutcome(input, false, kernel), want)
                << input << " by " << ScanKernel::name(kernel);
        }
    }
}

TEST(StrictGrammar, InvalidUTF8IsRefused) {
    // The original bytes of the suite's cases that reached the corpus as U+FFFD.
    for (const char* bytes :
         {"[\"\xE6\x97\xA5\xD1\x88\xFA\"]", "[\"\xED\xA0\x80\"]", "[\"\xFF\"]", "[\"\xE9\"]",
          "[\"\x81\"]", "[\"\xF4\xBF\xBF\xBF\"]", "[\"\xC0\xAF\"]",
          "[\"\xFC\x83\xBF\xBF\xBF\xBF\"]", "[\"\xE0\xFF\"]"}) {
        EXPECT_EQ(strictOutcome(bytes), "error -8") << bytes;
    }
}

TEST(StrictGrammar, ScannerStepsAndEncodings) {
    // Outside scanJSONText a strict scan reads one value and leaves the rest.
    auto scanner = JSONScanner::scannerWithData(Value::data(std::string_view("[1,2] tail")));
    scanner->setStrict(true);
    Value value;
    EXPECT_TRUE(scanner->scanJSONObject(&value));
    EXPECT_EQ(scanner->scanLocation(), 5u);
    EXPECT_EQ(value.size(), 2u);

    // UTF-16 is converted only by the lenient grammar; switching modes takes the data again.
    const std::string utf16{'[', 0, '1', 0, ']', 0};
    auto converted = JSONScanner::scannerWithData(Value::data(std::string_view(utf16)));
    converted->setStrict(true);
    Error error;
    EXPECT_FALSE(converted->scanJSONText(&value, &error));
    converted->setStrict(false);
    EXPECT_TRUE(converted->scanJSONText(&value, &error));
    EXPECT_EQ(value.size(), 1u);

    // Strict scans ignore custom number characters.
    JSONScanner numbers;
    numbers.setStrict(true);
    numbers.setBytes("1e+5");
    numbers.setDoubleCharacters(nullptr);
    EXPECT_TRUE(numbers.scanJSONNumberConstant(&value));
    EXPECT_EQ(value.doubleValue(), 100000.0);
}

TEST(StrictGrammar, NumbersReadAsTheDecimalReaderReadsThem) {
    // Random numbers of the standard's form: short and long mantissas, fractions with leading
    // zeros, exponents of both signs written with and without "+".
    std::mt19937 random(8259);
    auto digits = [&](size_t n, bool leading) {
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            text += static_cast<char>('0' + (i == 0 && leading ? 1 + random() % 9 : random() % 10));
        }
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = random() % 2 ? "-" : "";
        const size_t integer = random() % 4 == 0 ? 1 : 1 + random() % 22;
        text += integer == 1 && random() % 2 ? "0" : digits(integer, true);
        if (random() % 2) {
            text += '.'; // appended alone: "." + digits() trips GCC 12's false -Wrestrict
            text += digits(1 + random() % 22, false);
        }
        if (random() % 3 == 0) {
            text += random() % 2 ? "e" : "E";
            text += std::string(random() % 3 == 0 ? "+" : random() % 2 ? "-" : "");
            text += std::to_string(random() % 330);
        }
        const double want = zindle::DecimalNumber::read(text);
        Value value;
        JSONScanner scanner;
        scanner.setStrict(true);
        scanner.setBytes(text);
        if (!std::isfinite(want)) {
            EXPECT_FALSE(scanner.scanJSONText(&value)) << text;
            continue;
        }
        ASSERT_TRUE(scanner.scanJSONText(&value)) << text;
        ASSERT_EQ(value.doubleValue(), want) << text;
        ASSERT_EQ(std::signbit(value.doubleValue()), std::signbit(want)) << text;
        // The same in an array, where a number's first byte is known (its short forms are
        // read there), before a bracket and before a space.
        for (const char* after : {"]", " ]"}) {
            JSONScanner inArray;
            inArray.setStrict(true);
            const std::string json = "[" + text + after;
            inArray.setBytes(json);
            ASSERT_TRUE(inArray.scanJSONText(&value)) << json;
            ASSERT_EQ(value[0].doubleValue(), want) << json;
        }
    }
    // Short forms in an array, and what the standard refuses of them.
    const std::pair<const char*, const char*> accepted[] = {
        {"[0]", "[0]"},
        {"[7 ]", "[7]"},
        {"[48]", "[48]"},
        {"[320]", "[320]"},
        {"[3201]", "[3201]"},
        {"[0.35]", "[0.35]"},
        {"[1.0 ]", "[1]"},
        {"[5,67,890]", "[5,67,890]"},
        {"[9.99999999999999]", "[9.99999999999999]"}};
    for (const auto& [json, written] : accepted) {
        JSONScanner scanner;
        scanner.setStrict(true);
        scanner.setBytes(json);
        Value value;
        ASSERT_TRUE(scanner.scanJSONText(&value)) << json;
        EXPECT_EQ(zindle::JSONSerializer::serializer()->serializeObject(value), written);
    }
    for (const char* json : {"[01]", "[012]", "[00]", "[1.]", "[1+]", "[48+]", "[7.-1]", "[0.e1]",
                             "[320.]", "[05,1]"}) {
        JSONScanner scanner;
        scanner.setStrict(true);
        scanner.setBytes(json);
        Value value;
        EXPECT_FALSE(scanner.scanJSONText(&value)) << json;
    }
}
