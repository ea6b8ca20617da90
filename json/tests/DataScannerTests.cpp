/*
 * Tests DataScanner, a cursor that walks a block of bytes wrapped as a data value. Each test
 * builds a fresh scanner over literal bytes, calls scanning steps, and checks three things: the
 * boolean result, the text written to the optional out-parameter, and scanLocation, which counts
 * bytes. A failed step leaves both the cursor and the out text as they were. Character steps and
 * sets test single bytes, never decoded characters.
 */
#include "json/DataScanner.h"

#include <gtest/gtest.h>

#include <cmath>

using zindle::CharacterSet;
using zindle::DataScanner;
using zindle::Value;

namespace {

// Each call starts a new scanner at location 0, so cases in a loop never share a cursor.
std::shared_ptr<DataScanner> scannerOver(std::string_view text) {
    return DataScanner::scannerWithData(Value::data(text));
}

} // namespace

// With no bytes, every step fails without touching the out text, which keeps "untouched". The
// character steps return 0 and do not move.
TEST(DataScanner, EmptyDataIsAtEndAndNoStepMatches) {
    auto scanner = scannerOver("");
    EXPECT_TRUE(scanner->isAtEnd());
    auto digits = CharacterSet::withCharactersInString("0123456789");
    std::optional<std::string> text = "untouched";
    EXPECT_FALSE(scanner->scanCharactersFromSet(&digits, &text));
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet(&digits, &text));
    EXPECT_FALSE(scanner->scanNumber());
    EXPECT_EQ(text, "untouched");
    // At the end the character steps read nothing and do not move.
    EXPECT_EQ(scanner->currentCharacter(), 0);
    EXPECT_FALSE(scanner->scanCharacter(u'\0'));
    EXPECT_EQ(scanner->scanCharacter(), 0);
    EXPECT_EQ(scanner->scanLocation(), 0u);
}

TEST(DataScanner, LiteralsMatchWholeOrNotAtAll) {
    struct Case {
        const char* data;
        const char* literal;
        bool matches;
        uint32_t location; // afterwards
    };
    // A literal matches in full or not at all. "tru" against "true" fails and stays at 0. "truex"
    // matches and stops at 4, before the "x". The empty literal matches without moving. "été"
    // moves the cursor 5, one for each of its UTF-8 bytes.
    const Case cases[] = {
        {"tru", "true", false, 0},
        {"truex", "true", true, 4},
        {"true", "true", true, 4},
        {"xtrue", "true", false, 0},
        {"\xC3\xA9t\xC3\xA9!", "\xC3\xA9t\xC3\xA9", true, 5}, // "été": its full UTF-8 bytes
        {"abc", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto a = scannerOver(c.data);
        std::optional<std::string> text;
        EXPECT_EQ(a->scanUTF8String(c.literal, &text), c.matches);
        EXPECT_EQ(a->scanLocation(), c.location);
        if (c.matches) {
            EXPECT_EQ(text, c.literal);
        } else {
            EXPECT_FALSE(text.has_value());
        }
        // scanString runs the same cases; only its result and location are checked.
        auto b = scannerOver(c.data);
        EXPECT_EQ(b->scanString(c.literal, &text), c.matches);
        EXPECT_EQ(b->scanLocation(), c.location);
    }
}

// scanUpToCharactersFromSet fails when the cursor is already on a member. When no member follows,
// it takes everything to the end, multi-byte characters and spaces included.
TEST(DataScanner, RunsFromAndUpToSets) {
    auto letters = CharacterSet::withCharactersInString("abc");
    auto scanner = scannerOver("abcabXY\xC3\xA9 z");
    std::optional<std::string> text;
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet(&letters, &text)); // first byte is a member
    EXPECT_TRUE(scanner->scanCharactersFromSet(&letters, &text));
    EXPECT_EQ(text, "abcab");
    EXPECT_FALSE(scanner->scanCharactersFromSet(&letters, &text));
    EXPECT_TRUE(scanner->scanUpToCharactersFromSet(&letters, &text)); // runs to the end
    EXPECT_EQ(text, "XY\xC3\xA9 z");
    EXPECT_TRUE(scanner->isAtEnd());
}

// "\xFF\xFE" is not UTF-8, so the step still succeeds and moves 2 bytes to stop before "x", but it
// sets the text to no value. remainingString likewise gives nullopt for the overlong C0 80, while
// valid bytes come back unchanged.
TEST(DataScanner, InvalidUTF8RunSucceedsWithNoText) {
    auto set = CharacterSet::withCharactersInString("x");
    auto scanner = scannerOver("\xFF\xFEx");
    std::optional<std::string> text = "before";
    EXPECT_TRUE(scanner->scanUpToCharactersFromSet(&set, &text));
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(scanner->scanLocation(), 2u);
    EXPECT_EQ(scannerOver("ok\xC0\x80")->remainingString(), std::nullopt); // overlong form
    EXPECT_EQ(scannerOver("ok \xE2\x82\xAC")->remainingString(), "ok \xE2\x82\xAC");
}

// A match right at the cursor succeeds with empty text and leaves the location at 3. A failed
// search does not move.
TEST(DataScanner, ScanUpToString) {
    auto scanner = scannerOver("key: value");
    std::optional<std::string> text;
    EXPECT_TRUE(scanner->scanUpToString(":", &text));
    EXPECT_EQ(text, "key");
    EXPECT_TRUE(scanner->scanUpToString(":", &text)); // found at the cursor: empty text
    EXPECT_EQ(text, "");
    EXPECT_EQ(scanner->scanLocation(), 3u);
    EXPECT_FALSE(scanner->scanUpToString("missing", &text));
    EXPECT_EQ(scanner->scanLocation(), 3u);
    // The search stops at the first zero byte.
    auto zero = scannerOver(std::string_view("ab\0cd", 5));
    EXPECT_FALSE(zero->scanUpToString("cd"));
    EXPECT_TRUE(zero->scanUpToString("b"));
}

