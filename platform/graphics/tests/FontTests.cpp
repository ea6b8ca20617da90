/*
 * Tests Font name resolution and metrics, TextLayout measuring and line breaking, and the
 * process's own fontconfig configuration. Name cases check that a face name, optionally with a
 * "-Style" suffix, resolves to an installed family with the given bold and italic flags. The
 * TextSizeTest fixture shares a bold 13-point font, its line height rounded up to whole points,
 * and a long sentence across the layout tests. The last test compares the faces of the current
 * configuration with those of a freshly loaded system configuration, then reads Pango's runs to
 * see which face drew each character.
 */
#include "platform/graphics/Font.h"
#include "platform/graphics/FontConfiguration.h"
#include "platform/graphics/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace zindle;

TEST(FontTest, PhoneFaceNamesResolveToInstalledFaces) {
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic;
    };
    // The lowercase "helvetica-bold" resolving like "Helvetica-Bold" shows the lookup ignores
    // case; fontName still returns each name exactly as given.
    const Case cases[] = {
        {"Helvetica", "Liberation Sans", false, false},
        {"Helvetica-Bold", "Liberation Sans", true, false},
        {"helvetica-bold", "Liberation Sans", true, false},
        {"Helvetica-BoldOblique", "Liberation Sans", true, true},
        {"Arial", "Liberation Sans", false, false},
        {"Trebuchet MS", "DejaVu Sans", false, false},
        {"TrebuchetMS-Bold", "DejaVu Sans", true, false},
        {"Marker Felt", "DejaVu Sans", false, false},
        {"Courier", "Liberation Mono", false, false},
        {"Courier-Bold", "Liberation Mono", true, false},
        {"Georgia", "Liberation Serif", false, false},
        {"Times New Roman", "Liberation Serif", false, false},
        // Families fontconfig knows by exactly that name, and their "-Style" forms.
        {"DejaVu Sans", "DejaVu Sans", false, false},
        {"Liberation Serif-Italic", "Liberation Serif", false, true},
        {"DejaVu Sans-BoldOblique", "DejaVu Sans", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = Font::fontWithName(c.name, 12);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->isBold(), c.bold);
        EXPECT_EQ(font->isItalic(), c.italic);
        EXPECT_EQ(font->pointSize(), 12);
    }
}

TEST(FontTest, NamesThatResolveToNothingGiveNone) {
    // Unknown style suffixes such as Heavy or Wide and partial family names such as "DejaVu" or
    // "Sans" give no font instead of a nearest match.
    for (const char* name : {"", "NoSuchFace", "NoSuchFace-Bold", "Helvetica-Heavy", "DejaVu",
                             "Sans", "Liberation Sans-Wide"}) {
        EXPECT_FALSE(Font::fontWithName(name, 12)) << name;
    }
}

TEST(FontTest, SystemFontAndMetrics) {
    EXPECT_EQ(Font::systemFontSize(), 14);
    auto system = Font::systemFontOfSize(Font::systemFontSize());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->familyName(), "Liberation Sans");
    EXPECT_EQ(system->pointSize(), 14);
    EXPECT_TRUE(Font::boldSystemFontOfSize(14)->isBold());

    // 72 dpi: a face's metrics are fractions of its size in points, not of 96/72 of it.
    const float ascender = system->ascender(), descender = system->descender();
    // For a typical ascender of 0.9 of the size, 14 points gives about 12.6; at 96 dpi it would be
    // about 16.8, beyond the upper bound of 0.95 * 14 = 13.3.
    EXPECT_GT(ascender, 0.8f * 14);
    EXPECT_LT(ascender, 0.95f * 14);
    EXPECT_LT(descender, 0);
    // The line height is the ascender minus the negative descender, within half a point.
    EXPECT_NEAR(system->lineHeight(), ascender - descender, 0.5f);
    auto twice = system->fontWithSize(28);
    EXPECT_NEAR(twice->lineHeight(), 2 * system->lineHeight(), 0.1f);

    // Unusable sizes are kept in range rather than breaking layout.
    EXPECT_EQ(Font::fontWithName("Helvetica", -3)->pointSize(), 1);
    EXPECT_EQ(Font::fontWithName("Helvetica", NAN)->pointSize(), 14);
}

class TextSizeTest : public ::testing::Test {
protected:
    std::shared_ptr<Font> font = Font::fontWithName("Helvetica-Bold", 13);
    // The members are initialised in declaration order, so font must stay declared before line,
    // which reads it.
    float line = std::ceil(font->lineHeight());
    const std::string text = "Find answers to every question you ever had";
};

