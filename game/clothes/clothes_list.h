/*
 * Declares the scene components behind the garment list and the links between them. Links to other
 * objects are engine::Ref values that the code fetches and tests at each use, so a missing link
 * skips a step instead of stopping the whole action. WorldScroller and ClothesDraggerMain publish
 * themselves through a static Instance set in Awake, and all panels share one static event, so
 * these are reached without a scene link.
 */
#pragma once
// The clothes still to hang wait in a scroll-snap list on a world-space canvas; each panel holds
// one hang positioner. The two drag behaviours move a pressed positioner to the line (along the
// gesture layer's planes, or at a fixed camera depth) and ask it to hang on release.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {
class Camera;
namespace ui {
class Image;
class ScrollSnap;
}  // namespace ui
namespace gesture {
class DragPlane;
class PlaneDragger;
}  // namespace gesture
}  // namespace engine
class ScrollPanels;

class WorldScroller : public engine::Behaviour {
public:
    // Set in Awake, so it is empty before that, and a second scroller that awakes later replaces
    // the first.
    static inline engine::Ref<WorldScroller> Instance;

    engine::Ref<engine::ui::ScrollSnap> scrollSnap;
    engine::Ref<ScrollPanels> scrollPanels;
    engine::Ref<engine::GameObject> worldScrollerCanvas;

    void Awake() override;
    void HideScroller();
    void ShowScroller();
};

class ScrollPanels : public engine::Behaviour {
public:
    // Kept in depth-first hierarchy order; an entry's position serves as the panel number for the
    // scroll snap.
    std::vector<engine::Ref<engine::ui::Image>> scrollPanels;

    void Start() override;
    void PopulateList();
    void DeleteScrollPanel(engine::ui::Image* panel);
};

class ScrollUIPanel : public engine::Behaviour {
public:
    // Carries the object of the clicked panel, not the garment.
    static inline engine::StaticEvent<engine::GameObject*> OnChangeClothing;

    engine::Ref<engine::GameObject> clothingSoftbody;
    // Shown and hidden together with clothingSoftbody, and also the object by which the panel
    // recognises its own stitch event.
    engine::Ref<engine::GameObject> clothingMain;
    // Once true, clicks on the panel are ignored and its garment is no longer hidden when another
    // panel is chosen.
    bool hasBeenStitchedOnceAtleast = false;
    engine::Ref<engine::GameObject> stitchedUI;

    void OnEnable() override;
    void OnDisable() override;
    void OnClickButton();
    void HideClothing(engine::GameObject* sender);
    void Stitched(engine::GameObject* sender);
};

class ClothesSelectAndDrag : public engine::Behaviour {
public:
    // The working plane: its contents are replaced by a copy of horizontalPlane or
    // verticalDragPlane, which are themselves only read.
    engine::Ref<engine::gesture::DragPlane> dragPlane;
    engine::Ref<engine::gesture::DragPlane> horizontalPlane;
    engine::Ref<engine::gesture::DragPlane> verticalDragPlane;
    // Compared with the garment's world z, not with a position relative to a parent.
    float posZToChangePlaneToVertical = 0;
    engine::Ref<engine::gesture::PlaneDragger> dragTranslator;
    // While true, presses are ignored and the plane is not changed again.
    bool hasReachedMaxZ = false;

    void Start() override;
    void OnMouseDown() override;
    void OnMouseDrag() override;
    void OnMouseUp() override;
};

class MouseDrag3D : public engine::Behaviour {
public:
    engine::Ref<engine::Camera> mainCamera;
    // Passed as the z of the screen point, so it decides how far from the camera the object is
    // held.
    float CameraZDistance = 10;
    bool isDragging = false;

    void Start() override;
    void OnMouseDown() override;
    void OnMouseDrag() override;
    void OnMouseUp() override;
};

class ClothesDragger : public engine::Behaviour {
public:
    bool isSelected = false;
    bool isAttached = false;
    engine::Ref<engine::GameObject> pegVisual;
    float moveSpeed = 1;
    engine::Ref<engine::GameObject> clothesHangPos1;
    // Filled in Awake with the object that carries the canvas, and left as it was when no canvas
    // is found.
    engine::Ref<engine::GameObject> dragCanvas;
    engine::Ref<engine::GameObject> clothesPeg;

    void Awake() override;
    void SetUp(engine::GameObject*) {}
    void Selected() {}
    void DeSelected() {}
    void Attached() {}
};

class ClothesDraggerMain : public engine::Behaviour {
public:
    static inline engine::Ref<ClothesDraggerMain> Instance;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void AnySelected(engine::GameObject* selected);
    void AnyDeselected(engine::GameObject* deselected);
};
