#pragma once
// TrueType font baked by stb_truetype into a one-channel atlas, with UTF-8 text measurement
// and layout in pixel coordinates (origin bottom-left, y up). Needs no GL context.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/render_types.h"

namespace engine::render {

// Quad of one glyph: where it lands and which part of the atlas it shows (v up).
struct GlyphQuad {
    Rect rect;
    Rect uv;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    Rect bounds;  // the advance box of the laid-out lines (what Measure reports), placed
};

// Decodes UTF-8; each malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

class Font {
public:
    // Bakes Latin, Latin-1, Latin Extended-A and common punctuation at `bakeSize` pixels per em.
    static Result<Font> Load(const std::string& path, float bakeSize = 64.0f);

    Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    // Metrics for text of `size` pixels per em.
    float Ascent(float size) const;
    float Descent(float size) const;  // negative: below the baseline
    float LineHeight(float size) const;
    // Width of the widest line and the height from the first line's ascent to the last one's descent.
    glm::vec2 Measure(std::string_view utf8, float size) const;
    TextLayout Layout(std::string_view utf8, float size, Rect rect, HAlign hAlign, VAlign vAlign) const;
    bool HasGlyph(char32_t codepoint) const;

    // Coverage atlas, one byte per pixel, rows top-down.
    const std::vector<std::uint8_t>& Atlas() const { return atlas_; }
    int AtlasWidth() const { return atlasWidth_; }
    int AtlasHeight() const { return atlasHeight_; }
    const std::string& Path() const { return path_; }

private:
    struct Glyph {
        int index = 0;                   // glyph index in the font, for kerning
        float left, right, top, bottom;  // quad around the pen at bake size, y up
        float u0, v0, u1, v1;            // atlas coordinates, v up
        float advance;                   // at bake size
    };
    struct Face;

    const Glyph& Find(char32_t codepoint) const;
    float LineWidth(const std::u32string& line, size_t begin, size_t end, float scale) const;
    float Kerning(const Glyph& a, const Glyph& b) const;

    std::string path_;
    std::unique_ptr<Face> face_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    Glyph fallback_{};
    float bakeSize_ = 0.0f;
    float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;  // at bake size
    std::vector<std::uint8_t> atlas_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
};

}  // namespace engine::render
