/*
 * Turns the scene into RenderFrames and hands them to a renderer. Render drives the rest: it
 * collects the cameras, paints the clear colour where the first camera leaves screen uncovered,
 * lays out the UI once, draws one BuildFrame result per camera and ends with BuildOverlay.
 * Registered callbacks share one list, and each frame builder runs only the kind meant for it. The
 * scene's render settings are read once, at construction. Loaded UI textures and the error texts
 * already logged stay in the object between calls, so neither is repeated every frame.
 */
#include "engine/graphics/render_system.h"

#include "engine/ui/ui_draw.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera/camera.h"
#include "engine/content/codecs.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/effects/particle_effect.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

render::Rgba ToRgba(Color c) { return {c.r, c.g, c.b, c.a}; }

// Casts by number, so the enumerators of both enums must keep the same values; reordering one
// alone would draw the wrong mesh.
render::Primitive ToPrimitive(PrimitiveMesh mesh) { return static_cast<render::Primitive>(static_cast<int>(mesh)); }

bool Drawn(const Behaviour& b) { return b.isActiveAndEnabled(); }

// The camera's view, projection, viewport and background for a virtual screen.
render::CameraView ViewOf(const Camera& camera, Vec2 virtualSize) {
    render::CameraView view;
    const engine::render::Rect rect = camera.rect;
    // Clamps the two corners rather than the size, so a rect hanging over the edge is cut, not
    // shifted. With x -0.25 and width 0.75 the corners become 0 and 0.5, which is 640 units of a
    // 1280 wide screen.
    const Vec2 lo = glm::clamp(Vec2(rect.x, rect.y), Vec2(0), Vec2(1));
    const Vec2 hi = glm::clamp(Vec2(rect.x + rect.width, rect.y + rect.height), Vec2(0), Vec2(1));
    view.viewport = {lo.x * virtualSize.x, lo.y * virtualSize.y, (hi.x - lo.x) * virtualSize.x,
                     (hi.y - lo.y) * virtualSize.y};
    // The shake is applied after the world-to-camera matrix, so it is an offset along the camera's
    // own axes. It is negated because moving the camera one way moves the picture the other way.
    view.view = glm::translate(Mat4(1), -camera.drawShake) * camera.worldToCameraMatrix();
    view.projection = camera.projectionMatrix();
    view.clearColor = ToRgba(camera.backgroundColor);
    view.skyTopColor = ToRgba(camera.skyTopColor);
    return view;
}

// Uses the unclamped rect, so one larger than the screen also counts as covering it.
bool CoversScreen(const Camera& camera) {
    const engine::render::Rect r = camera.rect;
    return r.x <= 0 && r.y <= 0 && r.x + r.width >= 1 && r.y + r.height >= 1;
}

// Whether the camera draws objects of this layer.
bool Sees(const Camera& camera, const GameObject& object) { return camera.cullingMask.Contains(object.layer()); }

}  // namespace

RenderDefaults ReadRenderDefaults(const Scene& scene) {
    RenderDefaults d;
    const Json& settings = scene.settings();
    // Settings without a "render" key are normal and give the defaults without a log entry; a
    // "render" of the wrong type is logged below.
    if (!settings.is_object() || !settings.contains("render")) return d;
    const Json& r = settings["render"];
    const std::string where = "scene \"" + scene.name() + "\" settings.render";
    if (!r.is_object()) {
        Log::Error(where + ": expected an object, found " + codec::TypeName(r));
        return d;
    }
    auto color = [&](const char* key, Color& out) {
        if (!r.contains(key)) return;
        // An empty string means the value passed, so the indexing below is reached only with three
        // or four numbers. A three-number colour such as [0.2, 0.4, 0.6] gets alpha 1.
        if (const std::string e = codec::Floats(r[key], 3, 4); !e.empty())
            return Log::Error(where + "." + key + ": " + e);
        const Json& v = r[key];
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
    };
    auto number = [&](const char* key, float& out, float lo, float hi) {
        if (!r.contains(key)) return;
        const Json& v = r[key];
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. Both limits are allowed values.
        if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi))
            return Log::Error(where + "." + key + ": expected a number from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ", found " + codec::Shown(v));
        out = v.get<float>();
    };
    color("clearColor", d.clearColor);
    color("ambientColor", d.ambientColor);
    color("lightColor", d.lightColor);
    number("lightIntensity", d.lightIntensity, 0, 1000);
    number("shadowStrength", d.shadowStrength, 0, 1);
    if (r.contains("lightDirection")) {
        const Json& v = r["lightDirection"];
        if (const std::string e = codec::Floats(v, 3, 3); !e.empty()) {
            Log::Error(where + ".lightDirection: " + e);
        } else {
            const Vec3 dir(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            // A vector of almost no length points nowhere, so it keeps the default. An accepted
            // one is stored as written, not normalised.
            if (glm::length(dir) > 1e-6f)
                d.lightDirection = dir;
            else
                Log::Error(where + ".lightDirection: the direction has no length");
        }
    }
    if (r.contains("shadows")) {
        if (r["shadows"].is_boolean())
            d.shadows = r["shadows"].get<bool>();
        else
            Log::Error(where + ".shadows: expected true or false, found " + codec::TypeName(r["shadows"]));
    }
    return d;
}

