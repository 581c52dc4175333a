#pragma once
// A canvas is the root of a tree of UI elements. A screen-space canvas covers
// the virtual screen: its units are scaled from the reference resolution, so a
// layout made for 1080 x 1920 fits any screen; its transform is driven so that
// every element's world position is in screen pixels. A world-space canvas is
// placed by its own transform (its RectTransform's size, in canvas units, times
// its scale) and is drawn in the 3D scene and hit by the main camera's ray.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine::ui {

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
// How screen-space canvas units follow the screen: blend the width and height
// ratios (logarithmically, by matchWidthOrHeight 0 = width ... 1 = height), or
// take the smaller ratio (Expand: the whole reference area stays on screen) or the larger (Shrink).
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class Canvas : public Behaviour {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher draws later, on top, and is hit first
    Vec2 referenceResolution{1080, 1920};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.5f;

    // Screen pixels per canvas unit for a screen of `screen` pixels.
    float ScaleFor(Vec2 screen) const;
    // The canvas's size in canvas units (as last laid out for screen space).
    Vec2 size() const;
    float scaleFactor() const { return scale_; }
    bool isWorldSpace() const { return renderMode == CanvasRenderMode::WorldSpace; }
    // No Canvas above it: it draws its tree. A canvas below another is a plain element of it.
    bool isRootCanvas() const;
    // Screen space: drives the transform (centre of the screen, scale) for a screen of `screen` pixels.
    void ApplyLayout(Vec2 screen);

private:
    float scale_ = 1;
    Vec2 size_{1080, 1920};
    bool laidOut_ = false;
};

// Lays out every canvas and element of the scene for a screen of `screen` pixels.
void LayoutScene(Scene& scene, Vec2 screen);
// The root canvases that draw, in draw order: screen space after world space, then by sortingOrder, then file order.
std::vector<Canvas*> RootCanvases(Scene& scene);

}  // namespace engine::ui
