#pragma once
// OpenGL 3.3 core renderer of RenderFrame descriptions: lit colour meshes with a directional
// shadow map, per-frame dynamic meshes, pixel-wide lines, world-space canvases and
// screen-space UI (quads, sprites, text). Create it with a context current; it owns GL
// objects of that context.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/image.h"
#include "engine/render/mesh_data.h"
#include "engine/render/render_frame.h"
#include "engine/render/screen_mapping.h"

namespace engine::render {

struct RendererSettings {
    std::string defaultFontPath;  // empty: DejaVuSans.ttf from content/fonts, then the system copy
    float fontBakeSize = 64.0f;
};

class Renderer {
public:
    // Throws std::runtime_error naming the reason (no current context, shader errors, no font).
    explicit Renderer(const RendererSettings& settings = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    MeshHandle PrimitiveMesh(Primitive shape) const;
    Result<MeshHandle> CreateMesh(const MeshData& mesh);
    void DestroyMesh(MeshHandle mesh);
    bool IsLive(MeshHandle mesh) const;

    Result<TextureHandle> LoadTexture(const std::string& path);
    Result<TextureHandle> CreateTexture(const Bitmap& image);
    void DestroyTexture(TextureHandle texture);
    glm::ivec2 TextureSize(TextureHandle texture) const;  // 0 x 0 when not live

    Result<FontHandle> LoadFont(const std::string& path);
    FontHandle DefaultFont() const { return defaultFont_; }
    const Font* FindFont(FontHandle font) const;  // invalid handle: the default font
    glm::vec2 MeasureText(std::string_view text, float size, FontHandle font = {}) const;

    // Draws the frame into the bound framebuffer, whose size and letterbox `screen` gives.
    RenderReport Render(const RenderFrame& frame, const ScreenMapping& screen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FontHandle defaultFont_;
};

}  // namespace engine::render
