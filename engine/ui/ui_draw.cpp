#include "engine/ui/ui_draw.h"

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_tree.h"

namespace engine::ui {

namespace {

render::Rgba RgbaOf(Color c) { return {c.r, c.g, c.b, c.a}; }

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The tint of a button that drives this image: the button on its object, unless that button names another graphic.
Color TintOf(const Image& image) {
    const Button* b = image.GetComponent<Button>();
    if (b && b->enabled() && (!b->targetGraphic.Assigned() || b->targetGraphic.Get() == &image))
        return b->CurrentTint();
    return {1, 1, 1, 1};
}

// A pressed button is drawn pressed down: it and everything on it shrink by this share towards
// its centre. Drawn only: presses and releases still hit the laid-out rectangle.
constexpr float kPressedScale = 0.94f;

// What `o` is, or lies on, that changes how it is drawn: the nearest pressed button and the
// nearest element growing into place while it grows (each null when there is none), found in one
// walk up its ancestors.
struct DrawnOver {
    const Button* pressed = nullptr;
    const PopIn* popping = nullptr;
};

DrawnOver DrawnOverOf(GameObject& o) {
    DrawnOver over;
    for (Transform* t = &o.transform(); t && !(over.pressed && over.popping); t = t->parent()) {
        GameObject& g = t->gameObject();
        if (!over.pressed)
            if (const Button* b = g.GetComponent<Button>(); b && b->enabled() && b->isPressed()) over.pressed = b;
        if (!over.popping)
            if (const PopIn* p = g.GetComponent<PopIn>(); p && p->enabled() && p->Scale() < 1) over.popping = p;
    }
    return over;
}

// `r` scaled by `scale` about the centre of `about`.
render::Rect ScaledAbout(const render::Rect& r, const render::Rect& about, float scale) {
    const float cx = about.x + about.width * 0.5f, cy = about.y + about.height * 0.5f;
    return {cx + (r.x - cx) * scale, cy + (r.y - cy) * scale, r.width * scale, r.height * scale};
}

// The items of one canvas's tree, in its own space `toSpace` (screen pixels, or canvas units of a world canvas).
void AppendTree(Canvas& canvas, const Mat4& toSpace,
                const std::function<render::TextureHandle(const Sprite&)>& resolveSprite,
                std::vector<render::UiItem>& out) {
    ForEachShown(canvas.gameObject(), [&](GameObject& o) {
        const DrawnOver over = DrawnOverOf(o);
        const Button* pressed = over.pressed;
        const PopIn* popping = over.popping;
        const render::Rect pressedRect = pressed ? BoundsIn(pressed->gameObject(), toSpace) : render::Rect{};
        const render::Rect popRect = popping ? BoundsIn(popping->gameObject(), toSpace) : render::Rect{};
        const float popScale = popping ? popping->Scale() : 1.0f;
        const float drawnScale = (pressed ? kPressedScale : 1.0f) * popScale;
        auto place = [&](render::Rect r) {
            if (pressed) r = ScaledAbout(r, pressedRect, kPressedScale);
            if (popping) r = ScaledAbout(r, popRect, popScale);
            return r;
        };
        if (const Image* image = o.GetComponent<Image>(); image && image->enabled()) {
            const Color c = Multiply(image->color, TintOf(*image));
            if (c.a > 0) {
                render::UiQuad q;
                q.rect = place(BoundsIn(o, toSpace));
                q.color = RgbaOf(c);
                if (image->sprite && resolveSprite) q.texture = resolveSprite(*image->sprite);
                out.emplace_back(q);
            }
        }
        if (const Text* text = o.GetComponent<Text>();
            text && text->enabled() && !text->text.empty() && text->color.a > 0) {
            render::UiText t;
            t.text = text->text;
            t.rect = place(BoundsIn(o, toSpace));
            t.size = text->fontSize * glm::length(Vec3((toSpace * o.transform().localToWorld())[1])) * drawnScale;
            t.color = RgbaOf(text->color);
            t.hAlign = HorizontalOf(text->alignment);
            t.vAlign = VerticalOf(text->alignment);
            out.emplace_back(t);
        }
    });
}

}  // namespace

void AppendUi(Scene& scene, const Camera* camera, Vec2 virtualScreen,
              const std::function<render::TextureHandle(const Sprite&)>& resolveSprite, render::RenderFrame& frame) {
    (void)camera;  // world canvases are drawn by the renderer through the frame's camera
    LayoutScene(scene, virtualScreen);
    for (Canvas* canvas : RootCanvases(scene)) {
        if (!canvas->isWorldSpace()) {
            AppendTree(*canvas, Mat4(1), resolveSprite, frame.ui);
            continue;
        }
        // Canvas units with the origin at the canvas rectangle's bottom-left corner.
        const render::Rect r = LocalRectOf(canvas->gameObject());
        // The shift is applied in local units before the canvas's own transform. For a centred 800
        // by 600 canvas the corner (-400, -300) becomes (0, 0).
        const Mat4 canvasToWorld = glm::translate(canvas->transform().localToWorld(), Vec3(r.x, r.y, 0));
        // A canvas scaled to nothing has no inverse to bring its elements into canvas units, so it
        // is left out.
        if (std::abs(glm::determinant(canvasToWorld)) < 1e-18f) continue;
        render::WorldCanvas w;
        w.canvasToWorld = canvasToWorld;
        AppendTree(*canvas, glm::inverse(canvasToWorld), resolveSprite, w.items);
        frame.worldCanvases.push_back(std::move(w));
    }
}

std::optional<render::Rect> ScreenRectOf(GameObject& element) {
    Scene& scene = element.scene();
    LayoutScene(scene, scene.engine().screenSize());
    Canvas* canvas = ShownCanvasOf(element);
    if (!canvas) return std::nullopt;
    if (!canvas->isWorldSpace()) return BoundsIn(element, Mat4(1));
    const render::Rect r = LocalRectOf(element);
    const Mat4 m = element.transform().localToWorld();
    Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (Vec2 c :
         {Vec2(r.x, r.y), Vec2(r.x + r.width, r.y), Vec2(r.x, r.y + r.height), Vec2(r.x + r.width, r.y + r.height)}) {
        auto p = MainCameraProject(scene, Vec3(m * Vec4(c, 0, 1)));
        if (!p) return std::nullopt;
        lo = glm::min(lo, *p);
        hi = glm::max(hi, *p);
    }
    return render::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

std::optional<Vec2> ScreenCentreOf(Scene& scene, const std::string& objectName) {
    LayoutScene(scene, scene.engine().screenSize());
    for (const auto& o : scene.objects()) {
        // Names may repeat, so the search goes on past hidden objects and past world elements that
        // cannot be projected; the first that yields a point wins.
        if (o->destroyed() || o->name() != objectName) continue;
        Canvas* canvas = ShownCanvasOf(*o);
        if (!canvas) continue;
        const Vec3 centre = WorldCentreOf(*o);
        if (!canvas->isWorldSpace()) return Vec2(centre);
        if (auto p = MainCameraProject(scene, centre)) return p;
    }
    return std::nullopt;
}

}  // namespace engine::ui