RenderSystem::RenderSystem(Scene& scene) : scene_(scene), defaults_(ReadRenderDefaults(scene)) {}

int RenderSystem::AddProvider(Provider provider) {
    // Both kinds of provider draw ids from one counter, so RemoveProvider needs no kind. Ids start
    // at 1, and providers run in the order they were added.
    providers_.push_back({nextId_, std::move(provider), nullptr});
    return nextId_++;
}

int RenderSystem::AddOverlayProvider(OverlayProvider provider) {
    providers_.push_back({nextId_, nullptr, std::move(provider)});
    return nextId_++;
}

void RenderSystem::RemoveProvider(int id) {
    // An unknown id removes nothing. Providers must not add or remove entries while they run,
    // because the frame builders are iterating this vector.
    std::erase_if(providers_, [id](const Entry& e) { return e.id == id; });
}

std::vector<Camera*> RenderSystem::Cameras() const { return Camera::allCameras(scene_); }

render::RenderFrame RenderSystem::BuildFrame(const Camera& camera, bool first, render::Renderer& renderer,
                                             Vec2 virtualSize, const std::vector<render::WorldCanvas>& worldCanvases) {
    render::RenderFrame frame;
    frame.camera = ViewOf(camera, virtualSize);
    // Later cameras keep the colours already drawn, but need fresh depth so that nearer objects of
    // an earlier camera do not hide theirs.
    frame.camera.clear = first ? render::ClearMode::ColorAndDepth : render::ClearMode::DepthOnly;

    frame.light.direction = defaults_.lightDirection;
    frame.light.color = ToRgba(defaults_.lightColor);
    frame.light.intensity = defaults_.lightIntensity;
    frame.light.ambient = ToRgba(defaults_.ambientColor);
    frame.shadows.enabled = defaults_.shadows;
    frame.shadows.strength = defaults_.shadowStrength;
    Light* light = nullptr;
    // The first active light found wins and the others are ignored. It replaces all six values set
    // above, with no mixing of light and defaults.
    for (Light* l : scene_.FindObjectsOfType<Light>())
        if (!light && Drawn(*l)) light = l;
    if (light) {
        frame.light.direction = light->direction();
        frame.light.color = ToRgba(light->color);
        frame.light.intensity = light->intensity;
        frame.light.ambient = ToRgba(light->ambientColor);
        frame.shadows.enabled = light->shadows;
        frame.shadows.strength = light->shadowStrength;
    }

    const Vec3 right = camera.transform().right(), up = camera.transform().up(), forward = camera.transform().forward();
    const render::MeshHandle quad = renderer.PrimitiveMesh(render::Primitive::Quad);
    // One pass over the objects in scene order keeps the drawing order stable from frame to frame.
    for (const auto& object : scene_.objects()) {
        if (object->destroyed() || !object->activeInHierarchy() || !Sees(camera, *object)) continue;
        for (const auto& component : object->components()) {
            Component* c = component.get();
            // Each component lands in at most one branch, while an object with several drawable
            // components contributes each of them.
            if (auto* m = c->As<MeshRenderer>(); m && Drawn(*m)) {
                frame.meshes.push_back({renderer.PrimitiveMesh(ToPrimitive(m->mesh)), m->transform().localToWorld(),
                                        ToRgba(m->color), m->unlit, m->castShadows, m->surface});
            } else if (auto* d = c->As<DynamicMeshRenderer>(); d && Drawn(*d)) {
                if (!d->mesh().indices.empty()) frame.dynamicMeshes.push_back(d->Drawn());
            } else if (auto* l = c->As<LineRenderer>(); l && Drawn(*l)) {
                // A line needs two points to have a segment, so shorter ones are left out.
                if (l->positionCount() >= 2) frame.lines.push_back({l->WorldPositions(), ToRgba(l->color), l->width});
            } else if (auto* p = c->As<ParticleEffect>(); p && Drawn(*p)) {
                p->AppendTo(frame, right, up, forward, quad);
            }
        }
    }
    frame.worldCanvases.insert(frame.worldCanvases.end(), worldCanvases.begin(), worldCanvases.end());
    // Providers run last and so receive a frame that already holds the scene's own items.
    for (const Entry& e : providers_)
        if (e.provider) e.provider(scene_, camera, frame);
    return frame;
}