TEST_F(TextSizeTest, SingleLine) {
    const Size size = TextLayout::sizeOfLine(text, *font);
    EXPECT_EQ(size.height, line);
    EXPECT_GT(size.width, 200);
    EXPECT_EQ(size.width, std::ceil(size.width)) << "whole points";
    EXPECT_GT(size.width, TextLayout::sizeOfLine("Find answers", *font).width);
    // Empty text measures zero, not one line's height.
    EXPECT_EQ(TextLayout::sizeOfLine("", *font), (Size{0, 0}));
    // Explicit line breaks still count; nothing wraps.
    EXPECT_EQ(TextLayout::sizeOfLine("one\ntwo", *font).height, std::ceil(2 * font->lineHeight()));
    // Bold text is wider than regular text.
    EXPECT_GT(size.width, TextLayout::sizeOfLine(text, *Font::fontWithName("Helvetica", 13)).width);
}

TEST_F(TextSizeTest, ConstrainedWrapsAtWordsAndCutsAtWholeLines) {
    const float oneLine = font->lineHeight();
    struct Case {
        const char* name;
        Size max;
        int lines; // expected number of lines, 0 for nothing
    };
    // "Just under one line" gives no lines because only whole lines are kept; 2.5 lines of height
    // keep two.
    const Case cases[] = {
        {"wide enough for one line", {1000, 100}, 1},
        {"unbounded", {1e9f, 1e9f}, 1},
        {"wraps to four lines", {90, 1000}, 4},
        {"height of two and a half lines", {90, 2.5f * oneLine}, 2},
        {"height just under one line", {90, oneLine - 0.5f}, 0},
        {"zero width", {0, 100}, 0},
        {"negative height", {100, -5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Size size = TextLayout::sizeConstrained(text, *font, c.max);
        const auto lines = TextLayout::linesInRect(text, *font, c.max);
        ASSERT_EQ(int(lines.size()), c.lines);
        if (c.lines == 0) {
            EXPECT_EQ(size, (Size{0, 0}));
            continue;
        }
        // The height is the whole count of lines times the line height, rounded up once; for 2.5
        // lines of room that is ceil(2 * lineHeight), which stays within the maximum.
        EXPECT_EQ(size.height, std::ceil(c.lines * oneLine));
        EXPECT_LE(size.width, c.max.width);
        EXPECT_LE(size.height, c.max.height);
        for (const auto& l : lines) {
            EXPECT_LE(l.rect.width(), c.max.width) << l.text;
            EXPECT_FALSE(l.text.empty());
        }
    }
    // Wrapping happens at spaces: every line but the last ends after a whole word.
    const auto lines = TextLayout::linesInRect(text, *font, {90, 1000});
    std::string joined;
    for (const auto& l : lines) {
        if (&l != &lines.back()) {
            EXPECT_EQ(l.text.back(), ' ') << l.text;
        }
        joined += l.text;
    }
    EXPECT_EQ(joined, text);
}

TEST_F(TextSizeTest, DrawingIntoTheMeasuredSizeShowsTheSameLines) {
    for (float width : {60.0f, 90.0f, 150.0f, 400.0f}) {
        // Re-laying the text out in the rounded-up measured size must not rewrap nor lose a line;
        // at a width of 400 the sentence fits on one line.
        const Size size = TextLayout::sizeConstrained(text, *font, {width, 3 * line});
        const auto measured = TextLayout::linesInRect(text, *font, {width, 3 * line});
        const auto drawn = TextLayout::linesInRect(text, *font, size);
        ASSERT_EQ(drawn.size(), measured.size()) << width;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].text, measured[i].text) << width;
        }
    }
}

TEST_F(TextSizeTest, LongWordsBreakAndAlignmentPlacesLines) {
    const std::string word = "Supercalifragilisticexpialidocious";
    // A single word wider than 60 points is broken inside the word into more than two pieces, each
    // at most 60 wide.
    const auto broken = TextLayout::linesInRect(word, *font, {60, 1000});
    ASSERT_GT(broken.size(), 2u);
    for (const auto& l : broken) {
        EXPECT_LE(l.rect.width(), 60);
    }

    struct Case {
        TextAlignment alignment;
        float expectedMid; // where the short line's middle sits in a 200-point box
    };
    // The width of "Yes" is taken from a left-aligned layout; the 0.6 tolerance allows for
    // rounding to whole points.
    const float width = TextLayout::linesInRect("Yes", *font, {200, 100})[0].rect.width();
    for (const auto& c : {Case{TextAlignment::Left, width / 2}, Case{TextAlignment::Center, 100},
                          Case{TextAlignment::Right, 200 - width / 2}}) {
        const auto lines = TextLayout::linesInRect("Yes", *font, {200, 100}, c.alignment);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].rect.midX(), c.expectedMid, 0.6f);
    }
}

