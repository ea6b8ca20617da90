/*
 * Checks StringsTable::parse, which turns a strings-table text into a Value dictionary, or into
 * None with a message in the optional error string when it fails. The tests cover entry syntax,
 * escapes and comments, input encodings (UTF-8 with or without a byte-order mark, and UTF-16 in
 * both byte orders), the replacement of ill-formed text with U+FFFD, braced property lists with
 * nested arrays, dictionaries and data, and rejected syntax. Each test calls parse directly and
 * shares no state with the others.
 */
#include "platform/foundation/StringsTable.h"

#include <gtest/gtest.h>

using namespace zindle;

TEST(StringsTable, ReadsEntriesEscapesCommentsAndWords) {
    const char* text = "/* Localised texts\n   for the ad client */\n"
                       "\"Cancel\" = \"Abbrechen\";   // trailing comment\n"
                       "\"Call %@?\"=\"%@ anrufen?\";\n"
                       "OK = Ok_1.0;\n"
                       "\"Same\";\n"
                       "\"esc\" = \"q\\\" b\\\\ n\\n t\\t s\\' x\\x\";\n"
                       "\"uni\" = \"\\U00e9\\u4e2d\\UD83D\\UDE00 \\U41B \\101\\351\";\n"
                       "\"lone\" = \"\\UD800x\";\n"
                       "'single' = 'quotes';\n"
                       "\"\" = \"\";\n"
                       "\"Cancel\" = \"Abbrechen!\"; /* a later entry wins, in place */";
    std::string error;
    Value table = StringsTable::parse(text, &error);
    ASSERT_TRUE(table.isDictionary()) << error;
    // Keys keep the order of their first appearance: the second "Cancel" entry changes the value
    // but leaves the key in first place.
    EXPECT_EQ(table.keys(), (std::vector<std::string>{"Cancel", "Call %@?", "OK", "Same", "esc",
                                                      "uni", "lone", "single", ""}));
    EXPECT_EQ(table["Cancel"].str(), "Abbrechen!");
    EXPECT_EQ(table["Call %@?"].str(), "%@ anrufen?");
    // An unquoted word is accepted as a key or value, dots and underscores included.
    EXPECT_EQ(table["OK"].str(), "Ok_1.0");
    // A key with no value maps to itself.
    EXPECT_EQ(table["Same"].str(), "Same");
    // An escape the parser does not know, such as the backslash before x, keeps just the escaped
    // character.
    EXPECT_EQ(table["esc"].str(), "q\" b\\ n\n t\t s' xx");
    EXPECT_EQ(table["uni"].str(), "é中😀 \u041B Aé");
    EXPECT_EQ(table["lone"].str(), "\uFFFDx");
    EXPECT_EQ(table["single"].str(), "quotes");
    EXPECT_TRUE(table[""].isString());
}

TEST(StringsTable, EncodingsAndEmptyTables) {
    // UTF-16 in both byte orders, with a character outside the basic plane.
    std::string le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    std::u16string source = u"\"k\" = \"\u00e9\U0001F600\";";
    // Each 16-bit unit is split into its low and high byte, in opposite orders: the quote unit
    // 0x0022 adds 0x22 then 0x00 to le, and 0x00 then 0x22 to be.
    for (char16_t unit : source) {
        le += char(unit & 0xFF);
        le += char(unit >> 8);
        be += char(unit >> 8);
        be += char(unit & 0xFF);
    }
    EXPECT_EQ(StringsTable::parse(le)["k"].str(), "é😀");
    EXPECT_EQ(StringsTable::parse(be)["k"].str(), "é😀");
    // Dropping the last byte leaves an odd byte count, which cannot be split into whole 16-bit
    // units, so the parse must fail.
    EXPECT_TRUE(StringsTable::parse(le.substr(0, le.size() - 1)).isNone()) << "odd length";
    EXPECT_EQ(StringsTable::parse("\xEF\xBB\xBF\"a\"=\"b\";")["a"].str(), "b");

    // Whitespace, comments and an empty brace pair all give an empty dictionary, not None.
    for (const char* empty : {"", "  \n", "/* only a comment */", "// just this", "{}"}) {
        Value v = StringsTable::parse(empty);
        EXPECT_TRUE(v.isDictionary()) << empty;
        EXPECT_TRUE(v.empty()) << empty;
    }
}