// Only the six ASCII white-space bytes are skipped. The no-break space C2 A0 stops the skip at 0.
TEST(DataScanner, WhitespaceIsTheCLocaleSetOnly) {
    auto scanner = scannerOver(" \t\r\n\v\f x");
    scanner->skipWhitespace();
    EXPECT_EQ(scanner->currentCharacter(), u'x');
    auto nbsp = scannerOver("\xC2\xA0x");
    nbsp->skipWhitespace();
    EXPECT_EQ(nbsp->scanLocation(), 0u);
    auto all = scannerOver("  \n");
    all->skipWhitespace();
    EXPECT_TRUE(all->isAtEnd());
}

TEST(DataScanner, NumbersReadTheLongestDecimalBeginning) {
    struct Case {
        const char* data;
        double value;
        uint32_t consumed;
    };
    // The cursor moves past the whole run of number characters, but the value is the longest
    // decimal beginning of that run. "1.2.3" consumes 5 bytes and gives 1.2. "1e" gives 1. "-"
    // alone gives 0. "1e+5" stops after "1e" because plus is not in the run.
    const Case cases[] = {
        {"12.5e3", 12500, 6},
        {"1e+5", 1, 2}, // plus is not a number character
        {"1-2", 1, 3},
        {"-", 0, 1},
        {"-0.5e2,", -50, 6},
        {"1.2.3", 1.2, 5},
        {".5", 0.5, 2},
        {"1e", 1, 2},
        {"1e-", 1, 3},
        {"007", 7, 3},
        {"0.1", 0.1, 3},
        {"9007199254740993", 9007199254740992.0, 16}, // ties to even
        {"2.2250738585072011e-308", 2.2250738585072011e-308, 23},
        {"123456789012345678901234567890", 1.2345678901234568e29, 30},
        {"0.000000000000000000000000000001e31", 10, 35},
        {"1.7976931348623157e308", 1.7976931348623157e308, 22},
        {"4.9e-324", 4.9e-324, 8},
        {"1e-400", 0, 6},
        {"-65.613616999999977", -65.613616999999977, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto scanner = scannerOver(c.data);
        Value number;
        ASSERT_TRUE(scanner->scanNumber(&number));
        EXPECT_TRUE(number.isNumber());
        EXPECT_EQ(number.doubleValue(), c.value);
        EXPECT_EQ(scanner->scanLocation(), c.consumed);
    }
    // Overflow gives infinity rather than failing, and "-0" keeps its sign bit.
    Value huge;
    scannerOver("1e999")->scanNumber(&huge);
    EXPECT_TRUE(std::isinf(huge.doubleValue()));
    Value negativeZero;
    scannerOver("-0")->scanNumber(&negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero.doubleValue()));
}

TEST(DataScanner, CursorRestoresAndNewDataRestarts) {
    Value data = Value::data("abc def");
    auto scanner = DataScanner::scannerWithData(data);
    auto letters = CharacterSet::withCharactersInString("abcdef");
    std::optional<std::string> first;
    std::optional<std::string> again;
    uint32_t mark = scanner->scanLocation();
    scanner->scanCharactersFromSet(&letters, &first);
    // Setting the location back to the mark re-reads the same run.
    scanner->setScanLocation(mark);
    scanner->scanCharactersFromSet(&letters, &again);
    EXPECT_EQ(first, again);
    // The same data value keeps the cursor, while new data resets it to 0.
    scanner->setData(data); // the block already held: the cursor stays
    EXPECT_EQ(scanner->scanLocation(), 3u);
    scanner->setData(Value::data("xyz"));
    EXPECT_EQ(scanner->scanLocation(), 0u);
    EXPECT_EQ(scanner->length(), 3u);
    // A location past the end is clamped to the end.
    scanner->setScanLocation(99); // past the end: taken as the end
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->currentCharacter(), 0);
    scanner->setData(Value());
    EXPECT_FALSE(scanner->hasData());
    EXPECT_TRUE(scanner->data().isNone());
}

TEST(DataScanner, CharacterStepsTestSingleBytes) {
    auto scanner = scannerOver("\xC3\xA9x");
    // scanCharacter compares one byte, so é is read as C3 then A9, and a code above 255 never
    // matches.
    EXPECT_FALSE(scanner->scanCharacter(u'\u00E9' + 0x100)); // above 255 never matches
    EXPECT_TRUE(scanner->scanCharacter(0xC3));
    EXPECT_EQ(scanner->scanCharacter(), 0xA9);
    EXPECT_TRUE(scanner->scanCharacter(u'x'));
    // A set built from "é" holds the code 0xE9, tested against the byte 0xE9.
    auto set = CharacterSet::withCharactersInString("\xC3\xA9");
    EXPECT_TRUE(set.characterIsMember(0xE9));
    EXPECT_FALSE(set.characterIsMember(0xC3));
    // Custom number characters: a plus sign now joins the run.
    auto plus = scannerOver("1e+5");
    // With plus in the number characters, "1e+5" forms one run and reads as 1e5.
    plus->setDoubleCharacters(
        std::make_shared<CharacterSet>(CharacterSet::withCharactersInString("0123456789eE+-.")));
    Value number;
    ASSERT_TRUE(plus->scanNumber(&number));
    EXPECT_EQ(number.doubleValue(), 1e5);
}
