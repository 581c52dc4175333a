/*
 * Checks text decoding, measuring, layout and load errors against a real DejaVu Sans file. One
 * font is loaded for the suite and shared by the tests, which only query it. Layout is compared
 * with Measure, and the metrics test ties Measure to the font's own units, so look at that one
 * first when several fail.
 */
#include "engine/render/font.h"

#include <fstream>

#include <gtest/gtest.h>

namespace engine::render {
namespace {

const std::string kFontPath = std::string(TETHER_FONT_DIR) + "/DejaVuSans.ttf";

class FontTest : public ::testing::Test {
protected:
    // The font is loaded once for the suite. If that fails, the assertion returns before font_ is
    // set, and deleting the null pointer later does nothing.
    static void SetUpTestSuite() {
        Result<Font> loaded = Font::Load(kFontPath);
        ASSERT_TRUE(loaded.Ok()) << loaded.error;
        font_ = new Font(std::move(loaded.value));
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    static inline Font* font_ = nullptr;
};

// A byte that cannot start or finish a sequence becomes one U+FFFD, and decoding goes on with the
// next byte. So the overlong C0 AF gives two, the surrogate ED A0 80 gives three, and a lone C3 at
// the end gives one.
TEST(Utf8Test, DecodesValidSequencesAndReplacesMalformedBytes) {
    const struct {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xFFz", U"a\uFFFDz"},
        {"\xC3", U"\uFFFD"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST_F(FontTest, MeasureIsTheSumOfAdvancesAndTheLineStack) {
    const float size = 20.0f;
    const glm::vec2 one = font_->Measure("W", size);
    const glm::vec2 two = font_->Measure("WW", size);
    EXPECT_GT(one.x, 0.0f);
    EXPECT_NEAR(font_->Measure("ii", size).x, 2.0f * font_->Measure("i", size).x, 1e-3f);
    EXPECT_NEAR(one.y, font_->Ascent(size) - font_->Descent(size), 1e-4f);
    // The widest line sets the width, here WW. The height is one line's ascent minus descent plus
    // a line height for each further line, two here.
    const glm::vec2 lines = font_->Measure("W\nWW\nW", size);
    EXPECT_NEAR(lines.x, two.x, 1e-4f);
    EXPECT_NEAR(lines.y, one.y + 2.0f * font_->LineHeight(size), 1e-4f);
    // Everything scales linearly with the size.
    const glm::vec2 big = font_->Measure("W\nWW\nW", 3.0f * size);
    EXPECT_NEAR(big.x, 3.0f * lines.x, 1e-3f);
    EXPECT_NEAR(big.y, 3.0f * lines.y, 1e-3f);
}

TEST_F(FontTest, DejaVuMetricsAtOneEm) {
    // DejaVu Sans: ascent 1901, descent -483 in 2048 units per em; 'i' advances 569.
    EXPECT_NEAR(font_->Ascent(2048.0f), 1901.0f, 1.0f);
    EXPECT_NEAR(font_->Descent(2048.0f), -483.0f, 1.0f);
    EXPECT_NEAR(font_->Measure("i", 2048.0f).x, 569.0f, 2.0f);
}

TEST_F(FontTest, LayoutPlacesTheBlockByAlignment) {
    const Rect box{100, 200, 300, 120};
    const float size = 24.0f;
    const glm::vec2 m = font_->Measure("Level\n12", size);
    // The box spans x 100 to 400 and y 200 to 320 with y pointing up, so top-aligned text has its
    // top at 320 and bottom-aligned text at 200 + m.y.
    const struct {
        HAlign h;
        VAlign v;
        float x, top;  // expected left and top edge of the bounds before rounding
    } cases[] = {
        {HAlign::Left, VAlign::Top, 100, 320},          {HAlign::Center, VAlign::Top, 100 + (300 - m.x) / 2, 320},
        {HAlign::Right, VAlign::Top, 400 - m.x, 320},   {HAlign::Left, VAlign::Middle, 100, 200 + (120 + m.y) / 2},
        {HAlign::Left, VAlign::Bottom, 100, 200 + m.y},
    };
    for (const auto& c : cases) {
        const TextLayout layout = font_->Layout("Level\n12", size, box, c.h, c.v);
        EXPECT_NEAR(layout.bounds.x, c.x, 1.0f) << int(c.h) << int(c.v);
        EXPECT_NEAR(layout.bounds.y + layout.bounds.height, c.top, 1.0f) << int(c.h) << int(c.v);
        EXPECT_FLOAT_EQ(layout.bounds.width, m.x);
        EXPECT_NEAR(layout.bounds.height, m.y, 1e-3f);
        // Five letters and two digits; the line break yields no quad.
        EXPECT_EQ(layout.quads.size(), 7u);  // one per visible glyph
        for (const GlyphQuad& q : layout.quads) {
            EXPECT_GE(q.rect.x, layout.bounds.x - 1.0f);
            EXPECT_LE(q.rect.x + q.rect.width, layout.bounds.x + layout.bounds.width + 1.0f);
        }
    }
}

TEST_F(FontTest, SpacesAdvanceWithoutQuadsAndMissingGlyphsUseTheReplacement) {
    const TextLayout spaced = font_->Layout("i i", 20.0f, {0, 0, 100, 40}, HAlign::Left, VAlign::Top);
    EXPECT_EQ(spaced.quads.size(), 2u);
    EXPECT_NEAR(spaced.bounds.width, 2.0f * font_->Measure("i", 20.0f).x + font_->Measure(" ", 20.0f).x, 1e-3f);
    EXPECT_FALSE(font_->HasGlyph(U'\u4E2D'));
    EXPECT_TRUE(font_->HasGlyph(U'\u00E9'));
    // The first three bytes encode U+4E2D, which the font lacks, so the width must equal that of
    // U+FFFD, the second string.
    EXPECT_NEAR(font_->Measure("\xE4\xB8\xAD", 20.0f).x, font_->Measure("\xEF\xBF\xBD", 20.0f).x, 1e-4f);
}

TEST_F(FontTest, UnusableSizesMeasureNothing) {
    // NaN is neither above nor below zero, so a test for size <= 0 alone would let it through.
    for (float size : {0.0f, -4.0f, NAN}) {
        EXPECT_EQ(font_->Measure("abc", size), glm::vec2(0.0f));
        EXPECT_TRUE(font_->Layout("abc", size, {0, 0, 10, 10}, HAlign::Left, VAlign::Top).quads.empty());
    }
}

TEST(FontLoadTest, ErrorsNameTheFileAndTheReason) {
    const std::string notFont = ::testing::TempDir() + "not_a_font.ttf";
    std::ofstream(notFont) << "plain text, not a font";
    // The third case uses the good font so that the bake size alone can fail; 0.5 is printed with
    // six decimals.
    const struct {
        std::string path;
        float bakeSize;
        std::string expected;
    } cases[] = {
        {"/nonexistent/x.ttf", 64.0f, "cannot read font '/nonexistent/x.ttf': the file does not open"},
        {notFont, 64.0f, "font '" + notFont + "' is not a TrueType font"},
        {kFontPath, 0.5f, "font '" + kFontPath + "': bake size 0.500000 is outside 4..256"},
    };
    for (const auto& c : cases) {
        const Result<Font> font = Font::Load(c.path, c.bakeSize);
        EXPECT_EQ(font.error, c.expected);
    }
}

}  // namespace
}  // namespace engine::render