TEST(StringsTable, InvalidTextBecomesReplacementCharacters) {
    // Tables come from the network; whatever they hold, every text read is valid UTF-8, each
    // ill-formed part replaced by one U+FFFD and valid characters around it kept.
    struct Case {
        const char* name;
        std::string value; // between the quotes of a UTF-8 table
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"stray continuation byte",
         "a\x80"
         "b",
         "a\uFFFD"
         "b"},
        {"byte that never occurs", "\xFF\xFE", "\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
        {"surrogate in UTF-8", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut three-byte sequence", "\xE2\x82x", "\uFFFDx"},
        {"cut four-byte sequence", "\xF0\x9F\x98", "\uFFFD"},
        {"cut at the quote", "\xC3", "\uFFFD"},
        {"lone high surrogate escape", "\\UD83Dx", "\uFFFDx"},
        {"lone low surrogate escape", "\\UDE00", "\uFFFD"},
        {"high surrogate escape twice", "\\UD83D\\UD83D\\UDE00", "\uFFFD\U0001F600"},
        {"valid text is kept", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\u00E9\u4E2D\U0001F600"},
        {"escaped stray byte", "\\\x8B", "\uFFFD"},
        {"escaped cut sequence", "\\\xE2\x82x", "\uFFFDx"},
        {"escaped character stands for itself", "\\\xC3\xA9x", "\u00E9x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text is used as both key and value, so both read paths are checked. With only
        // one entry, position 0 is that entry.
        Value table = StringsTable::parse("\"" + c.value + "\" = \"" + c.value + "\";");
        ASSERT_TRUE(table.isDictionary());
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table.keyAt(0), c.expected) << "keys too";
        EXPECT_EQ(table.valueAt(0).str(), c.expected);
    }

    // UTF-16 with unpaired surrogates: a high one before a non-surrogate, a low one alone.
    std::string le("\xFF\xFE", 2);
    for (char16_t unit :
         std::u16string{u'"', u'k', u'"', u'=', u'"', 0xD800, u'a', 0xDC00, u'"', u';'}) {
        le += char(unit & 0xFF);
        le += char(unit >> 8);
    }
    // The high surrogate before 'a' and the low surrogate on its own each become one U+FFFD, and
    // the 'a' between them is kept.
    EXPECT_EQ(StringsTable::parse(le)["k"].str(), "\uFFFDa\uFFFD");
}

TEST(StringsTable, ReadsABracedPropertyList) {
    Value v = StringsTable::parse(
        "{ name = \"Zindle\"; list = (a, \"b c\", (), {x = y;},); bytes = <0aFF 10>; n = 3; }");
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v["name"].str(), "Zindle");
    ASSERT_EQ(v["list"].size(), 4u);
    EXPECT_EQ(v["list"][1].str(), "b c");
    EXPECT_TRUE(v["list"][2].isArray());
    EXPECT_EQ(v["list"][3]["x"].str(), "y");
    // Hex digits in angle brackets become data: spaces between digit pairs are skipped and both
    // letter cases are read, giving 3 bytes from six digits.
    EXPECT_EQ(v["bytes"], Value::data(std::string_view("\x0a\xff\x10", 3)));
    EXPECT_EQ(v["n"].str(), "3"); // words are strings
}

TEST(StringsTable, BadSyntaxGivesNone) {
    const char* bad[] = {
        "\"a\" = \"b\"",          // missing semicolon
        "\"a\" = ;",              // missing value
        "= \"b\";",               // missing key
        "\"a\" \"b\";",           // missing equals sign
        "\"a\" = \"b",            // unterminated string
        "\"a\" = \"b\"; /* open", // unterminated comment
        "\"a\" = \"\\U\";",       // \U without digits
        "\"a\" = \"b\";}",        // stray brace
        "{ \"a\" = \"b\";",       // unclosed brace
        "{ a = b; } c = d;",      // text after the dictionary
        "a = (b c);",             // missing comma
        "a = <abc>;",             // odd hex
        "a = <xy>;",              // not hex
        "a = b; #",               // stray character
        "\"text\"",               // a lone string is no table
        "<html><body>404</body></html>",
    };
    for (const char* text : bad) {
        std::string error;
        // Every rejected text must both return None and fill in the error string.
        EXPECT_TRUE(StringsTable::parse(text, &error).isNone()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    // The bad entry is on the second line, so the message must give that line number.
    StringsTable::parse("\"a\" = \"b\";\n\"c\" = ;", &error);
    EXPECT_NE(error.find("line 2"), std::string::npos) << "errors name the line: " << error;
    // A hundred thousand unclosed lists must still end in None.
    std::string deep(100000, '(');
    EXPECT_TRUE(StringsTable::parse("a = " + deep).isNone());
}
