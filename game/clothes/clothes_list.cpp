/*
 * Carries a garment from the scrolling list to the point where it is let go. A click on a panel
 * shows its garment and raises OnChangeClothing, on which the other listening panels hide theirs.
 * Pressing a garment hides the scroller, detaches the garment from its parent and starts the drag;
 * letting go passes it to ClothesHangPositioner. ClothesPeg::OnStitched then marks the matching
 * panel as done, after which its clicks and hide requests have no effect. Singletons and
 * references are tested for null before use, so a step whose object is absent is skipped.
 */
#include "game/clothes/clothes_list.h"

#include <algorithm>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/gesture/gesture.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_snap.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/pegs.h"
#include "game/frame/game_state.h"
#include "game/frame/screens.h"
#include "game/frame/sound_manager.h"

using engine::Listener;

void WorldScroller::Awake() { Instance = engine::Ref<WorldScroller>(this); }
void WorldScroller::HideScroller() {
    if (engine::GameObject* c = worldScrollerCanvas.Get()) c->SetActive(false);
}
void WorldScroller::ShowScroller() {
    if (engine::GameObject* c = worldScrollerCanvas.Get()) c->SetActive(true);
}

void ScrollPanels::Start() { PopulateList(); }

// Rebuilds the list from scratch with a depth-first walk that starts at this object, taking in
// images on inactive objects too. When the game manager has a panel picture, each image found is
// given it.
void ScrollPanels::PopulateList() {
    scrollPanels.clear();
    const auto* gm = VESK_COMMON::GameManager::Instance.Get();
    std::vector<engine::Transform*> stack{&transform()};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        for (engine::ui::Image* image : t->gameObject().GetComponents<engine::ui::Image>()) {
            scrollPanels.emplace_back(image);
            if (gm && gm->imageScrollPanel) image->sprite = gm->imageScrollPanel;
        }
        const auto& kids = t->children();
        // Pushed in reverse because the stack hands back the last one first; this keeps the images
        // in hierarchy order, which is what their indices rest on.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}

void ScrollPanels::DeleteScrollPanel(engine::ui::Image* panel) {
    // Stays -1 when the panel is null or not listed, and RemovePanel ignores that value.
    int index = -1;
    for (size_t i = 0; i < scrollPanels.size(); ++i)
        if (panel && scrollPanels[i].Get() == panel) index = static_cast<int>(i);
    if (WorldScroller* scroller = WorldScroller::Instance.Get())
        if (engine::ui::ScrollSnap* snap = scroller->scrollSnap.Get()) snap->RemovePanel(index);
    // Rebuilt last, since RemovePanel detaches the panel at once and the old indices no longer
    // hold.
    PopulateList();
}

void ScrollUIPanel::OnEnable() {
    OnChangeClothing.Subscribe(Listener<engine::GameObject*>::Bind(this, &ScrollUIPanel::HideClothing));
    ClothesPeg::OnStitched.Subscribe(Listener<engine::GameObject*>::Bind(this, &ScrollUIPanel::Stitched));
}

// The bindings must name the same object and methods as in OnEnable, so a listener added there
// needs its counterpart here.
void ScrollUIPanel::OnDisable() {
    OnChangeClothing.Unsubscribe(Listener<engine::GameObject*>::Bind(this, &ScrollUIPanel::HideClothing));
    ClothesPeg::OnStitched.Unsubscribe(Listener<engine::GameObject*>::Bind(this, &ScrollUIPanel::Stitched));
}

void ScrollUIPanel::OnClickButton() {
    if (hasBeenStitchedOnceAtleast) return;
    if (engine::GameObject* o = clothingSoftbody.Get()) o->SetActive(true);
    if (engine::GameObject* o = clothingMain.Get()) o->SetActive(true);
    // Raised with this panel as the sender, so that HideClothing can tell its own click from
    // another's and leave the garment just shown alone.
    OnChangeClothing.Raise(&gameObject());
}

void ScrollUIPanel::HideClothing(engine::GameObject* sender) {
    // A stitched garment stays visible whichever panel is chosen next.
    if (sender == &gameObject() || hasBeenStitchedOnceAtleast) return;
    if (engine::GameObject* o = clothingSoftbody.Get()) o->SetActive(false);
    if (engine::GameObject* o = clothingMain.Get()) o->SetActive(false);
}

void ScrollUIPanel::Stitched(engine::GameObject* sender) {
    // The event carries the garment, not the panel, so each panel compares it with its own. The
    // null test matters because an empty clothingMain would otherwise match a null sender.
    if (!sender || sender != clothingMain.Get()) return;
    hasBeenStitchedOnceAtleast = true;
    if (engine::GameObject* o = stitchedUI.Get()) o->SetActive(true);
}

void ClothesSelectAndDrag::Start() {
    dragTranslator = engine::Ref<engine::gesture::PlaneDragger>(GetComponent<engine::gesture::PlaneDragger>());
    // Kept off until OnMouseDown turns it on, so the garment does not follow the pointer before it
    // is picked.
    if (auto* d = dragTranslator.Get()) d->SetEnabled(false);
}

void ClothesSelectAndDrag::OnMouseDown() {
    if (!clothes::GameActive()) return;
    // Pressed again after a release that did not hang: it goes on along the line's plane.
    if (hasReachedMaxZ) {
        if (auto* p = GetComponent<ClothesHangPositioner>()) p->Grab();
        return;
    }
    if (auto* d = dragTranslator.Get()) d->SetEnabled(true);
    if (WorldScroller* scroller = WorldScroller::Instance.Get()) scroller->HideScroller();
    // Detached before the scale is set: without a parent, the local scale of 1 is also the world
    // scale. In the other order, detaching could change it again.
    transform().SetParent(nullptr, true);
    transform().SetLocalScale({1, 1, 1});
    // The drag starts on the horizontal plane; OnMouseDrag later copies the vertical one into the
    // same dragPlane object.
    if (auto* plane = dragPlane.Get())
        if (auto* h = horizontalPlane.Get()) plane->CopyFrom(*h);
    if (VESK_COMMON::UIManager* ui = VESK_COMMON::UIManager::Instance.Get()) ui->HideTutorial();
    if (auto* p = GetComponent<ClothesHangPositioner>()) p->Grab();
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->pick);
    engine::Engine::Current().trace().Emit("clothes", {{"action", "picked"}, {"garment", gameObject().name()}});
}

