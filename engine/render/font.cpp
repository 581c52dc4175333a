/*
 * Bakes a TrueType file into a one-byte-per-pixel atlas once, then measures and lays out UTF-8
 * text at other sizes by scaling the baked metrics. Font::Load reads the file, packs a fixed set
 * of code point ranges and fills the glyph table that the later lookups use. Measure and Layout
 * share one path: decode, split into lines, then sum advances and kerning, so the bounds of a
 * layout agree with the measured size. Load sets the face last, so a Font that was not loaded, or
 * whose load failed, has none and yields empty results.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb_rect_pack.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace engine::render {

// stbtt_fontinfo keeps a pointer into `data`, not a copy, so the bytes must stay alive and
// unchanged for as long as kerning is looked up.
struct Font::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float emScale = 0.0f;  // font units to pixels at bake size
};

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Both ends are inclusive, which is why Load sizes a range as last - first + 1: 0x20 to 0x7E gives
// 95 characters.
struct CodeRange {
    char32_t first, last;
};
// Load pairs packed[i] with kRanges[i] by index. Code points outside these ranges are drawn with
// the fallback glyph.
constexpr CodeRange kRanges[] = {
    {0x20, 0x7E},     {0xA0, 0x17F},    {0x2010, 0x2027}, {0x2030, 0x203A},
    {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0xFFFD, 0xFFFD},
};

}  // namespace

// The lead byte gives the length and the top bits, and each following byte adds six more. E2 82 AC
// starts with 2, becomes 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a sequence, such as a stray continuation byte.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Checked before the loop so that a sequence cut off by the end of the text is not read
        // past it.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80, for example, decodes to 0 in two bytes, below the two-byte minimum of 0x80, and
        // is rejected.
        if (valid && (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.push_back(cp);
            i += length;
        } else {
            out.push_back(kReplacement);
            // Skipping a single byte lets decoding resume at the next valid lead byte. A cut-off
            // E2 82 therefore yields two replacement characters.
            ++i;
        }
    }
    return out;
}

// These are defined here because the unique_ptr can destroy a Face only where its full type is
// known.
Font::Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Result<Font> Font::Load(const std::string& path, float bakeSize) {
    Result<Font> result;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(bakeSize >= 4.0f && bakeSize <= 256.0f)) {
        result.error = "font '" + path + "': bake size " + std::to_string(bakeSize) + " is outside 4..256";
        return result;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.error = "cannot read font '" + path + "': the file does not open";
        return result;
    }
    auto face = std::make_unique<Face>();
    face->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const int offset = face->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || stbtt_InitFont(&face->info, face->data.data(), offset) == 0) {
        result.error = "font '" + path + "' is not a TrueType font";
        return result;
    }
    Font& font = result.value;
    font.path_ = path;
    font.bakeSize_ = bakeSize;
    // Sizes are pixels per em, not ascent-to-descent height. STBTT_POINT_SIZE below selects the
    // same mapping in the packer, so kerning scaled by emScale matches the packed advances.
    face->emScale = stbtt_ScaleForMappingEmToPixels(&face->info, bakeSize);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &lineGap);
    font.ascent_ = ascent * face->emScale;
    font.descent_ = descent * face->emScale;
    font.lineGap_ = lineGap * face->emScale;

    std::vector<std::vector<stbtt_packedchar>> packed;
    std::vector<stbtt_pack_range> ranges;
    for (const CodeRange& r : kRanges) packed.emplace_back(r.last - r.first + 1);
    // Each range holds a raw pointer into packed[i], where the packer writes its results, so those
    // vectors must not be resized from here on.
    for (size_t i = 0; i < packed.size(); ++i) {
        stbtt_pack_range range{};
        range.font_size = STBTT_POINT_SIZE(bakeSize);
        range.first_unicode_codepoint_in_range = static_cast<int>(kRanges[i].first);
        range.num_chars = static_cast<int>(packed[i].size());
        range.chardata_for_range = packed[i].data();
        ranges.push_back(range);
    }
    // Grow the atlas until every glyph fits.
    int width = 512, height = 512;
    for (bool fitted = false; !fitted;) {
        if (height > 4096) {
            result.error = "font '" + path + "': glyphs at " + std::to_string(bakeSize) + " px do not fit a 4096 atlas";
            return result;
        }
        // Clears whatever a failed attempt drew before packing again at the larger size.
        font.atlas_.assign(static_cast<size_t>(width) * height, 0);
        stbtt_pack_context context;
        stbtt_PackBegin(&context, font.atlas_.data(), width, height, 0, 3, nullptr);
        stbtt_PackSetSkipMissingCodepoints(&context, 1);
        fitted =
            stbtt_PackFontRanges(&context, face->data.data(), 0, ranges.data(), static_cast<int>(ranges.size())) != 0;
        stbtt_PackEnd(&context);
        // Doubles the smaller side, width first: 512 x 512, 1024 x 512, 1024 x 1024.
        if (!fitted) (width <= height ? width : height) *= 2;
    }
    font.atlasWidth_ = width;
    font.atlasHeight_ = height;

    for (size_t i = 0; i < packed.size(); ++i) {
        for (size_t k = 0; k < packed[i].size(); ++k) {
            const char32_t cp = kRanges[i].first + static_cast<char32_t>(k);
            const int index = stbtt_FindGlyphIndex(&face->info, static_cast<int>(cp));
            // Index 0 means the font lacks the character. Leaving it out of the table makes
            // HasGlyph false and sends Find to the fallback.
            if (index == 0) continue;
            const stbtt_packedchar& p = packed[i][k];
            Glyph g;
            g.index = index;
            g.left = p.xoff;
            g.right = p.xoff2;
            // stb_truetype measures y downwards from the baseline, so a yoff of -40 becomes a top
            // of 40.
            g.top = -p.yoff;
            g.bottom = -p.yoff2;
            g.u0 = p.x0 / static_cast<float>(width);
            g.u1 = p.x1 / static_cast<float>(width);
            // Atlas rows run top-down but v runs up, so the lower edge y1 gives v0. In a 512-pixel
            // atlas, y from 0 to 64 becomes v from 0.875 to 1.
            g.v0 = 1.0f - p.y1 / static_cast<float>(height);
            g.v1 = 1.0f - p.y0 / static_cast<float>(height);
            g.advance = p.xadvance;
            font.glyphs_[cp] = g;
        }
    }
    auto fallback = font.glyphs_.find(kReplacement);
    if (fallback == font.glyphs_.end()) fallback = font.glyphs_.find(U'?');
    if (fallback == font.glyphs_.end()) {
        result.error = "font '" + path + "' has neither U+FFFD nor '?' to show missing glyphs";
        return result;
    }
    font.fallback_ = fallback->second;
    font.face_ = std::move(face);
    return result;
}

// bakeSize_ is 0 until a font is loaded, and the check avoids dividing by it.
float Font::Ascent(float size) const { return bakeSize_ > 0 ? ascent_ * size / bakeSize_ : 0.0f; }
float Font::Descent(float size) const { return bakeSize_ > 0 ? descent_ * size / bakeSize_ : 0.0f; }
float Font::LineHeight(float size) const {
    return bakeSize_ > 0 ? (ascent_ - descent_ + lineGap_) * size / bakeSize_ : 0.0f;
}

bool Font::HasGlyph(char32_t codepoint) const { return glyphs_.count(codepoint) != 0; }

const Font::Glyph& Font::Find(char32_t codepoint) const {
    auto it = glyphs_.find(codepoint);
    return it != glyphs_.end() ? it->second : fallback_;
}

// Needs face_, which Measure and Layout check before they get here. The result is in pixels at
// bake size.
float Font::Kerning(const Glyph& a, const Glyph& b) const {
    return stbtt_GetGlyphKernAdvance(&face_->info, a.index, b.index) * face_->emScale;
}

// Covers the half-open span [begin, end) and kerns only pairs inside it. The sum is at bake size
// until the final scaling.
float Font::LineWidth(const std::u32string& text, size_t begin, size_t end, float scale) const {
    float width = 0.0f;
    for (size_t i = begin; i < end; ++i) {
        const Glyph& g = Find(text[i]);
        width += g.advance;
        if (i + 1 < end) width += Kerning(g, Find(text[i + 1]));
    }
    return width * scale;
}

namespace {

// Start and end of each line of a decoded text; '\r' before '\n' belongs to no line.
std::vector<std::pair<size_t, size_t>> SplitLines(const std::u32string& text) {
    std::vector<std::pair<size_t, size_t>> lines;
    size_t begin = 0;
    // Runs one step past the end to close the last line. "a\r\nb" gives (0,1) and (3,4), and a
    // trailing newline adds an empty line, so there is always at least one.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == U'\n') {
            size_t end = i;
            if (end > begin && text[end - 1] == U'\r') --end;
            lines.emplace_back(begin, end);
            begin = i + 1;
        }
    }
    return lines;
}

bool UsableSize(float size) { return std::isfinite(size) && size > 0.0f; }

}  // namespace

glm::vec2 Font::Measure(std::string_view utf8, float size) const {
    if (!face_ || !UsableSize(size) || utf8.empty()) return glm::vec2(0.0f);
    const std::u32string text = DecodeUtf8(utf8);
    const auto lines = SplitLines(text);
    const float scale = size / bakeSize_;
    float width = 0.0f;
    for (const auto& [begin, end] : lines) width = std::max(width, LineWidth(text, begin, end, scale));
    // N lines are N - 1 line heights apart, plus one ascent and descent. With ascent 48, descent
    // -12 and line height 64, two lines measure 124.
    const float height = (static_cast<float>(lines.size()) - 1.0f) * LineHeight(size) + Ascent(size) - Descent(size);
    return {width, height};
}

TextLayout Font::Layout(std::string_view utf8, float size, Rect rect, HAlign hAlign, VAlign vAlign) const {
    TextLayout layout;
    if (!face_ || !UsableSize(size) || utf8.empty()) return layout;
    const std::u32string text = DecodeUtf8(utf8);
    const auto lines = SplitLines(text);
    const float scale = size / bakeSize_;
    std::vector<float> widths;
    widths.reserve(lines.size());
    float blockWidth = 0.0f;
    for (const auto& [begin, end] : lines) {
        widths.push_back(LineWidth(text, begin, end, scale));
        blockWidth = std::max(blockWidth, widths.back());
    }
    const float blockHeight =
        (static_cast<float>(lines.size()) - 1.0f) * LineHeight(size) + Ascent(size) - Descent(size);
    // The block is placed on whole pixels and lines within it by whole pixels, so glyphs stay crisp.
    float left = rect.x;
    if (hAlign == HAlign::Center) left = rect.x + (rect.width - blockWidth) * 0.5f;
    if (hAlign == HAlign::Right) left = rect.x + rect.width - blockWidth;
    left = std::round(left);
    // y points up, so the block hangs down from `top`. A block 60 high centred in a rect from 0 to
    // 100 gets top 80, leaving 20 on either side.
    float top = rect.y + rect.height;
    if (vAlign == VAlign::Middle) top = rect.y + (rect.height + blockHeight) * 0.5f;
    if (vAlign == VAlign::Bottom) top = rect.y + blockHeight;
    top = std::round(top);

    for (size_t line = 0; line < lines.size(); ++line) {
        const auto [begin, end] = lines[line];
        float x = left;
        if (hAlign == HAlign::Center) x = left + std::round((blockWidth - widths[line]) * 0.5f);
        if (hAlign == HAlign::Right) x = left + std::round(blockWidth - widths[line]);
        const float baseline = top - std::round(Ascent(size) + static_cast<float>(line) * LineHeight(size));
        float pen = x;
        for (size_t i = begin; i < end; ++i) {
            const Glyph& g = Find(text[i]);
            // A glyph without width, as a space normally is, gets no quad but still moves the pen.
            if (g.right > g.left) {
                GlyphQuad q;
                q.rect = {pen + g.left * scale, baseline + g.bottom * scale, (g.right - g.left) * scale,
                          (g.top - g.bottom) * scale};
                q.uv = {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0};
                layout.quads.push_back(q);
            }
            pen += g.advance * scale;
            // Kerns the same pairs as LineWidth, so the pen travels the width used for alignment.
            if (i + 1 < end) pen += Kerning(g, Find(text[i + 1])) * scale;
        }
    }
    layout.bounds = {left, top - blockHeight, blockWidth, blockHeight};
    return layout;
}

}  // namespace engine::render
