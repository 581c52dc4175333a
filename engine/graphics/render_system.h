#pragma once
// The scene's drawing: for each enabled camera (in depth order) a RenderFrame
// of the scene's mesh renderers, dynamic meshes, lines, particle effects and
// whatever the registered providers add, then one overlay frame of screen-space
// items (the UI) over all cameras, each handed to Renderer::Render.
//
// Scene settings may set the defaults under "render" (all optional):
//   "clearColor": [r, g, b, a]    the screen where no camera draws (cameras clear
//                                 their own rect with their backgroundColor)
//   "ambientColor": [r, g, b, a]  "lightColor": [r, g, b, a]  "lightIntensity": number
//   "lightDirection": [x, y, z]   the way the light travels
//   "shadows": true|false         "shadowStrength": 0..1
// A Light component on an active object overrides the light keys.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/math.h"
#include "engine/render/render_frame.h"
#include "engine/render/screen_mapping.h"

namespace engine {

class Scene;
class Camera;
namespace render {
class Renderer;
}

struct RenderDefaults {
    Color clearColor{0.1f, 0.1f, 0.12f, 1};
    Color ambientColor{0.25f, 0.25f, 0.28f, 1};
    Color lightColor{1, 1, 1, 1};
    float lightIntensity = 1;
    Vec3 lightDirection{0.3f, -1, 0.5f};
    bool shadows = true;
    float shadowStrength = 0.75f;
};

// The scene's "render" settings over the defaults; each bad key is logged
// naming the scene and key, and keeps its default.
RenderDefaults ReadRenderDefaults(const Scene& scene);

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int triangles = 0;
};

class RenderSystem {
public:
    explicit RenderSystem(Scene& scene);

    // Adds items to each camera's frame (world-space things seen by that camera).
    using Provider = std::function<void(Scene&, const Camera&, render::RenderFrame&)>;
    // Adds screen-space items (frame.ui) drawn once over every camera.
    using OverlayProvider = std::function<void(Scene&, render::RenderFrame&)>;
    int AddProvider(Provider provider);
    int AddOverlayProvider(OverlayProvider provider);
    void RemoveProvider(int id);

    // Enabled cameras on active objects, in drawing order (depth, then scene order).
    std::vector<Camera*> Cameras() const;
    // The frame of one camera with the world canvases every camera sees; the
    // first clears colour and depth, later ones depth only.
    render::RenderFrame BuildFrame(const Camera& camera, bool first, render::Renderer& renderer, Vec2 virtualSize,
                                   const std::vector<render::WorldCanvas>& worldCanvases);
    // The overlay frame: the screen canvases' items, then the overlay
    // providers', over every camera, nothing cleared.
    render::RenderFrame BuildOverlay(std::vector<render::UiItem> screenUi);
    // Draws every camera and the overlay into the bound framebuffer; renderer
    // errors go to the log once each.
    RenderStats Render(render::Renderer& renderer, const render::ScreenMapping& screen);

    const RenderDefaults& defaults() const { return defaults_; }

private:
    struct Entry {
        int id;
        Provider provider;
        OverlayProvider overlay;
    };
    void Report(const render::RenderReport& report, RenderStats& stats);
    // The texture of a UI picture, loaded on first use; failures are logged once.
    render::TextureHandle SpriteTexture(render::Renderer& renderer, const Sprite& sprite);

    Scene& scene_;
    RenderDefaults defaults_;
    std::vector<Entry> providers_;
    int nextId_ = 1;
    std::unordered_set<std::string> reported_;
    std::unordered_map<std::string, render::TextureHandle> sprites_;
};

}  // namespace engine