void ClothesSelectAndDrag::OnMouseDrag() {
    // The switch happens once, on the first drag call with z at or beyond the limit: with a limit
    // of 2, 1.9 stays horizontal and 2.0 changes over. hasReachedMaxZ also makes later presses
    // skip the pick-up steps.
    if (hasReachedMaxZ || transform().position().z < posZToChangePlaneToVertical) return;
    if (auto* plane = dragPlane.Get())
        if (auto* v = verticalDragPlane.Get()) plane->CopyFrom(*v);
    hasReachedMaxZ = true;
}

void ClothesSelectAndDrag::OnMouseUp() {
    auto* p = GetComponent<ClothesHangPositioner>();
    if (!p) return;
    if (!clothes::GameActive()) {
        // With the game no longer active the garment is only marked as not held, without going
        // through Release.
        p->isHeld = false;
        return;
    }
    p->Release();
}

void MouseDrag3D::Start() { mainCamera = engine::Ref<engine::Camera>(engine::Camera::main(scene())); }

void MouseDrag3D::OnMouseDown() {
    if (!clothes::GameActive()) return;
    // Comes before the isDragging test so that a repeated press grabs again, while hiding the
    // scroller and detaching are left to the first.
    if (auto* p = GetComponent<ClothesHangPositioner>()) p->Grab();
    if (isDragging) return;
    isDragging = true;
    if (WorldScroller* scroller = WorldScroller::Instance.Get()) scroller->HideScroller();
    transform().SetParent(nullptr, true);
    transform().SetLocalScale({1, 1, 1});
}

void MouseDrag3D::OnMouseDrag() {
    engine::Camera* cam = mainCamera.Get();
    if (!cam) return;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    // The third component is the distance from the camera, so the garment follows the pointer at a
    // fixed CameraZDistance.
    transform().SetPosition(cam->ScreenToWorldPoint({p.x, p.y, CameraZDistance}));
}

void MouseDrag3D::OnMouseUp() {
    engine::Camera* cam = mainCamera.Get();
    auto* world = scene().FindService<engine::PhysicsWorld>();
    // Cleared ahead of the early returns, so the garment does not stay held when the camera, the
    // physics world or an active game is lacking.
    if (auto* p = GetComponent<ClothesHangPositioner>()) p->isHeld = false;
    if (!cam || !world || !clothes::GameActive()) return;
    engine::RaycastHit hit;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    if (!world->Raycast(cam->ScreenPointToRay(p), engine::kInfinity, engine::kDefaultRaycastLayers, true, hit)) return;
    // Release is called only if the ray under the pointer meets this garment's own collider;
    // another object in front, or a collider on a child object, ends the drag without it.
    if (&hit.collider->gameObject() != &gameObject()) return;
    if (auto* positioner = GetComponent<ClothesHangPositioner>()) positioner->Release();
}

void ClothesDragger::Awake() {
    // Stays unset when no canvas is found on this object or below it.
    if (auto* canvas = gameObject().GetComponentInChildren<engine::ui::Canvas>(true))
        dragCanvas = engine::Ref<engine::GameObject>(&canvas->gameObject());
}

void ClothesDraggerMain::Awake() { Instance = engine::Ref<ClothesDraggerMain>(this); }

void ClothesDraggerMain::OnEnable() {
    engine::gesture::Gestures::OnSelected.Subscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothesDraggerMain::AnySelected));
    engine::gesture::Gestures::OnDeselected.Subscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothesDraggerMain::AnyDeselected));
}

// Mirrors OnEnable pair by pair; the gesture events are static and can outlive this component, so
// a binding left behind would still point to it.
void ClothesDraggerMain::OnDisable() {
    engine::gesture::Gestures::OnSelected.Unsubscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothesDraggerMain::AnySelected));
    engine::gesture::Gestures::OnDeselected.Unsubscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothesDraggerMain::AnyDeselected));
}

void ClothesDraggerMain::AnySelected(engine::GameObject* selected) {
    if (selected) (void)selected->GetComponent<ClothesDragger>();
}

void ClothesDraggerMain::AnyDeselected(engine::GameObject*) {}
