#pragma once
// A canvas is the root of a tree of UI elements. A screen-space canvas covers
// the virtual screen: its units are scaled from the reference resolution, so a
// layout made for 1080 x 1920 fits any screen; its transform is driven so that
// every element's world position is in screen pixels. A world-space canvas is
// placed by its own transform (its RectTransform's size, in canvas units, times
// its scale) and is drawn in the 3D scene and hit by the main camera's ray.

#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine {
class TypeRegistry;
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace engine

namespace engine::ui {

class LayoutQueue;

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
// How screen-space canvas units follow the screen: blend the width and height
// ratios (logarithmically, by matchWidthOrHeight 0 = width ... 1 = height), or
// take the smaller ratio (Expand: the whole reference area stays on screen) or the larger (Shrink).
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class Canvas : public Behaviour {
public:
    int sortingOrder = 0;  // higher draws later, on top, and is hit first

    // The fields the layout depends on change through setters, which queue the canvas's layout.
    CanvasRenderMode renderMode() const { return renderMode_; }
    Vec2 referenceResolution() const { return referenceResolution_; }
    ScreenMatchMode screenMatchMode() const { return screenMatchMode_; }
    float matchWidthOrHeight() const { return matchWidthOrHeight_; }
    void SetRenderMode(CanvasRenderMode mode);
    void SetReferenceResolution(Vec2 resolution);
    void SetScreenMatchMode(ScreenMatchMode mode);
    void SetMatchWidthOrHeight(float match);

    // Screen pixels per canvas unit for a screen of `screen` pixels.
    float ScaleFor(Vec2 screen) const;
    // The canvas's size in canvas units (as last laid out for screen space).
    Vec2 size() const;
    float scaleFactor() const { return scale_; }
    bool isWorldSpace() const { return renderMode_ == CanvasRenderMode::WorldSpace; }
    // No Canvas above it: it draws its tree. A canvas below another is a plain element of it.
    bool isRootCanvas() const;
    // Screen space: drives the transform (centre of the screen, scale) for a screen of `screen` pixels.
    void ApplyLayout(Vec2 screen);

    void Awake() override;
    void OnDestroy() override;

private:
    friend class LayoutQueue;
    friend void engine::RegisterUiTypes(TypeRegistry& registry);
    void Changed();

    CanvasRenderMode renderMode_ = CanvasRenderMode::ScreenSpaceOverlay;
    Vec2 referenceResolution_{1080, 1920};
    ScreenMatchMode screenMatchMode_ = ScreenMatchMode::Expand;
    float matchWidthOrHeight_ = 0.5f;
    float scale_ = 1;
    Vec2 size_{1080, 1920};
    bool laidOut_ = false;
    bool queued_ = false;                   // waits in its scene's LayoutQueue
    std::optional<render::Rect> lastRect_;  // the local rectangle at the last layout: the top elements hang from it
};

// Lays out what changed in the scene's UI since the last time, for a screen of `screen` pixels
// (the scene's LayoutQueue).
void LayoutScene(Scene& scene, Vec2 screen);
// The root canvases that draw, in draw order: screen space after world space, then by sortingOrder, then file order.
std::vector<Canvas*> RootCanvases(Scene& scene);

}  // namespace engine::ui
