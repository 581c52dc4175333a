#pragma once
// The swipe-driven way of hanging clothes: a tap on a list entry (ClothingSelector) puts that
// clothing's positioner on the middle of the line; horizontal swipes (MockClothingMoveControl)
// carry it along the rope, particle by particle (MockClothingMover) or smoothly along the
// rope's path (MockClothesLineAttach); the Hang and Turn buttons (MockClothesPositionerUI)
// hang it at the current choice or show its next pose. The poses, the choice of particles,
// the pegs and the stitcher are those of the drag-driven positioner; no particle is reserved.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "game/clothes/clothes_types.h"
#include "game/controls/controls_script.h"

namespace engine {
class RopeActor;
class RopePathSmoother;
namespace ui {
class Text;
}
}  // namespace engine
class MockPeg;
class MockClothing;
class MockClothesLineAttach;

enum class MOVE_STATE : int32_t { NONE = 0, LEFT = 1, RIGHT = 2 };

class MockClothesPositioner : public engine::Behaviour {
public:
    static inline engine::StaticEvent<int32_t, int32_t, int32_t> OnPositionerParticleUpdated;
    static inline engine::StaticEvent<> OnNoParticlesToShow;

    int32_t centerParticleIndex = 10000;
    bool hasCollidedWithRopeParticle = false;
    std::vector<engine::Ref<MockClothing>> mockClothings;
    engine::Ref<engine::GameObject> attachedClothing;
    std::vector<engine::Ref<MockPeg>> mockPegs;
    std::vector<int32_t> activeAttachParticleIndexes;
    engine::Ref<MockClothing> activeMockClothing;
    int32_t currentTurnIndex = 0;
    // Once hung: the rope particles its garment hangs across (its two points and those between).
    std::vector<int32_t> hungParticles;
    // The current choice lies across a garment already hung: its pegs show as taken and a Hang
    // is refused with a word on screen.
    bool spotTaken = false;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    // A contact of this positioner's collider with clothesline particle `index` (actor index).
    // Counts only while the positioner is being carried: by its line attach while that moves,
    // or, without a line attach, while the mover carries it (it is the selected positioner).
    void UpdateCenterParticleIndex(int32_t index);
    void FuncIfParticlesExistEitherSide(const std::vector<int32_t>& particles);
    void FuncInNoParticlesExittEitherSide();
    void CurrentActiveMockPeg(MockPeg* peg);
    void OnClickHang();
    void OnClickTurn();
    bool isBeingCarried() const;
    // Whether a choice from `left` to `right` lies across a garment another positioner has hung.
    bool CrossesAHungGarment(int32_t left, int32_t right) const;

private:
    void Refresh();
};

class MockClothesPositionerUI : public engine::Behaviour {
public:
    static inline engine::Ref<MockClothesPositionerUI> Instance;
    static inline engine::StaticEvent<> OnClickedHang;
    static inline engine::StaticEvent<> OnClickedTurn;

    engine::Ref<engine::GameObject> panelGameplay;
    engine::Ref<engine::GameObject> turnBtn;
    // Says why a Hang did nothing, for `refusedSeconds`: an object (a panel) and its text.
    engine::Ref<engine::GameObject> refusedHint;
    engine::Ref<engine::ui::Text> refusedHintText;
    float refusedSeconds = 2.5f;

    void Awake() override;
    void Update() override;
    void Show(bool canTurn);
    void Hide();
    void ShowRefused(const std::string& why);
    void OnClickHang();
    void OnClickTurn();

private:
    float refusedLeft_ = 0;
};

class MockClothingMoveControl : public engine::Behaviour {
public:
    static inline engine::Ref<MockClothingMoveControl> Instance;
    static inline engine::StaticEvent<SwipeData> OnSwipe;

    engine::Vec2 fingerDownPosition{0, 0};
    engine::Vec2 fingerUpPosition{0, 0};
    float minDistanceForSwipe = 20;
    float timeTapThreshold = 0.2f;
    engine::Ref<engine::GameObject> currentSelected;
    float timeHold = 0;

    void Awake() override;
    void Update() override;

    void DetectSwipe();
    void SendSwipe(SwipeDirection direction);
    // The touch-screen alternative of the pointer control; the every-frame hook does not call it.
    void TouchControl();
    bool IsVerticalSwipe() const;
    bool SwipeDistanceCheckMet() const;
    float VerticalMovementDistance() const;
    float HorizontalMovementDistance() const;

private:
    VESK_CONTROLS::SwipeRecognizer Recognizer() const;
    void PointerControl();
    bool tracking_ = false;
};

class MockClothingMover : public engine::Behaviour {
public:
    static inline engine::Ref<MockClothingMover> Instance;

    MOVE_STATE moveState = MOVE_STATE::NONE;
    float intervalBtwMove = 0.5f;
    int32_t currentParticleIndex = 0;
    float currentMoveTime = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Swiped(SwipeData data);
    void StopMoving();
    void AttachToFirstAvailableParticleOnRope();

private:
    void MoveSelectedToCurrentParticle();
};

class MockClothesLineAttach : public engine::Behaviour {
public:
    engine::Ref<engine::RopePathSmoother> generator;
    MOVE_STATE moveState = MOVE_STATE::NONE;
    float m = 0;
    bool isAttached = false;
    float moveSpeed = 1;
    bool rotateOn = false;
    float minM = 0.05f;
    float maxM = 0.85f;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    void Swiped(SwipeData data);
    void StopMoving();
    // Called by the clothesline once it is made: the path to follow; hides this object.
    void SetUp(engine::RopeActor* rope);
};

class ClothingSelector : public engine::Behaviour {
public:
    engine::Ref<MockClothesPositioner> mockClothesPositioner;
    bool canTurn = true;
    bool finished = false;
    bool isSelected = false;

    void OnMouseDown() override;
    void OnMouseUp() override;
};
