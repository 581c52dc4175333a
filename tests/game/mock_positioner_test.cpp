/*
 * Drives a small clothes level through a whole test engine and checks how a garment's mock is
 * picked from the list, moved along the line, turned and hung. The fixture loads the JSON scene
 * afresh for each test and keeps pointers into it; the tests then feed pointer input, or hand-made
 * contact reports, and read the state that results. The usual path is a start event, a tap on the
 * list entry, movement by swipe mover or line attach, contacts that choose rope particles around a
 * centre, and a Hang that turns the choice into stitches. Order matters: swipes need both the
 * start and a selection, and a hang needs a choice of particles.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/collision_handler.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;

// Keeps the directions of every swipe the move control raises while it is enabled.
class SwipeRecorder : public engine::Behaviour {
public:
    // Directions in the order they were raised. Nothing empties the list by itself, so a test
    // clears it before each drag it wants to judge alone.
    std::vector<SwipeDirection> swipes;
    // The event belongs to the control's class, not to one object, so the recorder must take
    // itself off again in OnDisable. Both calls bind the same object and method, which is what
    // lets the second one name the listener added by the first.
    void OnEnable() override {
        MockClothingMoveControl::OnSwipe.Subscribe(engine::Listener<SwipeData>::Bind(this, &SwipeRecorder::Swiped));
    }
    void OnDisable() override {
        MockClothingMoveControl::OnSwipe.Unsubscribe(engine::Listener<SwipeData>::Bind(this, &SwipeRecorder::Swiped));
    }
    void Swiped(SwipeData d) { swipes.push_back(d.Direction); }
};

// A swipe-driven clothes level in miniature. The line has 21 particles from x = -1 to 1 (a
// decoy rope loaded first shifts its solver indices). One list entry (a collider in front of
// the camera) selects the positioner "Mock" (three poses: A2/A1 two particles either side, the
// lettered side middles C2/C1, and the corner A1 alone, turned 30 degrees); its clothing is a holder with the cloth below it. "Rider" is
// a positioner carried by a line attach, which the clothesline hides once it is made. The decoy
// hangs from a post, so nothing reaches the ground during the long runs.
const char* kScene = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "clothes", "template": "clothes_level", "components": [{"type": "ClothesLevelData", "totalClothesToHang": 1}]},
    {"id": "cam", "name": "MainCamera", "tag": "MainCamera", "transform": {"position": [0, 5, -6]}, "components": [{"type": "Camera"}]},
    {"id": "ground", "name": "Ground", "tag": "Ground", "transform": {"position": [0, -20, 0]},
     "components": [{"type": "PlaneCollider"}, {"type": "ParticleCollider"}, {"type": "Ground"}]},
    {"id": "solver", "name": "Solver", "components": [
        {"type": "ParticleSolver", "gravity": [0, -5, 0]},
        {"type": "SolverUpdater", "substeps": 8, "solvers": [{"ref": "solver", "component": "ParticleSolver"}]},
        {"type": "SolverCollisionHandler"}]},
    {"id": "postA", "name": "PostA", "transform": {"position": [-1, 5, 0]}},
    {"id": "postB", "name": "PostB", "transform": {"position": [1, 5, 0]}},
    {"id": "line", "name": "Clothesline", "parent": "solver", "components": [
        {"type": "RopeActor", "path": [[-1, 5, 0], [1, 5, 0]], "resolution": 10.5},
        {"type": "ParticleAttachment", "target": {"ref": "postA"}, "particleGroup": "A"},
        {"type": "ParticleAttachment", "target": {"ref": "postB"}, "particleGroup": "B"},
        {"type": "RopePathSmoother"},
        {"type": "RopeClothesline", "clothesLineRope": {"ref": "line", "component": "RopeActor"}}]},
    {"id": "list", "name": "List", "transform": {"position": [0, 5, 0], "scale": [0.001, 0.001, 0.001]}, "components": [
        {"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [600, 300]},
        {"type": "ScrollSnap", "content": {"ref": "content"}, "spacing": 250},
        {"type": "WorldScroller", "scrollSnap": {"ref": "list", "component": "ScrollSnap"},
         "scrollPanels": {"ref": "content", "component": "ScrollPanels"}, "worldScrollerCanvas": {"ref": "list"}}]},
    {"id": "content", "name": "Content", "parent": "list", "components": [{"type": "RectTransform"}, {"type": "ScrollPanels"}]},
    {"id": "panel", "name": "Panel", "parent": "content", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"id": "entry", "name": "Entry", "parent": "panel", "transform": {"scale": [1000, 1000, 1000]}, "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.5, 0.1]},
        {"type": "ClothingSelector", "mockClothesPositioner": {"ref": "mock", "component": "MockClothesPositioner"}}]},
    {"id": "swipe", "name": "Swipe", "components": [
        {"type": "MockClothesPositionerUI", "panelGameplay": {"ref": "buttons"}, "turnBtn": {"ref": "turn"},
         "refusedHint": {"ref": "hint"}, "refusedHintText": {"ref": "hint", "component": "Text"}},
        {"type": "MockClothingMoveControl"}, {"type": "MockClothingMover"}]},
    {"id": "hint", "name": "Hint", "active": false, "components": [{"type": "Text"}]},
    {"id": "buttons", "name": "Buttons", "active": false},
    {"id": "turn", "name": "Turn", "parent": "buttons"},
    {"id": "mock", "name": "Mock", "active": false, "components": [
        {"type": "MockClothesPositioner", "attachedClothing": {"ref": "holder"}}]},
    {"id": "sensor", "name": "Sensor", "tag": "ClothesPositioner", "parent": "mock", "layer": 2, "components": [
        {"type": "SphereCollider", "isTrigger": true, "radius": 0.04},
        {"type": "ParticleCollider", "filter": 65540, "sensor": true}]},
    {"id": "pose0", "name": "Pose0", "parent": "mock", "transform": {"scale": [0.38, 0.3, 1]}, "components": [{"type": "MeshRenderer", "mesh": "Quad"},
        {"type": "MockClothing", "clothingAttachCorners": ["A2", "A1"], "particelIndexOffsetEitherSide": 2}]},
    {"id": "pose1", "name": "Pose1", "parent": "mock", "transform": {"scale": [0.38, 0.3, 1]}, "components": [{"type": "MeshRenderer", "mesh": "Quad", "enabled": false},
        {"type": "MockClothing", "clothingAttachCorners": ["C2", "C1"], "particelIndexOffsetEitherSide": 2}]},
    {"id": "pose2", "name": "Pose2", "parent": "mock", "transform": {"rotation": [0, 0, 30]}, "components": [
        {"type": "MeshRenderer", "mesh": "Quad", "enabled": false},
        {"type": "MockClothing", "clothingAttachCorners": ["A1", "NO_PAIR"], "particelIndexOffsetEitherSide": 2}]},
    {"id": "holder", "name": "Holder", "parent": "solver", "active": false},
    {"id": "cloth", "name": "Cloth", "parent": "holder", "transform": {"position": [0, -0.15, 0], "rotation": [-90, 0, 0]},
     "components": [{"type": "ClothActor", "columns": 5, "rows": 4, "spacing": 0.095}, {"type": "ClothingActorSetup"}]},
    {"id": "rider", "name": "Rider", "components": [
        {"type": "MockClothesPositioner"}, {"type": "MockClothesLineAttach"}]},
    {"id": "decoy", "name": "Decoy", "parent": "solver",
     "components": [{"type": "RopeActor", "path": [[-1, 8, 3], [0, 8, 3]], "resolution": 9},
                    {"type": "ParticleAttachment", "target": {"ref": "postA"}, "particleGroup": "A"}]}
]})";

// Shared ground for the tests: the loaded scene, shortcuts to the objects they use most, and
// helpers that imitate a finger or the solver. Particle numbers in the tests are actor indices
// along the clothesline, 0 to 20; only Touch translates them to solver indices.
class MockPositionerTest : public testing::Test {
protected:
    // Runs two frames before any lookup, so that the scene's components have started by the time
    // the singletons and the rope are read. "Mock" starts inactive in the scene and is therefore
    // fetched with Any. The level has not been started yet when this returns; tests that need it
    // running call Start.
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        e.Run(2);
        line = scene->Find("Clothesline")->GetComponent<engine::RopeActor>();
        solver = scene->Find("Solver")->GetComponent<engine::ParticleSolver>();
        handler = SolverCollisionHandler::Instance.Get();
        control = MockClothingMoveControl::Instance.Get();
        mover = MockClothingMover::Instance.Get();
        positioner = Any("Mock")->GetComponent<MockClothesPositioner>();
        selector = Any("Entry")->GetComponent<ClothingSelector>();
    }
    // The event stands in for the player's start tap, and the extra frame lets the components act
    // on it. Without this call the move control raises no swipes, as the drag test shows.
    void Start() {
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(1);
    }
    // Walks the scene's whole object list, so it also finds inactive objects such as the mock and
    // its holder. The first object of that name wins, and an unknown name gives null, which the
    // callers here dereference without a check; names must match the scene text exactly.
    engine::GameObject* Any(const std::string& name) const {
        for (const auto& o : scene->objects())
            if (o->name() == name) return o.get();
        return nullptr;
    }
    // A tap on the list entry, through the pointer.
    void TapEntry() {
        // The pixel is worked out from the entry's current world position, so the tap still lands
        // if the list or the camera is moved in the scene. The entry must be showing: after a
        // first tap the list is hidden.
        const engine::Vec3 p = engine::Camera::main(*scene)->WorldToScreenPoint(Any("Entry")->transform().position());
        // Press and release each get a frame of their own, so the game sees the button go down and
        // then come up.
        e->input().FeedPointer(engine::PointerAction::Down, {p.x, p.y});
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Up, {p.x, p.y});
        e.Run(1);
    }
    // A press, a drag by (dx, dy) pixels a pixel a frame, and a release.
    void Drag(float dx, float dy, engine::Vec2 from = {300, 300}) {
        e->input().FeedPointer(engine::PointerAction::Down, from);
        e.Run(1);
        // The longer axis sets the number of frames: (30, 10) takes 30 moves of 1 pixel across and
        // a third of a pixel up, plus one frame each for press and release, 32 in all. With both
        // distances zero the loop is skipped, so nothing is divided by zero.
        const int steps = static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy))));
        for (int i = 1; i <= steps; ++i) {
            e->input().FeedPointer(engine::PointerAction::Move, {from.x + dx * static_cast<float>(i) / steps,
                                                                 from.y + dy * static_cast<float>(i) / steps});
            e.Run(1);
        }
        // The release repeats the point of the last move (i equal to steps), so it adds no
        // distance that could raise another swipe.
        e->input().FeedPointer(engine::PointerAction::Up, {from.x + dx, from.y + dy});
        e.Run(1);
    }
    // The contact report of one step in which the sensor touches these clothesline particles.
    void Touch(std::vector<int> ropeParticles, const char* sensor = "Sensor") {
        // Builds the report the solver would send and passes it straight to the handler, so it
        // works even when the handler component is disabled. Each rope index must lie in 0 to 20:
        // it is used to look up the solver index, which differs because the decoy rope was loaded
        // first. The collider index is asked from the solver for the same reason, rather than
        // assumed.
        auto* collider = Any(sensor)->GetComponent<engine::ParticleCollider>();
        std::vector<particles::SolverContact> contacts;
        for (int a : ropeParticles)
            contacts.push_back(
                {-0.01f, line->solverIndices()[static_cast<size_t>(a)], solver->ColliderIndexOf(*collider)});
        handler->Solver_OnCollision(solver, &contacts);
    }
    // A hang adds one stitcher to the clothesline's object for each point it fastens: two for a
    // pose with a pair of corners, one for the single-point pose, and none when the hang is
    // refused.
    size_t StitchersOnLine() const { return line->gameObject().GetComponents<engine::ParticleStitcher>().size(); }

    // Holds the engine, and with it the scene. The raw pointers below only borrow from it and are
    // filled in by SetUp.
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    engine::RopeActor* line = nullptr;
    engine::ParticleSolver* solver = nullptr;
    SolverCollisionHandler* handler = nullptr;
    MockClothingMoveControl* control = nullptr;
    MockClothingMover* mover = nullptr;
    MockClothesPositioner* positioner = nullptr;
    ClothingSelector* selector = nullptr;
};

TEST_F(MockPositionerTest, TheSwipeMoverCarriesThePositionerAlongTheRopeAndStopsAtItsEnds) {
    // A path 2 units long at resolution 10.5 gives 2 x 10.5 = 21 particles, 0.1 apart. Particle 10
    // is thus the middle at x = -1 + 10 x 0.1 = 0, and the index arithmetic in the other tests
    // rests on this count.
    ASSERT_EQ(line->activeParticleCount(), 21);
    ASSERT_NE(line->solverIndices()[10], 10) << "the decoy rope must shift the line's solver indices";
    Start();
    TapEntry();
    ASSERT_EQ(control->currentSelected.Get(), Any("Mock"));
    EXPECT_TRUE(Any("Mock")->activeSelf());
    EXPECT_FALSE(Any("List")->activeSelf()) << "the list hides while a garment is on the line";
    EXPECT_TRUE(Any("Buttons")->activeSelf());
    EXPECT_TRUE(Any("Turn")->activeSelf());
    EXPECT_EQ(mover->currentParticleIndex, 10);
    // The tolerance is a tenth of the particle spacing, so a positioner sitting on a neighbouring
    // particle would fail.
    EXPECT_LT(glm::distance(Any("Mock")->transform().position(), line->GetParticlePosition(10)), 0.01f);

    // Each swipe sends the positioner one particle further whenever more than 0.5 s have passed,
    // up to the last particle but one, then back down to particle 1.
    struct Leg {
        // The horizontal drag in pixels, and the particles the positioner must then visit, in
        // order, without the one it starts from.
        float dx;
        std::vector<int> visits;
    };
    // The legs must run in this order, since the second starts where the first ends. Going right
    // from 10 the last stop is 19, one short of particle 20; going left from 19 the first new stop
    // is 18 and the last is 1. One drag of 30 pixels is enough for a whole leg, because the mover
    // keeps its direction after the finger lifts.
    const Leg legs[] = {{30, {11, 12, 13, 14, 15, 16, 17, 18, 19}},
                        {-30, {18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}}};
    for (const Leg& leg : legs) {
        // Clears the waiting time left over from the previous leg, so both legs begin alike.
        mover->currentMoveTime = 0;
        const int start = mover->currentParticleIndex;
        Drag(leg.dx, 0);  // (the first step may come while the finger still drags)
        std::vector<int> visits;
        // One look after the drag is enough. The swipe needs more than 20 pixels, so at most a
        // dozen of the drag's 32 frames remain once it is raised, and two steps lie at least 30
        // frames apart.
        if (mover->currentParticleIndex != start) visits.push_back(mover->currentParticleIndex);
        std::vector<int> gaps;
        int last = 0;
        // Twelve seconds at 60 frames a second, 720 frames. The longer leg has 18 steps of at most
        // 31 frames, 558 in all, so the remaining frames show that the positioner stays at its
        // last stop and does not turn back or run off the rope.
        for (int frame = 1; frame <= 60 * 12; ++frame) {
            const int before = mover->currentParticleIndex;
            e.Run(1);
            if (mover->currentParticleIndex == before) continue;
            visits.push_back(mover->currentParticleIndex);
            gaps.push_back(frame - last);
            last = frame;
            // Where the rope's particle is now (actor index, not solver index).
            EXPECT_LT(glm::distance(Any("Mock")->transform().position(),
                                    line->GetParticlePosition(mover->currentParticleIndex)),
                      1e-4f);
        }
        EXPECT_EQ(visits, leg.visits) << "dx " << leg.dx;
        // Starts at 1 because the first gap is counted from the end of the drag, not from a step,
        // and may be shorter.
        for (size_t i = 1; i < gaps.size(); ++i) {
            // At 60 frames a second, 30 frames are exactly 0.5 s. The step needs more than that,
            // so rounding of the summed frame times decides between 30 and 31.
            EXPECT_GE(gaps[i], 30) << "a step only after more than 0.5 s";
            EXPECT_LE(gaps[i], 31);
        }
    }
}

TEST_F(MockPositionerTest, DragsBecomeOneSwipePerTwentyPixelsAndOnlyHorizontalOnesMove) {
    // A reference to the recorder's own list, so later swipes show up here and clear() empties the
    // recorder itself.
    std::vector<SwipeDirection>& swipes = Any("Swipe")->AddComponent<SwipeRecorder>().swipes;
    // Before the start tap and with nothing selected the pointer moves nothing.
    control->currentSelected = engine::Ref<engine::GameObject>(Any("Mock"));
    // Here the mock is selected but the level has not started; below, the level has started but
    // nothing is selected. Testing the two conditions one at a time shows that each blocks swipes
    // on its own.
    Drag(-60, 0);
    EXPECT_TRUE(swipes.empty()) << "a swipe before the level starts";
    EXPECT_EQ(mover->moveState, MOVE_STATE::NONE);
    control->currentSelected.Reset();
    Start();
    Drag(-60, 0);
    EXPECT_TRUE(swipes.empty()) << "a swipe with nothing selected";
    TapEntry();
    struct Case {
        float dx, dy;
        std::vector<SwipeDirection> expected;
        MOVE_STATE state;
    };
    using D = SwipeDirection;
    // The cases share one mover, so the state column depends on their order: the vertical drags
    // and the short one must leave LEFT from the rows before. A drag of 50 pixels holds two
    // stretches of more than 20 but not three, hence two swipes. For (30, 10) the larger axis
    // decides, giving Right and no Up. A positive dy counts as up.
    const Case cases[] = {
        {-30, 0, {D::Left}, MOVE_STATE::LEFT},   {-50, 0, {D::Left, D::Left}, MOVE_STATE::LEFT},
        {0, 30, {D::Up}, MOVE_STATE::LEFT},  // vertical: the mover keeps its direction
        {0, -30, {D::Down}, MOVE_STATE::LEFT},   {20, 0, {}, MOVE_STATE::LEFT},  // not more than 20 px: no swipe
        {30, 10, {D::Right}, MOVE_STATE::RIGHT},
    };
    for (const Case& c : cases) {
        swipes.clear();
        Drag(c.dx, c.dy);
        EXPECT_EQ(swipes, c.expected) << c.dx << ", " << c.dy;
        EXPECT_EQ(mover->moveState, c.state) << c.dx << ", " << c.dy;
    }
    // The touch alternative measures a touch from where it began to where it ended.
    swipes.clear();
    e->input().FeedTouch(5, engine::TouchPhase::Began, {600, 600});
    e.Run(1);
    // The touch path is called by hand after each phase, since it has to see the beginning to
    // remember the point and the end to measure from it. From (600, 600) to (560, 605) is -40
    // across and 5 up, so the result is one swipe to the left.
    control->TouchControl();
    e->input().FeedTouch(5, engine::TouchPhase::Ended, {560, 605});
    e.Run(1);
    control->TouchControl();
    EXPECT_EQ(swipes, (std::vector<SwipeDirection>{D::Left}));
}

TEST_F(MockPositionerTest, HangStitchesTheShownPoseAtTheCurrentChoice) {
    Start();
    handler->SetEnabled(false);  // the contacts below are the only ones
    // Made active without being selected, and OnClickHang is then called on the positioner itself
    // rather than through the buttons, so that the missing selection is what stops it.
    Any("Mock")->SetActive(true);
    Touch({10});
    positioner->OnClickHang();
    EXPECT_EQ(StitchersOnLine(), 0u) << "a positioner that is not selected neither chooses nor hangs";
    // Hidden again so that the tap below starts from the state the scene normally has.
    Any("Mock")->SetActive(false);
    TapEntry();
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    EXPECT_EQ(StitchersOnLine(), 0u) << "Hang without a choice does nothing";
    Touch({10});
    // The first pose reaches two particles to either side of its centre: 10 - 2 = 8 and 10 + 2 =
    // 12. Pegs show at these two only, not at the touched particle.
    ASSERT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{8, 12}));
    auto pegAt = [&](int a) {
        for (MockPeg* peg : scene->FindObjectsOfType<MockPeg>())
            if (peg->actorIndexAttachedTo == a) return peg;
        // The cast gives both returns the type MockPeg*; a bare nullptr would have a type of its
        // own and the lambda's return type could not be deduced.
        return static_cast<MockPeg*>(nullptr);
    };
    EXPECT_TRUE(pegAt(8)->isShown());
    EXPECT_TRUE(pegAt(12)->isShown());
    EXPECT_FALSE(pegAt(10)->isShown());
    // Contacts of a positioner that is not being carried change nothing.
    auto* rider = Any("Rider")->GetComponent<MockClothesPositioner>();
    // The rider is neither selected nor moving. Its centre keeps 10000, the value it has before
    // any contact counts, which lies far outside the rope's 0 to 20.
    rider->UpdateCenterParticleIndex(5);
    EXPECT_EQ(rider->centerParticleIndex, 10000);

    // A Turn shows the next pose; the choice is that of the old pose until the next contact.
    MockClothesPositionerUI::Instance.Get()->OnClickTurn();
    EXPECT_EQ(positioner->currentTurnIndex, 1);
    EXPECT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{8, 12}));
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    ASSERT_EQ(StitchersOnLine(), 2u);
    // The hang joins the new pose to the old choice: the pose now showing names the corners C2 and
    // C1, and these take particles 8 and 12, which were chosen while A2 and A1 were showing.
    auto stitchers = line->gameObject().GetComponents<engine::ParticleStitcher>();
    auto* cloth = Any("Cloth")->GetComponent<engine::ClothActor>();
    EXPECT_EQ(stitchers[0]->actor2.Get(), cloth);
    EXPECT_TRUE(cloth->isLoaded());
    // The clothing shows with the pose's first point (C2) on its rope particle.
    const auto* c2 = cloth->GetGroup("C2");
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(c2->particleIndices[0]), line->GetParticlePosition(8)), 0.01f);
    EXPECT_TRUE(pegAt(8)->isAleadyAttachedFinal);
    EXPECT_TRUE(pegAt(12)->isAleadyAttachedFinal);
    EXPECT_FALSE(pegAt(10)->isAleadyAttachedFinal);
    // A completed hang undoes what the tap did: the mock hides, the selection is dropped, the
    // buttons go and the list comes back for the next garment.
    EXPECT_FALSE(Any("Mock")->activeSelf());
    EXPECT_FALSE(control->currentSelected.Alive());
    EXPECT_FALSE(Any("Buttons")->activeSelf());
    EXPECT_TRUE(Any("List")->activeSelf());
    EXPECT_TRUE(ClotheslineParticlesStatus::Instance.Get()->clotheslineParticlesNotAvailableForHanging.empty())
        << "this way of hanging reserves no particle";
    EXPECT_TRUE(scene->Find("Content")->GetComponent<ScrollPanels>()->scrollPanels.empty())
        << "the tap removed the entry";
}

TEST_F(MockPositionerTest, ANewGarmentAppearsOnAFreeSpotAndATakenSpotShowsAsTakenAndRefusesTheHang) {
    // Another garment hangs across the middle of the line, particles 8 to 12.
    auto* other = Any("Rider")->GetComponent<MockClothesPositioner>();
    // Filling this list is enough to occupy the line; the rider itself stays hidden and has no
    // stitches, yet its particles still count as taken.
    other->hungParticles = {8, 9, 10, 11, 12};
    Start();
    handler->SetEnabled(false);
    TapEntry();
    // The search starts from the middle, 10. Each centre from 6 to 14 has a peg among 8 to 12:
    // centre 6 would need 4 and 8, centre 14 would need 12 and 16. The nearest free centres are 5
    // and 15, equally far away, and the lower one wins.
    EXPECT_EQ(mover->currentParticleIndex, 5) << "the nearest centre whose pegs (3 and 7) are free of it";
    EXPECT_LT(glm::distance(Any("Mock")->transform().position(), line->GetParticlePosition(5)), 0.01f);
    auto pegAt = [&](int a) -> MockPeg* {
        for (MockPeg* peg : scene->FindObjectsOfType<MockPeg>())
            if (peg->actorIndexAttachedTo == a) return peg;
        return nullptr;
    };
    // Taken before any peg has the taken look. It is compared with peg 14 further down, which
    // works because the pegs share one ordinary colour.
    const engine::Color free = pegAt(3)->meshRenderer.Get()->color;
    // Swiped over it: the pegs show, in the taken look, and HANG says why it does nothing.
    Touch({12});
    // Centre 12 asks for 10 and 14. Only 10 belongs to the other garment, but one occupied peg
    // spoils the pair, so peg 14 gets the taken look as well.
    ASSERT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{10, 14}));
    EXPECT_TRUE(positioner->spotTaken);
    EXPECT_TRUE(pegAt(14)->isShown());
    EXPECT_EQ(pegAt(14)->meshRenderer.Get()->color, pegAt(14)->pegTakenMat);
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    EXPECT_EQ(StitchersOnLine(), 0u);
    EXPECT_TRUE(Any("Hint")->activeSelf());
    EXPECT_EQ(Any("Hint")->GetComponent<engine::ui::Text>()->text, "THAT SPOT IS TAKEN");
    e.RunFor(3.0);
    EXPECT_FALSE(Any("Hint")->activeSelf()) << "the word goes after a few seconds";
    // Clear of it: the pegs take their own look back and the hang goes through, its particles
    // remembered for the next garment.
    Touch({16});
    EXPECT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{14, 18}));
    EXPECT_FALSE(positioner->spotTaken);
    EXPECT_EQ(pegAt(14)->meshRenderer.Get()->color, free);
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    EXPECT_EQ(StitchersOnLine(), 2u);
    // The whole run from the first peg to the last is remembered, not just the two pegs, so a
    // later garment cannot be put in between them.
    EXPECT_EQ(positioner->hungParticles, (std::vector<int32_t>{14, 15, 16, 17, 18}));
}

TEST_F(MockPositionerTest, AGarmentWithNoFreeStretchLeftLosesTheLevel) {
    // Garments already hang along the whole line but for a stretch too short for any pose.
    auto* other = Any("Rider")->GetComponent<MockClothesPositioner>();
    // Leaves 9, 10 and 11 free, while the first pose needs two pegs four particles apart. Centre
    // 10 would need 8 and 12, centre 9 would need 7 and 11, and centre 11 would need 9 and 13;
    // each has a taken peg. Near the ends, centre 2 fails on 4 and centre 18 on 16.
    for (int i = 1; i <= 19; ++i)
        if (i < 9 || i > 11) other->hungParticles.push_back(i);
    Start();
    handler->SetEnabled(false);
    // The tap alone ends the game: the free spot is looked for as the garment is picked, before
    // any swipe or hang.
    TapEntry();
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance.Get()->gameState, VESK_COMMON::GAME_STATE::GAME_OVER);
    EXPECT_EQ(EventManager::LossReason(), "No room left for the mock.");
}

TEST_F(MockPositionerTest, AHangWithNoPegsShowingSaysToMoveTheGarment) {
    Start();
    handler->SetEnabled(false);
    TapEntry();
    // With the handler disabled and no Touch, no contact has chosen any particles. This is a
    // different refusal from a taken spot, which has a choice, and so it has a hint text of its
    // own.
    ASSERT_TRUE(positioner->activeAttachParticleIndexes.empty());
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    EXPECT_EQ(StitchersOnLine(), 0u);
    EXPECT_TRUE(Any("Hint")->activeSelf());
    EXPECT_EQ(Any("Hint")->GetComponent<engine::ui::Text>()->text, "SWIPE IT TO WHERE PEGS SHOW");
}

TEST_F(MockPositionerTest, AOnePointPoseHangsTheGarmentTurnedAsItShowsWithItsPointOnItsParticle) {
    Start();
    handler->SetEnabled(false);
    TapEntry();
    // Two turns lead from pose 0 past pose 1 to pose 2, the one with a single corner and NO_PAIR
    // in place of the second.
    MockClothesPositionerUI::Instance.Get()->OnClickTurn();
    MockClothesPositionerUI::Instance.Get()->OnClickTurn();
    ASSERT_EQ(positioner->currentTurnIndex, 2);
    Touch({12});
    // With only one corner the touched particle itself is the choice; the offset of 2 that the
    // pose also carries is not applied.
    ASSERT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{12}));
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    ASSERT_EQ(StitchersOnLine(), 1u);
    auto* cloth = Any("Cloth")->GetComponent<engine::ClothActor>();
    const auto* a1 = cloth->GetGroup("A1");
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(a1->particleIndices[0]), line->GetParticlePosition(12)), 0.01f);
    // The turn is read from the holder, because the cloth below it has its own rotation of -90
    // degrees about x, which would hide the pose's 30.
    const engine::Quat turned = Any("Holder")->transform().rotation();
    EXPECT_NEAR(glm::degrees(glm::angle(turned)), 30.0f, 0.1f);
}

TEST_F(MockPositionerTest, TheLineAttachRidesThePathBetweenItsLimitsWhileTheFingerHolds) {
    auto* attach = Any("Rider")->GetComponent<MockClothesLineAttach>();
    EXPECT_FALSE(Any("Rider")->activeSelf()) << "the clothesline hides every line attach once it is made";
    EXPECT_FALSE(attach->isAttached);
    Start();
    Any("Rider")->SetActive(true);
    EXPECT_TRUE(attach->isAttached);
    // Selected directly, since no list entry leads to the rider; the move control needs a
    // selection before it raises swipes.
    control->currentSelected = engine::Ref<engine::GameObject>(Any("Rider"));
    e.Run(1);
    EXPECT_LT(glm::distance(Any("Rider")->transform().position(), line->GetParticlePosition(0)), 0.02f)
        << "m = 0: the start";
    // Held and swiped right: m grows (through values below minM) up to maxM and stays there.
    e->input().FeedPointer(engine::PointerAction::Down, {300, 300});
    // The finger goes down and jumps 30 pixels in a single move, enough for one swipe, and then
    // stays down. For a line attach it is the held finger that keeps the slide going, unlike the
    // swipe mover, which carries on after the release.
    e.Run(1);
    e->input().FeedPointer(engine::PointerAction::Move, {330, 300});
    // Start values outside what is expected, so the first sample replaces both.
    float lowest = 1, highest = 0;
    for (int i = 0; i < 90; ++i) {
        e.Run(1);
        lowest = std::min(lowest, attach->m), highest = std::max(highest, attach->m);
    }
    // The slide began at m = 0, below the lower limit, and was not pushed up to it at once: rising
    // values under minM are let through, whereas the slide to the left further down stops at minM.
    EXPECT_LT(lowest, 0.05f);
    EXPECT_FLOAT_EQ(highest, 0.85f);
    // Contacts count while it moves.
    auto* rider = Any("Rider")->GetComponent<MockClothesPositioner>();
    // By now m rests at its upper limit, yet the contact is accepted because the finger is still
    // down. Once it lifts, the same call is ignored.
    rider->UpdateCenterParticleIndex(6);
    EXPECT_EQ(rider->centerParticleIndex, 6);
    // Lifting the finger stops it.
    e->input().FeedPointer(engine::PointerAction::Up, {330, 300});
    e.Run(1);
    EXPECT_EQ(attach->moveState, MOVE_STATE::NONE);
    rider->UpdateCenterParticleIndex(7);
    EXPECT_EQ(rider->centerParticleIndex, 6) << "a still positioner ignores contacts";
    e->input().FeedPointer(engine::PointerAction::Down, {300, 300});
    e.Run(1);
    e->input().FeedPointer(engine::PointerAction::Move, {270, 300});
    // Reset, because the first slide already passed through values near 0 that would spoil this
    // minimum.
    lowest = 1;
    for (int i = 0; i < 90; ++i) {
        e.Run(1);
        lowest = std::min(lowest, attach->m);
    }
    EXPECT_EQ(attach->moveState, MOVE_STATE::LEFT);
    EXPECT_FLOAT_EQ(lowest, 0.05f) << "never below minM";
}

// The garment of the list entry rides the line by a line attach, as in a sliding level; the
// solver's own contacts name its particles.
TEST_F(MockPositionerTest, ASlidingGarmentStartsInTheMiddleChoosesWhileItSlidesAndHangsWhereItStopped) {
    // The handler stays enabled in this test, so the centre comes from real contacts between the
    // sensor and the rope rather than from Touch.
    Start();
    auto& attach = Any("Mock")->AddComponent<MockClothesLineAttach>();
    // Slow enough that the slide below ends well inside the line: at 0.2 a second, 0.6 s add about
    // 0.12 to the starting 0.5.
    attach.moveSpeed = 0.2f;
    attach.SetUp(line);  // what the clothesline does for a line attach on an active object
    TapEntry();
    e.Run(1);
    EXPECT_FLOAT_EQ(attach.m, 0.5f) << "put on the middle of the line, not at its end";
    EXPECT_LT(glm::distance(Any("Mock")->transform().position(), line->GetParticlePosition(10)), 0.02f);
    // The sensor now rests on the rope's middle with live contacts for ten frames, which shows
    // that it is the standing still, not a lack of contacts, that keeps the centre unset.
    e.Run(10);
    EXPECT_EQ(positioner->centerParticleIndex, 10000) << "a positioner standing still counts no contact";
    EXPECT_TRUE(positioner->activeAttachParticleIndexes.empty());

    // Held after a right swipe it slides; the finger lifted, it stops where it is.
    e->input().FeedPointer(engine::PointerAction::Down, {300, 300});
    e.Run(1);
    e->input().FeedPointer(engine::PointerAction::Move, {330, 300});
    e.RunFor(0.6);
    e->input().FeedPointer(engine::PointerAction::Up, {330, 300});
    e.Run(1);
    const float stoppedAt = attach.m;
    const engine::Vec3 place = Any("Mock")->transform().position();
    // The expected stop is near 0.5 + 0.2 x 0.6 = 0.62, and the bounds leave room for the frames
    // around press and release. On the line that is x = -1 + 2 x 0.62 = 0.24, between particles 12
    // and 13, so the centre must have passed 10.
    EXPECT_GT(stoppedAt, 0.58f);
    EXPECT_LT(stoppedAt, 0.66f);
    // Had the slide gone on, this second would have added another 0.2 to m.
    e.RunFor(1.0);
    EXPECT_FLOAT_EQ(attach.m, stoppedAt) << "a release stops the slide";
    EXPECT_LT(glm::distance(Any("Mock")->transform().position(), place), 0.01f);
    const int c = positioner->centerParticleIndex;
    ASSERT_GT(c, 10) << "its contacts moved the centre along as it slid";
    // The allowance is one particle spacing, since the last contact need not be with the particle
    // nearest to the stopping place.
    EXPECT_LT(std::abs(line->GetParticlePosition(c).x - place.x), 0.1f) << "the last particle it touched";
    EXPECT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{c - 2, c + 2}));

    // Turned while still, it chooses again for the pose it shows: the one-point pose on its particle.
    MockClothesPositionerUI::Instance.Get()->OnClickTurn();
    // A garment on a line attach ignores contacts while it stands still, so the turn itself has to
    // renew the choice from the kept centre. A garment moved by swipes keeps its old choice until
    // the next contact instead.
    MockClothesPositionerUI::Instance.Get()->OnClickTurn();
    ASSERT_EQ(positioner->currentTurnIndex, 2);
    EXPECT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{c}));
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    ASSERT_EQ(StitchersOnLine(), 1u);
    auto* cloth = Any("Cloth")->GetComponent<engine::ClothActor>();
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(cloth->GetGroup("A1")->particleIndices[0]),
                            line->GetParticlePosition(c)),
              0.01f)
        << "hung where it stopped";
}

TEST_F(MockPositionerTest, ALastStitchOverTheGroundIsArmedOnceNothingLiesThereAndNoMoveIsLeft) {
    Start();
    handler->SetEnabled(false);
    LevelEndCheck* check = LevelEndCheck::Instance.Get();
    TapEntry();
    Touch({10});
    // Set by hand, and with the handler disabled no contact report changes it. The level asks for
    // a single garment, so the hang below is its last.
    check->isTouchingGround = true;
    MockClothesPositionerUI::Instance.Get()->OnClickHang();
    ASSERT_EQ(check->allClothesHung.size(), 1u);
    EXPECT_FALSE(check->doFinalCheck) << "something lay on the ground at the last stitch";
    check->isTouchingGround = false;
    // No further input or hang follows, only frames, so whatever arms the final check here must
    // come from the level-end check's own update.
    e.RunFor(0.1);
    EXPECT_TRUE(check->doFinalCheck)
        << "no stitch is left to arm it: the level-end check does once the ground is clear";
    // Arming does not end the level at once; it is cleared after a delay, which these 3.1 seconds
    // cover.
    e.RunFor(3.1);
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance.Get()->gameState, VESK_COMMON::GAME_STATE::LEVEL_CLEAR);
}

}  // namespace
