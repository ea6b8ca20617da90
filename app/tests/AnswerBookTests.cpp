/*
 * Pins the answer tables, the draw rule for each kind, the mapping of a draw back to text, and the
 * font size and centre for each line count. The draw cases use a repeating sequence source, so the
 * exact numbers each draw takes can be traced.
 */
#include "app/Classes/AnswerBook.h"

#include <gtest/gtest.h>

#include <set>

namespace zindle {
namespace {

TEST(AnswerBookTest, TablesHoldTheExactTexts) {
    const auto& tips = AnswerBook::freeAnswers();
    ASSERT_EQ(tips.size(), 65u);
    EXPECT_EQ(tips[0], "iPhone\ndo have\nBluetooth");
    EXPECT_EQ(tips[13], "Beware\n12.12.2012\nis comming");
    EXPECT_EQ(tips[45], "Oh no...\nYou're\n f*****");
    EXPECT_EQ(tips[46], "^!%#^");
    EXPECT_EQ(tips[64], "Just kidding");
    // The maker's notice: three lines naming the year.
    EXPECT_EQ(AnswerBook::lineCount(tips[21]), 3u);
    EXPECT_NE(tips[21].find("2009"), std::string::npos);

    EXPECT_EQ(AnswerBook::yesNoAnswers(), (std::vector<std::string>{"Yes", "No"}));
    const auto& percent = AnswerBook::percentAnswers();
    ASSERT_EQ(percent.size(), 22u);
    EXPECT_EQ(percent[1], "2,5%");
    EXPECT_EQ(percent[17], "99,99%");
    EXPECT_EQ(percent[21], "1000%");
    // Every free answer fits the sizing table, so each one is set at a known size.
    for (const auto& tip : tips) {
        // sizing has no answer past three lines, so every free answer must have at most three.
        EXPECT_TRUE(AnswerBook::sizing(AnswerBook::lineCount(tip))) << tip;
    }
}

// Free answers draw modulo 66, yes/no modulo 2 and percentages modulo 22. A free draw of 64 or 65
// takes one more number as additionalID. The two-finger kind and unknown kinds take no number and
// keep the previous draw.
TEST(AnswerBookTest, DrawByKind) {
    struct Case {
        int32_t kind;
        std::vector<uint32_t> randoms;
        int32_t randomID;
        uint32_t additionalID;
        int consumed;
    };
    // Whatever a draw does not replace keeps these values.
    const AnswerBook::Draw previous{7, 1234};
    const Case cases[] = {
        {AnswerBook::YesNo, {2}, 0, 1234, 1},
        {AnswerBook::YesNo, {0xFFFFFFFFu}, 1, 1234, 1},
        {AnswerBook::Percentage, {43}, 21, 1234, 1},
        {AnswerBook::Percentage, {0xFFFFFFFFu}, int32_t(0xFFFFFFFFu % 22), 1234, 1},
        {AnswerBook::FreeAnswer, {63 + 66}, 63, 1234, 1},
        {AnswerBook::FreeAnswer, {64, 99}, 64, 99, 2},
        {AnswerBook::FreeAnswer, {65, 0xFFFFFFFEu}, 65, 0xFFFFFFFEu, 2},
        {AnswerBook::FreeAnswer, {66}, 0, 1234, 1},
        {AnswerBook::FreeAnswer, {0xFFFFFFFFu}, int32_t(0xFFFFFFFFu % 66), 1234, 1},
        {AnswerBook::TwoFingerYes, {}, 7, 1234, 0},
        {17, {}, 7, 1234, 0},
        {-1, {}, 7, 1234, 0},
    };
    for (const auto& c : cases) {
        // A counter behind the fixed values tells how many numbers the draw took.
        std::vector<uint32_t> values = c.randoms;
        // With {64, 99} the draw takes two numbers, so the next call answers values[2], which is
        // the 5000.
        values.push_back(5000);
        auto random = RandomSource::sequence(values);
        const auto d = AnswerBook::draw(c.kind, previous, *random);
        EXPECT_EQ(d.randomID, c.randomID) << "kind " << c.kind;
        EXPECT_EQ(d.additionalID, c.additionalID) << "kind " << c.kind;
        // The sequence answers the values in order, so the next value is the first one the draw
        // left untouched, which counts what it took.
        EXPECT_EQ(random->next(), values[size_t(c.consumed)]) << "kind " << c.kind;
    }
}

TEST(AnswerBookTest, DrawsStayInTheirRanges) {
    // A fixed seed makes the 20000 rounds the same on every run.
    auto random = RandomSource::seeded(42);
    std::set<int32_t> seen[3];
    for (int i = 0; i < 20000; ++i) {
        for (int32_t kind : {0, 1, 2}) {
            const AnswerBook::Draw before{-5, 77};
            const auto d = AnswerBook::draw(kind, before, *random);
            seen[kind].insert(d.randomID);
            // Only draws of 64 and 65 may replace additionalID.
            if (kind == AnswerBook::FreeAnswer && d.randomID <= 63) {
                EXPECT_EQ(d.additionalID, 77u);
            }
        }
    }
    // The draws must cover exactly 0..65, 0..1 and 0..21, that is 66, 2 and 22 distinct values.
    const int32_t highest[3] = {65, 1, 21};
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(*seen[kind].begin(), 0) << kind;
        EXPECT_EQ(*seen[kind].rbegin(), highest[kind]) << kind;
        EXPECT_EQ(seen[kind].size(), size_t(highest[kind] + 1)) << kind;
    }
}

// A free-answer draw of 65 reads yes/no from additionalID modulo 2, so 8 gives Yes and 0xFFFFFFFF
// gives No. Kind 3 follows freezeLove in these cases. Other kinds wrap randomID, read as unsigned,
// into their own table, so -1 picks tips[0xFFFFFFFF % 65].
TEST(AnswerBookTest, AnswerTextByKindNeverLeavesATable) {
    const AnswerBook::Tables tables{AnswerBook::freeAnswers(), AnswerBook::yesNoAnswers(),
                                    AnswerBook::percentAnswers()};
    struct Case {
        int32_t kind;
        int32_t randomID;
        uint32_t additionalID;
        bool freezeLove;
        std::optional<std::string> text;
    };
    // Kinds above 3 and below 0 have no text.
    const Case cases[] = {
        {0, 2, 0, false, "Call him"},
        {0, 64, 0, false, "Just kidding"},
        {0, 65, 8, false, "Yes"},
        {0, 65, 0xFFFFFFFFu, false, "No"},
        {1, 0, 0, false, "Yes"},
        {1, 1, 0, true, "No"},
        {2, 16, 0, false, "99,9%"},
        {3, 40, 0, true, "Yes"},
        {3, 0, 0, false, "No"},
        {4, 0, 0, true, std::nullopt},
        {-3, 0, 0, true, std::nullopt},
        // Kind changed after the draw: the draw is wrapped into the new kind's table.
        {1, 40, 0, false, "Yes"},
        {1, 65, 0, false, "No"},
        {2, 65, 0, false, "1000%"},
        {2, 22, 0, false, "0%"},
        {0, -1, 0, false, tables.tips[0xFFFFFFFFu % 65]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AnswerBook::answerText(tables, c.kind, {c.randomID, c.additionalID}, c.freezeLove),
            c.text)
            << "kind " << c.kind << " randomID " << c.randomID;
    }
}

// One line is set at 38 points around (245, 170), two lines at 28 around (245, 165), and three at
// 23 around (245, 160). Four or more lines get no sizing.
TEST(AnswerBookTest, SizingByLineCount) {
    struct Case {
        std::string text;
        size_t lines;
        std::optional<float> fontSize;
        Point center;
    };
    // \r and \n each end a line, so \r\n counts as two breaks and "a\r\nb" has three lines.
    const Case cases[] = {
        {"Call him", 1, 38, {245, 170}},
        {"It is\ncertain", 2, 28, {245, 165}},
        {"Shake\nme\nharder", 3, 23, {245, 160}},
        {"", 1, 38, {245, 170}},
        {"a\r\nb", 3, 23, {245, 160}},
        {"a\xE2\x80\xA8"
         "b",
         2,
         28,
         {245, 165}},
        {"a\xC2\x85"
         "b\xE2\x80\xA9",
         3,
         23,
         {245, 160}},
        {"one\ntwo\nthree\nfour", 4, std::nullopt, {}},
        {"\n\n\n\n\n\n", 7, std::nullopt, {}},
        // A lone lead byte at the end is not a break.
        {"x\xE2\x80", 1, 38, {245, 170}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnswerBook::lineCount(c.text), c.lines) << c.text;
        const auto sizing = AnswerBook::sizing(c.lines);
        ASSERT_EQ(sizing.has_value(), c.fontSize.has_value()) << c.text;
        if (sizing) {
            EXPECT_EQ(sizing->fontSize, *c.fontSize) << c.text;
            EXPECT_EQ(sizing->center, c.center) << c.text;
        }
    }
}

} // namespace
} // namespace zindle