TEST_F(TextSizeTest, MalformedTextIsMeasuredSafely) {
    // The string holds bytes that do not form valid UTF-8; it must still measure to a non-zero
    // size.
    const std::string bad = "caf\xc3 \xff\xfe answers \xe2\x82";
    const Size size = TextLayout::sizeConstrained(bad, *font, {80, 200});
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    // Huge texts in a small box: the lines are those of the text's beginning, found quickly.
    std::string words;
    // The 16-byte phrase repeats until the text reaches at least 20000 bytes.
    while (words.size() < 20000) {
        words += "ask again later ";
    }
    const auto first = TextLayout::linesInRect(words, *font, {100, 3 * line});
    EXPECT_EQ(first.size(), 3u);
    // The lines equal those of the first 200 bytes alone, so only the start of the text decides
    // them.
    EXPECT_EQ(first, TextLayout::linesInRect(words.substr(0, 200), *font, {100, 3 * line}));
    // 20000 letters with no space must break inside the word, filling exactly three lines of
    // height.
    const std::string huge(20000, 'w');
    EXPECT_EQ(TextLayout::sizeConstrained(huge, *font, {100, 3 * line}).height,
              std::ceil(3 * font->lineHeight()));
}

namespace {

// The files of every face a configuration knows, sorted.
std::vector<std::string> fontFiles(FcConfig* config) {
    // An empty pattern matches every face, and the object set asks fontconfig for each face's file
    // only.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcPattern* all = FcPatternCreate();
    FcFontSet* fonts = FcFontList(config, all, objects);
    std::vector<std::string> files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files.emplace_back(reinterpret_cast<const char*>(file));
        }
    }
    // FcFontList may return null; the loop above and this check both guard it.
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(all);
    FcObjectSetDestroy(objects);
    // Sorting is needed because std::set_difference requires sorted ranges.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// The process draws from its own font configuration: every face the system's configuration
// knows (text from outside may need any of them), and a character a face lacks still comes
// from the generic family's preferred face, as under the system's configuration.
TEST(FontConfigurationTest, EverySystemFaceAndFallbackToThePreferredFace) {
    ASSERT_TRUE(FontConfiguration::install());
    EXPECT_TRUE(FontConfiguration::install()) << "a second call answers the same";

    // A configuration loaded afresh from the system's files, independent of the current one, and
    // destroyed once listed.
    FcConfig* system = FcInitLoadConfigAndFonts();
    ASSERT_TRUE(system);
    const auto systemFiles = fontFiles(system);
    FcConfigDestroy(system);
    // Passing null lists the faces of fontconfig's current configuration.
    const auto ownFiles = fontFiles(nullptr);
    EXPECT_FALSE(ownFiles.empty());
    std::vector<std::string> missing;
    std::set_difference(systemFiles.begin(), systemFiles.end(), ownFiles.begin(), ownFiles.end(),
                        std::back_inserter(missing));
    // googletest builds the failure message only when the expectation fails, so missing[0] is read
    // only when missing is non-empty.
    EXPECT_TRUE(missing.empty()) << missing.size() << " faces lost, the first " << missing[0];

    // Liberation Sans has no star nor snowman: those come from DejaVu Sans; the letters stay.
    auto font = Font::fontWithName("Helvetica", 14);
    ASSERT_TRUE(font);
    // The layout uses the shared 72-dpi Pango context, the one every measurement uses.
    PangoLayout* layout = pango_layout_new(TextLayout::pangoContext());
    pango_layout_set_font_description(layout, font->pangoDescription());
    pango_layout_set_text(layout, "Ab\u2605\u2603", -1);
    std::vector<std::string> families;
    // Each run of the first line is drawn in a single font, so the runs' families in order show
    // which face drew each character; expecting two entries means the star and snowman share one
    // run.
    for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
        auto* item = static_cast<PangoGlyphItem*>(run->data)->item;
        // pango_font_describe returns a new description, freed once its family has been copied.
        PangoFontDescription* described = pango_font_describe(item->analysis.font);
        families.emplace_back(pango_font_description_get_family(described));
        pango_font_description_free(described);
    }
    g_object_unref(layout);
    EXPECT_EQ(families, (std::vector<std::string>{"Liberation Sans", "DejaVu Sans"}));
}
