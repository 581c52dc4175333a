/*
 * Lets the player hang a garment by swiping it along the clothesline instead of dragging it. A
 * click in the list makes a positioner active and selected, and the mover then puts it on a free
 * stretch of rope. Swipes go out as one static event, which moves the garment particle by particle
 * or, where a line attach is enabled, slides it along the smoothed rope path. Rope contacts
 * reported while it is carried choose the particles and pegs for the shown pose; the Turn and Hang
 * buttons act on that choice. The selection in the move control is the shared state: it must be
 * set before the mover places a garment, and a successful hang clears it.
 */
#include "game/clothes/mock_positioner.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/graphic.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "game/frame/event_manager.h"
#include "game/frame/sound_manager.h"
#include "particles/components/actors.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"
#include "particles/geometry.h"

using engine::Listener;

namespace {

// Null when there is no clothesline instance or its rope is gone; the callers check before use.
engine::RopeActor* Clothesline() {
    RopeClothesline* line = RopeClothesline::Instance.Get();
    return line ? line->clothesLineRope.Get() : nullptr;
}

engine::GameObject* SelectedPositioner() {
    MockClothingMoveControl* control = MockClothingMoveControl::Instance.Get();
    return control ? control->currentSelected.Get() : nullptr;
}

// A direction other than left or right keeps the current move, so a vertical swipe neither stops
// nor reverses a garment under way.
MOVE_STATE MoveOf(SwipeDirection direction, MOVE_STATE current) {
    switch (direction) {
    case SwipeDirection::Left:
        return MOVE_STATE::LEFT;
    case SwipeDirection::Right:
        return MOVE_STATE::RIGHT;
    default:
        return current;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MockClothesPositioner

void MockClothesPositioner::OnEnable() {
    MockPeg::OnMockPegEnabled.Subscribe(Listener<MockPeg*>::Bind(this, &MockClothesPositioner::CurrentActiveMockPeg));
    MockClothesPositionerUI::OnClickedHang.Subscribe(Listener<>::Bind(this, &MockClothesPositioner::OnClickHang));
    MockClothesPositionerUI::OnClickedTurn.Subscribe(Listener<>::Bind(this, &MockClothesPositioner::OnClickTurn));
    // Start fills the pose list, so an enable that comes before it may have nothing to choose for.
    // The subscriptions come first so that pegs announced during this choice reach
    // CurrentActiveMockPeg.
    if (!mockClothings.empty()) Refresh();
}

// Binds the same object and methods as OnEnable, which is how the subscriptions are matched. A
// successful hang deactivates the object and so ends up here: a hung garment no longer reacts to
// the buttons.
void MockClothesPositioner::OnDisable() {
    MockPeg::OnMockPegEnabled.Unsubscribe(Listener<MockPeg*>::Bind(this, &MockClothesPositioner::CurrentActiveMockPeg));
    MockClothesPositionerUI::OnClickedHang.Unsubscribe(Listener<>::Bind(this, &MockClothesPositioner::OnClickHang));
    MockClothesPositionerUI::OnClickedTurn.Unsubscribe(Listener<>::Bind(this, &MockClothesPositioner::OnClickTurn));
}

void MockClothesPositioner::Start() { mockClothings = pose_choice::CollectPoses(transform()); }

// With an enabled line attach the garment counts as carried only while it slides; without one it
// counts for as long as it is selected. Contacts outside these times must not change the choice.
bool MockClothesPositioner::isBeingCarried() const {
    if (const MockClothesLineAttach* attach = GetComponent<MockClothesLineAttach>(); attach && attach->enabled())
        return attach->moveState != MOVE_STATE::NONE;
    return SelectedPositioner() == &gameObject();
}

void MockClothesPositioner::Refresh() {
    // Emptied before the choice, because the pegs that belong to the new choice are added again
    // through CurrentActiveMockPeg.
    mockPegs.clear();
    pose_choice::ChooseForShownPose(
        mockClothings, centerParticleIndex, activeMockClothing,
        [this](const std::vector<int32_t>& p) { FuncIfParticlesExistEitherSide(p); },
        [this] { FuncInNoParticlesExittEitherSide(); });
}

// Contacts are ignored unless the garment is carried, so rope that sways against a resting
// positioner does not shift its centre.
void MockClothesPositioner::UpdateCenterParticleIndex(int32_t index) {
    if (!isBeingCarried()) return;
    centerParticleIndex = index;
    hasCollidedWithRopeParticle = true;
    // Must come before Refresh, which empties mockPegs: afterwards the old pegs could no longer be
    // reached from here to lose their focus.
    pose_choice::LoseFocus(mockPegs);
    Refresh();
}

// Keeps the choice for a later Hang and tells the listeners, with -1 for a missing particle.
// Around centre 14, a two-point pose with particles 12 and 16 raises (14, 12, 16); a one-point
// pose raises (14, 14, -1).
void MockClothesPositioner::FuncIfParticlesExistEitherSide(const std::vector<int32_t>& particles) {
    activeAttachParticleIndexes = particles;
    OnPositionerParticleUpdated.Raise(centerParticleIndex, particles.empty() ? -1 : particles[0],
                                      particles.size() > 1 ? particles[1] : -1);
    // For a one-point pose front and back are the same particle, so the tested stretch is that
    // single particle.
    spotTaken = !particles.empty() && CrossesAHungGarment(particles.front(), particles.back());
    // Marked after the event and the test, so pegs that joined mockPegs while the event was raised
    // also show whether the spot is taken.
    for (const auto& ref : mockPegs)
        if (MockPeg* peg = ref.Get()) peg->ShowAsTaken(spotTaken);
}

// Both ends count, and left must not exceed right. With a garment hung on 10 to 14, the stretch 14
// to 18 crosses it because they share 14, while 15 to 19 is free.
bool MockClothesPositioner::CrossesAHungGarment(int32_t left, int32_t right) const {
    // Hung positioners are inactive, so the search has to include inactive objects or it would
    // miss the very garments it looks for.
    for (const MockClothesPositioner* other : scene().FindObjectsOfType<MockClothesPositioner>(true)) {
        if (other == this) continue;
        for (int32_t i : other->hungParticles)
            if (i >= left && i <= right) return true;
    }
    return false;
}

// The empty list is what makes a later Hang refuse; spotTaken is reset with it because there is no
// stretch left that could be taken.
void MockClothesPositioner::FuncInNoParticlesExittEitherSide() {
    activeAttachParticleIndexes.clear();
    spotTaken = false;
    OnNoParticlesToShow.Raise();
}

// The peg event is static, so this collects whichever pegs announce themselves while this
// positioner is enabled.
void MockClothesPositioner::CurrentActiveMockPeg(MockPeg* peg) { pose_choice::AddPeg(mockPegs, peg); }

void MockClothesPositioner::OnClickTurn() {
    if (mockClothings.empty()) return;
    // Refresh finds the pose that is shown now, so that ShowNextPose has one to hide before it
    // shows the next.
    if (!activeMockClothing.Alive()) Refresh();
    pose_choice::ShowNextPose(mockClothings, currentTurnIndex, activeMockClothing);
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->turn);
    engine::Engine::Current().trace().Emit(
        "clothes", {{"action", "turned"}, {"garment", gameObject().name()}, {"pose", currentTurnIndex}});
    // A positioner its line attach holds still hears no contact until it slides again: its pegs
    // would stay where the old pose hangs and a Hang would stitch the new pose there. It chooses
    // again for the pose it now shows, at the particle it stands on.
    if (hasCollidedWithRopeParticle && !isBeingCarried()) {
        pose_choice::LoseFocus(mockPegs);
        Refresh();
    }
}

// The button event reaches each enabled positioner, and the selected one alone acts on it. A
// refusal returns before anything has changed, so the player can move the garment and press again.
void MockClothesPositioner::OnClickHang() {
    if (SelectedPositioner() != &gameObject()) return;
    MockClothesPositionerUI* ui = MockClothesPositionerUI::Instance.Get();
    // A refused Hang says why: no pegs where it stands yet, or another garment hangs there.
    if (activeAttachParticleIndexes.empty()) {
        const auto* attach = GetComponent<MockClothesLineAttach>();
        if (ui)
            ui->ShowRefused(attach && attach->enabled() ? "SLIDE IT TO WHERE PEGS SHOW"
                                                        : "SWIPE IT TO WHERE PEGS SHOW");
        return;
    }
    if (spotTaken) {
        if (ui) ui->ShowRefused("THAT SPOT IS TAKEN");
        return;
    }
    MockClothing* pose = activeMockClothing.Get();
    engine::GameObject* clothing = attachedClothing.Get();
    if (!pose || !clothing || pose->clothingAttachCorners.empty()) return;
    // A copy, so that placing, stitching, the trace and hungParticles all use the same particles
    // even if the member is refilled along the way.
    const std::vector<int32_t> chosen = activeAttachParticleIndexes;
    // Moved while inactive, so that whatever runs on its activation already finds it at the
    // positioner. It must be active again before its points are put on the chosen particles, and
    // that must happen before they are stitched.
    clothing->SetActive(false);
    clothing->transform().SetPosition(transform().position());
    clothing->SetActive(true);
    pose_choice::PlaceOnChosenParticles(*clothing, *pose, transform(), chosen);
    ClothingActorSetup* setup = clothing->GetComponentInChildren<ClothingActorSetup>();
    pose_choice::StitchAndPeg(*pose, chosen, setup, mockPegs);
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->hang);
    engine::Engine::Current().trace().Emit(
        "clothes",
        {{"action", "hung"}, {"garment", gameObject().name()}, {"pose", currentTurnIndex}, {"ropeParticles", chosen}});
    hungParticles.clear();
    // Stores the whole stretch, not just its ends: particles 12 and 16 become 12, 13, 14, 15, 16.
    // With the ends alone, a smaller garment at 13 to 15 would seem to cross nothing. The early
    // return on an empty choice makes front and back valid here.
    for (int32_t i = chosen.front(); i <= chosen.back(); ++i) hungParticles.push_back(i);
    // Deactivated but not destroyed, because the other positioners still read its hungParticles.
    gameObject().SetActive(false);
    if (WorldScroller* scroller = WorldScroller::Instance.Get()) scroller->ShowScroller();
    // With no selection the move control stops reading the pointer and the mover has nothing to
    // move until the next garment is picked.
    if (MockClothingMoveControl* control = MockClothingMoveControl::Instance.Get()) control->currentSelected.Reset();
    if (ui) ui->Hide();
}

// ---------------------------------------------------------------------------------------------
// MockClothesPositionerUI

void MockClothesPositionerUI::Awake() { Instance = engine::Ref<MockClothesPositionerUI>(this); }

// Counts down the time the refusal hint stays up and hides it once, on the frame where the time
// runs out; after that the first check returns at once.
void MockClothesPositionerUI::Update() {
    if (refusedLeft_ <= 0) return;
    refusedLeft_ -= engine::Engine::Current().time().delta();
    if (refusedLeft_ <= 0)
        if (engine::GameObject* hint = refusedHint.Get()) hint->SetActive(false);
}

// A second refusal while the hint is still up replaces the text and starts the full time again.
void MockClothesPositionerUI::ShowRefused(const std::string& why) {
    if (engine::ui::Text* text = refusedHintText.Get()) text->SetText(why);
    if (engine::GameObject* hint = refusedHint.Get()) hint->SetActive(true);
    refusedLeft_ = refusedSeconds;
    engine::Engine::Current().trace().Emit("clothes", {{"action", "hang refused"}, {"why", why}});
}

void MockClothesPositionerUI::Show(bool canTurn) {
    if (engine::GameObject* panel = panelGameplay.Get()) panel->SetActive(true);
    if (engine::GameObject* turn = turnBtn.Get()) turn->SetActive(canTurn);
}

void MockClothesPositionerUI::Hide() {
    if (engine::GameObject* panel = panelGameplay.Get()) panel->SetActive(false);
}

void MockClothesPositionerUI::OnClickHang() { OnClickedHang.Raise(); }
void MockClothesPositionerUI::OnClickTurn() { OnClickedTurn.Raise(); }

// ---------------------------------------------------------------------------------------------
// MockClothingMoveControl

void MockClothingMoveControl::Awake() { Instance = engine::Ref<MockClothingMoveControl>(this); }

// Built anew from the current fields on each call, so a change the recognizer makes to itself is
// lost unless the caller copies it back.
VESK_CONTROLS::SwipeRecognizer MockClothingMoveControl::Recognizer() const {
    return {fingerDownPosition, fingerUpPosition, minDistanceForSwipe};
}

float MockClothingMoveControl::VerticalMovementDistance() const { return Recognizer().VerticalMovementDistance(); }
float MockClothingMoveControl::HorizontalMovementDistance() const { return Recognizer().HorizontalMovementDistance(); }
bool MockClothingMoveControl::IsVerticalSwipe() const { return Recognizer().IsVerticalSwipe(); }
bool MockClothingMoveControl::SwipeDistanceCheckMet() const { return Recognizer().SwipeDistanceCheckMet(); }

void MockClothingMoveControl::DetectSwipe() {
    VESK_CONTROLS::SwipeRecognizer rule = Recognizer();
    // SendSwipe reads this object's own fields, which are updated only afterwards, so the event
    // carries the start point the swipe was measured from.
    rule.DetectSwipe([this](const SwipeData& d) { SendSwipe(d.Direction); });
    fingerUpPosition = rule.fingerUpPosition;
}

void MockClothingMoveControl::SendSwipe(SwipeDirection direction) {
    OnSwipe.Raise(SwipeData{fingerDownPosition, fingerUpPosition, direction});
}

// Losing the selection or leaving active play drops the press in progress; a new press is needed
// before swipes count again.
void MockClothingMoveControl::Update() {
    if (!currentSelected.Alive() || !clothes::GameActive()) {
        tracking_ = false;
        return;
    }
    PointerControl();
}

void MockClothingMoveControl::PointerControl() {
    const engine::Input& in = engine::Engine::Current().input();
    if (in.GetMouseButtonDown(0)) {
        // fingerUpPosition holds the point a swipe is measured from and fingerDownPosition follows
        // the finger. Both start at the press, so the first distance is zero.
        fingerUpPosition = fingerDownPosition = in.mousePosition();
        tracking_ = true;
    }
    // A press that began before a positioner was selected has no reference point of its own.
    if (in.GetMouseButton(0) && tracking_) {
        // Checked on each frame of the press, so a swipe takes effect while the finger is still
        // down and not at its release.
        fingerDownPosition = in.mousePosition();
        timeHold += engine::Engine::Current().time().delta();
        DetectSwipe();
    }
    if (in.GetMouseButtonUp(0)) {
        tracking_ = false;
        timeHold = 0;
        // Lifting the finger stops a garment that slides on its line attach. The mover's own
        // moveState is not touched here, so a garment it steps along keeps going.
        if (engine::GameObject* selected = currentSelected.Get())
            if (auto* attach = selected->GetComponent<MockClothesLineAttach>()) attach->moveState = MOVE_STATE::NONE;
    }
}

// Judges a swipe once, when the finger lifts, from where the touch began to where it ended;
// PointerControl judges it during the press.
void MockClothingMoveControl::TouchControl() {
    const engine::Input& in = engine::Engine::Current().input();
    for (const engine::Touch& touch : in.touches()) {
        switch (touch.phase) {
        case engine::TouchPhase::Began:
            fingerUpPosition = fingerDownPosition = touch.position;
            break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary:
            timeHold += engine::Engine::Current().time().delta();
            break;
        case engine::TouchPhase::Ended:
            fingerDownPosition = touch.position;
            DetectSwipe();
            timeHold = 0;
            break;
        case engine::TouchPhase::Canceled:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// MockClothingMover

void MockClothingMover::Awake() { Instance = engine::Ref<MockClothingMover>(this); }

void MockClothingMover::OnEnable() {
    MockClothingMoveControl::OnSwipe.Subscribe(Listener<SwipeData>::Bind(this, &MockClothingMover::Swiped));
}

void MockClothingMover::OnDisable() {
    MockClothingMoveControl::OnSwipe.Unsubscribe(Listener<SwipeData>::Bind(this, &MockClothingMover::Swiped));
}

void MockClothingMover::Swiped(SwipeData data) { moveState = MoveOf(data.Direction, moveState); }

void MockClothingMover::StopMoving() { moveState = MOVE_STATE::NONE; }

// Does nothing without a selection or a rope, or when the index lies outside the active particles.
// The position is copied once per call, so the garment does not follow the rope's sway between
// steps.
void MockClothingMover::MoveSelectedToCurrentParticle() {
    engine::GameObject* selected = SelectedPositioner();
    const engine::RopeActor* rope = Clothesline();
    if (!selected || !rope || currentParticleIndex < 0 || currentParticleIndex >= rope->activeParticleCount()) return;
    selected->transform().SetPosition(rope->GetParticlePosition(currentParticleIndex));
}

// Works on the current selection, so that must be set first; without a rope it leaves everything
// as it was.
void MockClothingMover::AttachToFirstAvailableParticleOnRope() {
    const engine::RopeActor* rope = Clothesline();
    if (!rope) return;
    const int32_t n = rope->activeParticleCount();
    currentParticleIndex = n / 2;
    // The middle, or the nearest place to it where the garment's first shown pose lies across no
    // garment already hung: a new garment never appears over the last one, inviting a hang there.
    engine::GameObject* selected = SelectedPositioner();
    const MockClothesPositioner* positioner = selected ? selected->GetComponent<MockClothesPositioner>() : nullptr;
    if (positioner) {
        const auto poses = pose_choice::CollectPoses(selected->transform());
        // The stretch must stay off the first and last particle as well as off hung garments. With
        // 21 particles and an offset of 2, the centre can lie from 3 to 17.
        auto freeFor = [&](int32_t offset, int32_t c) {
            return c - offset >= 1 && c + offset <= n - 2 && !positioner->CrossesAHungGarment(c - offset, c + offset);
        };
        // Searches outwards from the middle, trying the left side first at each distance. With 21
        // particles, an offset of 2 and a garment hung on 8 to 12, centres 6 to 14 are refused and
        // 5 is returned. Returns -1 when no centre fits.
        auto nearestFree = [&](int32_t offset) {
            for (int32_t d = 0; d < n; ++d) {
                if (freeFor(offset, n / 2 - d)) return n / 2 - d;
                if (freeFor(offset, n / 2 + d)) return n / 2 + d;
            }
            return -1;
        };
        int32_t shown = -1;
        // Stops at the first shown pose, since that is the one the player will see on the line.
        for (const auto& ref : poses)
            if (const MockClothing* pose = ref.Get(); pose && pose->isShown()) {
                shown = nearestFree(pose->particelIndexOffsetEitherSide);
                break;
            }
        // If the shown pose fits nowhere the garment stays at the middle; another pose may still
        // fit after a turn, which is tested next.
        if (shown >= 0) currentParticleIndex = shown;
        // No pose of it finds a free stretch anywhere: the level cannot be won any more.
        bool anyFits = shown >= 0;
        for (const auto& ref : poses)
            if (const MockClothing* pose = ref.Get(); pose && !anyFits)
                anyFits = nearestFree(pose->particelIndexOffsetEitherSide) >= 0;
        // A positioner without poses does not lose the level, as there was nothing to test.
        if (!anyFits && !poses.empty() && clothes::GameActive()) {
            engine::Engine::Current().trace().Emit("clothes", {{"action", "no room"}, {"garment", selected->name()}});
            VESK_COMMON::EventManager::LoseLevel("No room left for the " + clothes::GarmentWord(selected->name()) +
                                                 ".");
        }
    }
    // A garment just taken from the list waits where it is put: the direction the last one was
    // swiped in does not send it off before the player has seen it.
    StopMoving();
    // The first step after a swipe then has to wait a full interval, whatever time the last
    // garment had gathered.
    currentMoveTime = 0;
    MoveSelectedToCurrentParticle();
}

// Steps the selected garment one particle at a time while a direction is set; the direction lasts
// until another swipe or StopMoving changes it.
void MockClothingMover::Update() {
    if (moveState == MOVE_STATE::NONE || !SelectedPositioner() || !clothes::GameActive()) return;
    const engine::RopeActor* rope = Clothesline();
    if (!rope) return;
    currentMoveTime += engine::Engine::Current().time().delta();
    // Takes at most one step per frame and drops the time left over. With an interval of 0.1 and
    // frames of 0.03, the step comes on the fourth frame, at 0.12, and counting restarts from 0.
    if (!(currentMoveTime > intervalBtwMove)) return;
    currentMoveTime = 0;
    const int32_t n = rope->activeParticleCount();
    // The index stays within 1 and n - 2, so the garment stops one particle short of either end of
    // the rope. NONE has returned above, so the other branch means left.
    if (moveState == MOVE_STATE::RIGHT)
        currentParticleIndex = std::min(currentParticleIndex + 1, n - 2);
    else
        currentParticleIndex = std::max(currentParticleIndex - 1, 1);
    MoveSelectedToCurrentParticle();
}

// ---------------------------------------------------------------------------------------------
// MockClothesLineAttach

void MockClothesLineAttach::OnEnable() {
    // Activation is what attaches it: SetUp leaves it detached and inactive, and picking the
    // garment from the list switches it on.
    isAttached = true;
    MockClothingMoveControl::OnSwipe.Subscribe(Listener<SwipeData>::Bind(this, &MockClothesLineAttach::Swiped));
}

void MockClothesLineAttach::OnDisable() {
    MockClothingMoveControl::OnSwipe.Unsubscribe(Listener<SwipeData>::Bind(this, &MockClothesLineAttach::Swiped));
}

void MockClothesLineAttach::Swiped(SwipeData data) { moveState = MoveOf(data.Direction, moveState); }

void MockClothesLineAttach::StopMoving() { moveState = MOVE_STATE::NONE; }

// Prepares the positioner and puts it away until it is picked. A null rope, or one without a path
// smoother, leaves the generator empty, and LateUpdate then does nothing.
void MockClothesLineAttach::SetUp(engine::RopeActor* rope) {
    isAttached = false;
    generator = engine::Ref<engine::RopePathSmoother>(rope ? rope->GetComponent<engine::RopePathSmoother>() : nullptr);
    gameObject().SetActive(false);
}

void MockClothesLineAttach::LateUpdate() {
    if (!isAttached) return;
    engine::RopePathSmoother* smoother = generator.Get();
    if (!smoother) return;
    const particles::PathSmoother& path = smoother->path();
    // Without chunks there is no path to take a section from, so the garment waits where it is.
    if (path.Chunks().empty()) return;
    // The smoothed frames are in world space already.
    const particles::RopeFrame frame = path.GetSectionAt(m);
    // Set on each frame, even when the game is not active, so the garment stays on the rope as it
    // sways; only the sliding below needs active play.
    transform().SetPosition(frame.position);
    if (rotateOn) transform().SetRotation(engine::LookRotation(frame.tangent, frame.normal));
    if (!clothes::GameActive()) return;
    // The amount of m covered in this frame: at a speed of 0.5 and a frame of 0.02 s it is 0.01.
    // The position was read before m changes, so a step shows on the next frame.
    const float step = engine::Engine::Current().time().delta() * moveSpeed;
    if (moveState == MOVE_STATE::RIGHT)
        m = std::min(m + step, maxM);
    else if (moveState == MOVE_STATE::LEFT)
        m = std::max(m - step, minM);
}

// ---------------------------------------------------------------------------------------------
// ClothingSelector

void ClothingSelector::OnMouseDown() { isSelected = true; }

// Picks the garment only if the release is over the same object as the press: the ray from the
// release point must hit this object's collider first. Sliding off before letting go cancels the
// pick.
void ClothingSelector::OnMouseUp() {
    engine::Camera* cam = engine::Camera::main(scene());
    auto* world = scene().FindService<engine::PhysicsWorld>();
    engine::RaycastHit hit;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    const bool onThis =
        cam && world &&
        world->Raycast(cam->ScreenPointToRay(p), engine::kInfinity, engine::kDefaultRaycastLayers, true, hit) &&
        &hit.collider->gameObject() == &gameObject();
    if (!onThis) {
        isSelected = false;
        return;
    }
    isSelected = true;
    // Each list entry can be picked once; later clicks only mark it selected.
    if (finished || !clothes::GameActive()) return;
    MockClothesPositioner* positioner = mockClothesPositioner.Get();
    if (!positioner) return;
    finished = true;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->pick);
    positioner->gameObject().SetActive(true);
    if (WorldScroller* scroller = WorldScroller::Instance.Get()) {
        if (ScrollPanels* panels = scroller->scrollPanels.Get())
            panels->DeleteScrollPanel(gameObject().GetComponentInParent<engine::ui::Image>());
        scroller->HideScroller();
    }
    // Must come before the mover is called, which looks the garment up through this selection;
    // otherwise it would set its index to the middle and move nothing.
    if (MockClothingMoveControl* control = MockClothingMoveControl::Instance.Get())
        control->currentSelected = engine::Ref<engine::GameObject>(&positioner->gameObject());
    if (MockClothingMover* mover = MockClothingMover::Instance.Get()) mover->AttachToFirstAvailableParticleOnRope();
    // A positioner that slides on the line starts where the mover puts one, on the middle of the
    // line (held within its limits), and still, not at the rope's end where m starts.
    if (auto* attach = positioner->GetComponent<MockClothesLineAttach>(); attach && attach->enabled()) {
        // With limits of 0.1 and 0.4, for example, the start is 0.4 rather than 0.5.
        attach->m = std::min(std::max(0.5f, attach->minM), attach->maxM);
        attach->StopMoving();
    }
    if (MockClothesPositionerUI* ui = MockClothesPositionerUI::Instance.Get()) ui->Show(canTurn);
    engine::Engine::Current().trace().Emit("clothes",
                                           {{"action", "picked"}, {"garment", positioner->gameObject().name()}});
}