render::RenderFrame RenderSystem::BuildOverlay(std::vector<render::UiItem> screenUi) {
    render::RenderFrame frame;
    frame.camera.clear = render::ClearMode::Nothing;
    frame.shadows.enabled = false;
    // Must come before the providers run: the assignment replaces the whole list and would drop
    // anything they had added.
    frame.ui = std::move(screenUi);
    for (const Entry& e : providers_)
        if (e.overlay) e.overlay(scene_, frame);
    return frame;
}

render::TextureHandle RenderSystem::SpriteTexture(render::Renderer& renderer, const Sprite& sprite) {
    if (auto it = sprites_.find(sprite.path); it != sprites_.end()) return it->second;
    auto loaded = renderer.LoadTexture(sprite.path);
    if (!loaded.Ok()) Log::Error("scene \"" + scene_.name() + "\": picture " + sprite.name + ": " + loaded.error);
    // A failed load stores an empty handle under the path, so the next request finds it and
    // neither loads nor logs again.
    sprites_[sprite.path] = loaded.Ok() ? loaded.value : render::TextureHandle{};
    return sprites_[sprite.path];
}

void RenderSystem::Report(const render::RenderReport& report, RenderStats& stats) {
    // Adds to the totals, so one RenderStats can be passed through all the draws of a Render call.
    stats.drawCalls += report.drawCalls;
    stats.triangles += report.triangles;
    for (const std::string& error : report.errors)
        if (reported_.insert(error).second) Log::Error("scene \"" + scene_.name() + "\" drawing: " + error);
}

RenderStats RenderSystem::Render(render::Renderer& renderer, const render::ScreenMapping& screen) {
    RenderStats stats;
    const Vec2 virtualSize(screen.virtualSize);
    const std::vector<Camera*> cameras = Cameras();
    // Where no camera draws, the screen shows the scene's clear colour.
    if (cameras.empty() || !CoversScreen(*cameras.front())) {
        // Drawn before the cameras so that they paint over it. A first camera with x 0.5 and width
        // 0.5 leaves the left half showing this colour.
        render::RenderFrame clear;
        clear.camera.clearColor = ToRgba(defaults_.clearColor);
        clear.shadows.enabled = false;
        Report(renderer.Render(clear, screen), stats);
    }
    // The UI is laid out once a frame: world canvases go to every camera, screen canvases on top.
    render::RenderFrame ui;
    ui::AppendUi(
        scene_, nullptr, virtualSize, [&](const Sprite& s) { return SpriteTexture(renderer, s); }, ui);
    // The list order matters: index 0 is the camera that clears colour, and each later one draws
    // over those before it.
    for (size_t i = 0; i < cameras.size(); ++i) {
        Report(renderer.Render(BuildFrame(*cameras[i], i == 0, renderer, virtualSize, ui.worldCanvases), screen),
               stats);
        ++stats.cameras;
    }
    const render::RenderFrame overlay = BuildOverlay(std::move(ui.ui));
    // Only the ui list decides whether the overlay is drawn, so an overlay provider that adds
    // nothing to it causes no draw.
    if (!overlay.ui.empty()) Report(renderer.Render(overlay, screen), stats);
    return stats;
}

}  // namespace engine
