/*
 * Turns pointer input into one number, scroll_, and places a row of panels from it. Update reads
 * the press, drag and release into scroll_ and velocity_, then hands over to Layout, which puts
 * the content at origin_ - scroll_ and the panel with index i at i * spacing. The panel list is
 * rebuilt from the content's children on each use, so indices hold only until the children change.
 * Start has to record origin_ before the first Layout, because Layout overwrites the x it is read
 * from.
 */
#include "engine/ui/scroll_snap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_tree.h"

namespace engine::ui {

namespace {

std::vector<GameObject*> Panels(GameObject* content) {
    std::vector<GameObject*> out;
    if (!content) return out;
    for (Transform* t : content->transform().children())
        if (t->gameObject().activeSelf() && !t->gameObject().destroyed()) out.push_back(&t->gameObject());
    return out;
}

// Moves `value` towards `target` with time constant `tau` over `dt` (exact exponential ease).
float Ease(float value, float target, float tau, float dt) {
    // A zero or negative time constant means no easing, and also keeps the division below away
    // from zero.
    if (tau <= 0) return target;
    // With dt equal to tau, k is about 0.632, so a value going from 0 to 300 reaches about 190.
    // Two half steps land on the same place as one full step, so the glide does not depend on the
    // frame rate.
    const float k = 1 - std::exp(-dt / tau);
    const float next = value + (target - value) * k;
    // The curve alone would only approach the target; landing exactly on it lets SetLocalX skip
    // the layout once a panel is at rest.
    return std::fabs(target - next) < 0.01f ? target : next;
}

void SetLocalX(GameObject& o, float x) {
    if (auto* rt = o.GetComponent<RectTransform>()) {
        // Placed at once, so this frame's look-ups see the list where it is; unchanged, not at all.
        if (rt->anchoredPosition().x == x) return;
        rt->SetAnchoredPosition({x, rt->anchoredPosition().y});
        rt->ApplyLayout();
    } else {
        Vec3 p = o.transform().localPosition();
        o.transform().SetLocalPosition({x, p.y, p.z});
    }
}

float LocalX(const GameObject& o) {
    if (auto* rt = o.GetComponent<RectTransform>()) return rt->anchoredPosition().x;
    return o.transform().localPosition().x;
}

}  // namespace

int ScrollSnap::panelCount() const { return static_cast<int>(Panels(content.Get()).size()); }

int ScrollSnap::currentPanel() const {
    const int n = panelCount();
    if (n == 0 || spacing <= 0) return 0;
    // With spacing 300 a scroll of 460 gives 1.53 and so panel 2. The clamp covers a list pulled
    // past its ends, where the rounded value may be -1 or n.
    return std::clamp(static_cast<int>(std::lround(scroll_ / spacing)), 0, n - 1);
}

void ScrollSnap::RemovePanel(int index) {
    std::vector<GameObject*> panels = Panels(content.Get());
    if (index < 0 || index >= static_cast<int>(panels.size())) return;
    GameObject* panel = panels[static_cast<size_t>(index)];
    // Out of the list at once, so the layout and every later look-up see the list without it.
    panel->SetActive(false);
    panel->transform().SetParent(nullptr, true);
    scene().Destroy(*panel);
    // `panels` was gathered before the removal, so the count left is one less than its size.
    const int n = static_cast<int>(panels.size()) - 1;
    // The old position may now lie past the end: at 900 with spacing 300 and three panels left, it
    // is pulled back to 600.
    if (n > 0 && spacing > 0)
        scroll_ = std::clamp(scroll_, 0.0f, static_cast<float>(n - 1) * spacing);
    else
        scroll_ = 0;
    velocity_ = 0;
}

void ScrollSnap::GoToPanel(int index) {
    const int n = panelCount();
    // An index outside the list goes to the nearest end rather than being ignored, unlike in
    // RemovePanel.
    scroll_ = n == 0 ? 0 : static_cast<float>(std::clamp(index, 0, n - 1)) * spacing;
    velocity_ = 0;
    Layout(0, true);
}

void ScrollSnap::Start() {
    if (GameObject* c = content.Get()) origin_ = LocalX(*c);
    Layout(0, true);
}

// Drops a drag in progress so it does not resume on enabling, while scroll_ keeps the list's
// place.
void ScrollSnap::OnDisable() {
    dragging_ = false;
    velocity_ = 0;
}

bool ScrollSnap::PointerX(Vec2 screen, float& x) const {
    GameObject* c = content.Get();
    if (!c) return false;
    // Measured in the parent's space because the content itself moves during a drag; in its own
    // space each move would shift the next reading.
    Transform* frame = c->transform().parent() ? c->transform().parent() : &c->transform();
    Canvas* canvas = ShownCanvasOf(*c);
    if (!canvas) return false;
    Vec3 world{screen, 0};
    if (canvas->isWorldSpace()) {
        auto ray = MainCameraRay(scene(), screen);
        if (!ray) return false;
        // Intersects the camera ray with the plane through the frame's position, facing along its
        // forward axis. A ray nearly parallel to that plane, or a meeting point behind the ray's
        // origin, gives no reading, and the caller leaves the scroll as it was.
        const Vec3 n = frame->forward();
        const float denom = glm::dot(ray->direction, n);
        if (std::fabs(denom) < 1e-6f) return false;
        const float t = glm::dot(frame->position() - ray->origin, n) / denom;
        if (!std::isfinite(t) || t < 0) return false;
        world = ray->origin + ray->direction * t;
    }
    x = frame->InverseTransformPoint(world).x;
    return true;
}

void ScrollSnap::Update() {
    const float dt = Engine::Current().time().delta();
    const Input& in = Engine::Current().input();
    const Vec2 p = in.mousePosition();
    const int n = panelCount();
    // The scroll of the last panel: four panels at spacing 300 end at 900.
    const float maxScroll = n > 0 ? static_cast<float>(n - 1) * spacing : 0;
    if (in.GetMouseButtonDown() && !dragging_) {
        EventSystem* events = EventSystem::current();
        GameObject* hit = events ? events->Raycast(p) : nullptr;
        float x = 0;
        if (hit && hit->transform().IsChildOf(transform()) && PointerX(p, x)) {
            dragging_ = true;
            // The grab point and the scroll at that moment are kept together, so the drag is
            // computed from its start and rounding does not build up over frames.
            grabX_ = lastX_ = x;
            grabScroll_ = scroll_;
            velocity_ = 0;
        }
    } else if (dragging_ && in.GetMouseButton()) {
        float x = 0;
        if (PointerX(p, x)) {
            // Past either end the list follows the finger at half the distance, as lists do.
            float s = grabScroll_ - (x - grabX_);
            if (s < 0) s *= 0.5f;
            // With an end at 900, a finger asking for 1000 gets 950.
            if (s > maxScroll) s = maxScroll + (s - maxScroll) * 0.5f;
            // Taken before scroll_ is overwritten, since it needs the previous position; the last
            // such value is the speed kept on release.
            if (dt > 0) velocity_ = (s - scroll_) / dt;
            scroll_ = s;
            lastX_ = x;
        }
    }
    if (dragging_ && in.GetMouseButtonUp()) dragging_ = false;
    if (!dragging_ && dt > 0) {
        // Inertia, then the snap to the nearest panel once slow (at once when outside the ends).
        scroll_ += velocity_ * dt;
        // Raising the rate to the power dt makes the decay independent of the frame rate: at
        // 0.135, half a second leaves about 0.37 of the speed.
        velocity_ *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
        if (scroll_ < 0 || scroll_ > maxScroll || std::fabs(velocity_) < snapSpeedThreshold) {
            velocity_ = 0;
            const float target = spacing > 0 ? static_cast<float>(currentPanel()) * spacing : 0;
            scroll_ = Ease(scroll_, target, snapTime, dt);
        }
    }
    Layout(dt, false);
}

// Each target comes from the panel's place among the active ones, so when one is removed the next
// goes from, say, 600 to 300 and eases there over later calls. With snapAll set, dt is unused.
void ScrollSnap::Layout(float dt, bool snapAll) {
    GameObject* c = content.Get();
    if (!c) return;
    SetLocalX(*c, origin_ - scroll_);
    std::vector<GameObject*> panels = Panels(c);
    for (size_t i = 0; i < panels.size(); ++i) {
        const float target = static_cast<float>(i) * spacing;
        SetLocalX(*panels[i], snapAll ? target : Ease(LocalX(*panels[i]), target, closeUpTime, dt));
    }
}

}  // namespace engine::ui
