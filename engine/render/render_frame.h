#pragma once
// Plain description of one frame: what the camera sees, the light, and every item to draw.
// The component layer fills one of these per frame and hands it to Renderer::Render.

#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/render_types.h"

namespace engine::render {

enum class ClearMode { ColorAndDepth, DepthOnly, Nothing };

struct CameraView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    Rect viewport;  // virtual-screen pixels; empty means the whole screen
    Rgba clearColor{0.1f, 0.1f, 0.12f, 1.0f};
    // Alpha above 0: the cleared area fades from clearColor at its bottom edge to this colour at
    // its top (a sky); 0 leaves it flat.
    Rgba skyTopColor{0.0f, 0.0f, 0.0f, 0.0f};
    ClearMode clear = ClearMode::ColorAndDepth;
};

struct DirectionalLight {
    glm::vec3 direction{0.3f, -1.0f, 0.5f};  // the way the light travels, need not be unit length
    Rgba color{1, 1, 1, 1};
    float intensity = 1.0f;
    Rgba ambient{0.25f, 0.25f, 0.28f, 1.0f};
};

struct ShadowSettings {
    bool enabled = true;
    int mapSize = 1024;
    float strength = 0.75f;  // 1 removes all direct light in shadow, 0 disables darkening
    glm::vec3 center{0.0f};  // sphere the shadow map covers; radius 0 fits it to the casters
    float radius = 0.0f;
};

// A pattern the lit shader works out over a mesh's colour, per pixel (no texture):
// Grass over world x and z (mown stripes, clumps, blades), Planks on each face of a unit box
// (four boards with seams and grain), Rock (flat facets that catch the light apart).
enum class Surface { Plain, Grass, Planks, Rock };

// One instance of a mesh made by the renderer (primitive or CreateMesh).
struct MeshDraw {
    MeshHandle mesh;
    glm::mat4 model{1.0f};
    Rgba color{1, 1, 1, 1};  // alpha below 1 draws blended after the opaque items
    bool unlit = false;
    bool castsShadow = true;
    Surface surface = Surface::Plain;
};

// Geometry handed in every frame (rope tubes, cloth, soft bodies); drawn two-sided.
struct DynamicMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;      // one per position
    std::vector<Rgba> colors;            // empty, or one per position (multiplies `color`)
    std::vector<std::uint32_t> indices;  // triangles
    glm::mat4 model{1.0f};
    Rgba color{1, 1, 1, 1};
    bool unlit = false;
    bool castsShadow = true;
};

// Polyline in world space, `width` in virtual-screen pixels.
struct LineStrip {
    std::vector<glm::vec3> points;
    Rgba color{1, 1, 1, 1};
    float width = 2.0f;
};

// Solid or textured rectangle; `texture` invalid means solid colour.
struct UiQuad {
    Rect rect;
    Rgba color{1, 1, 1, 1};
    TextureHandle texture;
    Rect uv{0, 0, 1, 1};  // texture coordinates, v up (0 is the image's bottom row)
    Rect clip;            // screen UI only; empty means no clipping
};

// Text laid out inside `rect`; invalid `font` uses the renderer's default font.
struct UiText {
    std::string text;  // UTF-8, '\n' breaks lines
    Rect rect;
    FontHandle font;
    float size = 32.0f;  // pixels per em
    Rgba color{1, 1, 1, 1};
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    Rect clip;  // screen UI only; empty means no clipping
};

using UiItem = std::variant<UiQuad, UiText>;

// Canvas placed in the world: its items use canvas pixels, mapped to the world by
// `canvasToWorld` (canvas x right, y up, z = 0 plane, facing -z).
struct WorldCanvas {
    glm::mat4 canvasToWorld{1.0f};
    std::vector<UiItem> items;
};

struct RenderFrame {
    CameraView camera;
    DirectionalLight light;
    ShadowSettings shadows;
    std::vector<MeshDraw> meshes;
    std::vector<DynamicMesh> dynamicMeshes;
    std::vector<LineStrip> lines;
    std::vector<WorldCanvas> worldCanvases;  // depth-tested against the scene, drawn in order
    std::vector<UiItem> ui;                  // screen space, drawn last in order
};

// What one Render call drew, and every item it refused and why.
struct RenderReport {
    int drawCalls = 0;
    int triangles = 0;
    std::vector<std::string> errors;
};

}  // namespace engine::render
