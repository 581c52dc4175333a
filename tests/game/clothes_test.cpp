#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/collision_handler.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;

// A clothes level in miniature. A decoy rope (last under the solver, which loads its children
// last first) is loaded into the solver before the clothesline,
// so the line's actor indices and solver indices differ. The line has 20 particles from
// x = -1 to 1; one positioner with three poses (two points A2/A1 two particles either side, one
// point at A1, two points D2/D1 one particle either side) waits in the only panel of the list.
const char* kScene = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "clothes", "template": "clothes_level", "components": [{"type": "ClothesLevelData", "totalClothesToHang": 2}]},
    {"id": "ground", "name": "Ground", "tag": "Ground", "transform": {"position": [0, -20, 0]},
     "components": [{"type": "PlaneCollider"}, {"type": "ParticleCollider"}, {"type": "Ground"}]},
    {"id": "solver", "name": "Solver", "components": [
        {"type": "ParticleSolver", "gravity": [0, -5, 0]},
        {"type": "SolverUpdater", "substeps": 8, "solvers": [{"ref": "solver", "component": "ParticleSolver"}]},
        {"type": "SolverCollisionHandler"}]},
    {"id": "postA", "name": "PostA", "transform": {"position": [-1, 5, 0]}},
    {"id": "postB", "name": "PostB", "transform": {"position": [1, 5, 0]}},
    {"id": "line", "name": "Clothesline", "parent": "solver", "components": [
        {"type": "RopeActor", "path": [[-1, 5, 0], [1, 5, 0]], "resolution": 10},
        {"type": "ParticleAttachment", "target": {"ref": "postA"}, "particleGroup": "A"},
        {"type": "ParticleAttachment", "target": {"ref": "postB"}, "particleGroup": "B"},
        {"type": "RopeClothesline", "clothesLineRope": {"ref": "line", "component": "RopeActor"}}]},
    {"id": "list", "name": "List", "components": [
        {"type": "Canvas"}, {"type": "RectTransform", "sizeDelta": [600, 300]},
        {"type": "ScrollSnap", "content": {"ref": "content"}, "spacing": 250},
        {"type": "WorldScroller", "scrollSnap": {"ref": "list", "component": "ScrollSnap"},
         "scrollPanels": {"ref": "content", "component": "ScrollPanels"}, "worldScrollerCanvas": {"ref": "list"}}]},
    {"id": "content", "name": "Content", "parent": "list", "components": [{"type": "RectTransform"}, {"type": "ScrollPanels"}]},
    {"id": "panel", "name": "Panel", "parent": "content", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "ScrollUIPanel"}]},
    {"id": "panel2", "name": "Panel2", "parent": "content", "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "ScrollUIPanel", "clothingMain": {"ref": "cloth"}}]},
    {"id": "pos", "name": "Positioner", "parent": "panel", "components": [
        {"type": "ClothesHangPositioner", "attachedClothing": {"ref": "cloth"}}]},
    {"id": "pose0", "name": "Pose0", "parent": "pos", "transform": {"scale": [0.3, 0.3, 1]}, "components": [{"type": "MeshRenderer", "mesh": "Quad"},
        {"type": "MockClothing", "clothingAttachCorners": ["A2", "A1"], "particelIndexOffsetEitherSide": 2}]},
    {"id": "pose1", "name": "Pose1", "parent": "pos", "components": [{"type": "MeshRenderer", "mesh": "Quad", "enabled": false},
        {"type": "MockClothing", "clothingAttachCorners": ["A1", "NO_PAIR"], "particelIndexOffsetEitherSide": 2}]},
    {"id": "pose2", "name": "Pose2", "parent": "pos", "transform": {"scale": [0.3, 0.3, 1]}, "components": [{"type": "MeshRenderer", "mesh": "Quad", "enabled": false},
        {"type": "MockClothing", "clothingAttachCorners": ["D2", "D1"], "particelIndexOffsetEitherSide": 1}]},
    {"id": "hanger", "name": "Hanger", "tag": "ClothesHanger", "parent": "pos", "layer": 2, "components": [
        {"type": "SphereCollider", "isTrigger": true, "radius": 0.1},
        {"type": "ParticleCollider", "filter": 65540, "sensor": true}]},
    {"id": "cloth", "name": "Cloth", "parent": "solver", "active": false, "transform": {"rotation": [-90, 0, 0]},
     "components": [{"type": "ClothActor", "columns": 5, "rows": 4, "spacing": 0.1}, {"type": "ClothingActorSetup"}]},
    {"id": "decoy", "name": "Decoy", "parent": "solver",
     "components": [{"type": "RopeActor", "path": [[-1, 8, 3], [0, 8, 3]], "resolution": 9}]}
]})";

class ClothesTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        e.Run(2);
        line = scene->Find("Clothesline")->GetComponent<engine::RopeActor>();
        positioner = Any("Positioner")->GetComponent<ClothesHangPositioner>();
        status = ClotheslineParticlesStatus::Instance.Get();
        handler = SolverCollisionHandler::Instance.Get();
        solver = scene->Find("Solver")->GetComponent<engine::ParticleSolver>();
        for (const char* name : {"Pose0", "Pose1", "Pose2"})
            poses.push_back(scene->Find(name)->GetComponent<MockClothing>());
    }
    void Start() {
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(1);
    }
    // The contact report of one step in which the hanger touches these clothesline particles.
    void Touch(std::vector<int> ropeParticles, float distance = -0.01f) {
        auto* hanger = scene->Find("Hanger")->GetComponent<engine::ParticleCollider>();
        std::vector<particles::SolverContact> contacts;
        for (int a : ropeParticles)
            contacts.push_back(
                {distance, line->solverIndices()[static_cast<size_t>(a)], solver->ColliderIndexOf(*hanger)});
        handler->Solver_OnCollision(solver, &contacts);
    }
    int shownPose() const {
        for (size_t i = 0; i < poses.size(); ++i)
            if (poses[i]->isShown()) return static_cast<int>(i);
        return -1;
    }
    // Active or not (Scene::Find sees active objects only).
    engine::GameObject* Any(const std::string& name) const {
        for (const auto& o : scene->objects())
            if (o->name() == name) return o.get();
        return nullptr;
    }
    size_t StitchersOnLine() const { return line->gameObject().GetComponents<engine::ParticleStitcher>().size(); }

    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    engine::RopeActor* line = nullptr;
    ClothesHangPositioner* positioner = nullptr;
    ClotheslineParticlesStatus* status = nullptr;
    SolverCollisionHandler* handler = nullptr;
    engine::ParticleSolver* solver = nullptr;
    std::vector<MockClothing*> poses;
};

TEST_F(ClothesTest, ParticleNumbersBetweenBehavioursAreActorIndices) {
    ASSERT_EQ(line->activeParticleCount(), 20);
    // If both numberings agreed, a mix-up of actor and solver indices would go unnoticed and the
    // checks below would prove nothing.
    ASSERT_NE(line->solverIndices()[5], 5) << "the fixture's decoy rope must shift the line's solver indices";
    Touch({5});
    EXPECT_EQ(positioner->centerParticleIndex, 5);
    EXPECT_EQ(handler->indexParticleTouchingRope, 5);
    // One peg per line particle, standing on the particle that the rope's table maps it to.
    std::vector<MockPeg*> pegs = scene->FindObjectsOfType<MockPeg>();
    ASSERT_EQ(pegs.size(), 20u);
    for (MockPeg* peg : pegs) {
        // The peg keeps both numbers; they have to name the same particle under the rope's own
        // table.
        EXPECT_EQ(peg->solverIndexAttachedTo, line->solverIndices()[static_cast<size_t>(peg->actorIndexAttachedTo)]);
        // (the line has sagged by a millimetre since the pegs were laid; a neighbour is 0.1 away)
        EXPECT_LT(glm::distance(peg->transform().position(), solver->GetPosition(peg->solverIndexAttachedTo)), 0.01f);
    }
}

TEST_F(ClothesTest, ContactsAtOneHundredthOrFartherChangeNothingAndTheLastContactDecides) {
    Touch({5}, 0.01f);
    // 10000 is the centre's value before a touch is accepted. A contact at exactly 0.01 leaves it
    // there, so the limit itself counts as no touch.
    EXPECT_EQ(positioner->centerParticleIndex, 10000);
    Touch({9, 10});
    EXPECT_EQ(positioner->centerParticleIndex, 10) << "the last contact of the step decides";
    // A step without the rope hides the choice and forgets the positioner.
    Touch({});
    // The empty report clears the choice made at particle 10, so a release after leaving the rope
    // has nothing to hang from.
    EXPECT_TRUE(positioner->activeAttachParticleIndexes.empty());
    EXPECT_FALSE(handler->clothesHangPositioner.Alive());
}

TEST_F(ClothesTest, ChoicesRefuseTakenParticlesAndRangesWithATakenParticleInBetween) {
    struct Case {
        int pose;
        int centre;
        std::vector<int> taken;
        const char* expected;  // "none", "-" (no callback) or the chosen particles
        std::vector<int> chosen;
    };
    const Case cases[] = {
        {0, 10, {}, "found", {8, 12}},
        {0, 10, {9}, "none", {}},
        {0, 10, {8}, "none", {}},
        {0, 10, {12}, "none", {}},
        {0, 10, {7, 13}, "found", {8, 12}},
        {1, 10, {8, 12}, "found", {10}},
        {1, 10, {10}, "none", {}},
        {0, 2, {}, "-", {}},
        {0, 1, {}, "-", {}},
        {0, 3, {}, "found", {1, 5}},
        {0, 16, {}, "found", {14, 18}},
        {0, 17, {}, "-", {}},
        {1, 18, {}, "-", {}},
        {2, 10, {10}, "none", {}},
    };
    for (const Case& c : cases) {
        status->clotheslineParticlesNotAvailableForHanging = c.taken;
        std::string got = "-";
        std::vector<int> chosen;
        poses[static_cast<size_t>(c.pose)]->CheckParticlesOnEitherSide(
            c.centre, [&](const std::vector<int32_t>& p) { got = "found", chosen = p; }, [&] { got = "none"; });
        EXPECT_EQ(got, c.expected) << "pose " << c.pose << " centre " << c.centre;
        EXPECT_EQ(chosen, c.chosen) << "pose " << c.pose << " centre " << c.centre;
    }
    // A pose whose outline (its quad, 1.2 m wide here) would reach into a post is refused.
    status->clotheslineParticlesNotAvailableForHanging.clear();
    poses[0]->transform().SetLocalScale({1.2f, 0.3f, 1});
    for (const auto& [centre, fits] :
         {std::pair{10, true}, std::pair{5, false}, std::pair{14, false}, std::pair{7, true}}) {
        std::string got = "-";
        poses[0]->CheckParticlesOnEitherSide(
            centre, [&](const std::vector<int32_t>&) { got = "found"; }, [&] { got = "none"; });
        EXPECT_EQ(got, fits ? "found" : "none") << "wide pose, centre " << centre;
    }
    EXPECT_TRUE(status->DoesAnyUnAvialableParticleFallsInBetween(7, 7) == false);
    status->AddParticleUnavilable(7);
    status->AddParticleUnavilable(7);
    EXPECT_TRUE(status->DoesAnyUnAvialableParticleFallsInBetween(7, 7));
    EXPECT_FALSE(status->DoesAnyUnAvialableParticleFallsInBetween(8, 6));
}

TEST_F(ClothesTest, HoldingStillTurnsThroughThePosesAtTurnInterval) {
    ASSERT_FLOAT_EQ(positioner->turnInterval, VESK_COMMON::GameManager::Instance.Get()->turnInterval);
    positioner->turnInterval = 1;
    positioner->Grab();  // a finger holds it
    Touch({10});         // the first touch does not start the timer (previous centre 10000)
    EXPECT_EQ(positioner->currentTurnTime, 0.0f);
    Touch({11});  // a one-particle move: the timer runs from here
    std::vector<int> turnedAt;
    int step = 1;
    for (; step < 200 && turnedAt.size() < 3; ++step) {
        const int before = shownPose();
        Touch({11});
        if (shownPose() != before) turnedAt.push_back(step);
    }
    ASSERT_EQ(turnedAt.size(), 3u);
    // One second of physics steps (0.02 s, summed in floats) apart; poses 0 -> 1 -> 2 -> 0.
    EXPECT_GE(turnedAt[0], 49);
    EXPECT_LE(turnedAt[0], 51);
    EXPECT_EQ(turnedAt[1] - turnedAt[0], turnedAt[2] - turnedAt[1]);
    EXPECT_GE(turnedAt[1] - turnedAt[0], 50);
    EXPECT_LE(turnedAt[1] - turnedAt[0], 51);
    EXPECT_EQ(shownPose(), 0);
    // A move by two particles freezes the timer without resetting it.
    const float t = positioner->currentTurnTime;
    Touch({13});
    EXPECT_EQ(positioner->currentTurnTime, t);
}

TEST_F(ClothesTest, OnlyAGarmentHeldStillByAFingerTurns) {
    // A garment let go where it cannot hang stays on the line, in contact every step: it must
    // not keep turning with no finger down, nor turn while the finger still carries it.
    struct Case {
        const char* what;
        bool held;
        float movePerStep;
        bool tremble;  // back and forth, or on and on
        bool turns;
    };
    const Case cases[] = {
        {"held still", true, 0.0f, false, true},
        {"let go", false, 0.0f, false, false},
        {"held, carried slowly along the line (half a metre a second)", true, 0.01f, false, false},
        {"held, trembling by five centimetres", true, 0.05f, true, true},
    };
    for (const Case& c : cases) {
        // A fresh positioner showing its first pose, away from the line.
        for (size_t i = 0; i < poses.size(); ++i) poses[i]->SetShown(i == 0);
        positioner->activeMockClothing = engine::Ref<MockClothing>(poses[0]);
        positioner->currentTurnIndex = 0;
        positioner->centerParticleIndex = positioner->prevCenterParticleIndex = 10000;
        positioner->hasCollidedWithRopeParticle = false;
        positioner->isHeld = false;
        positioner->turnInterval = 1;
        positioner->transform().SetParent(nullptr);
        if (c.held) positioner->Grab();
        engine::Vec3 at{0, 4.9f, 0};
        bool turned = false;
        for (int step = 0; step < 150; ++step) {  // three seconds of physics steps
            at.x += c.movePerStep * (c.tremble && step % 2 == 1 ? -1.0f : 1.0f);
            positioner->transform().SetPosition(at);
            Touch({10});
            turned = turned || shownPose() != 0;
        }
        EXPECT_EQ(turned, c.turns) << c.what;
    }
}

TEST_F(ClothesTest, TheHangerPointsAtTheRopeParticleNearestItsCentre) {
    // A wide hanger takes a near miss onto the line: the particle deepest inside it is the one
    // it hangs from, whatever the order of the contacts; one centre per step.
    auto* hanger = scene->Find("Hanger")->GetComponent<engine::ParticleCollider>();
    const int collider = solver->ColliderIndexOf(*hanger);
    auto contact = [&](int a, float d) {
        return particles::SolverContact{d, line->solverIndices()[static_cast<size_t>(a)], collider};
    };
    std::vector<particles::SolverContact> contacts{contact(9, -0.3f), contact(10, -0.8f), contact(11, -0.2f)};
    handler->Solver_OnCollision(solver, &contacts);
    EXPECT_EQ(positioner->centerParticleIndex, 10);
    EXPECT_EQ(handler->indexParticleTouchingRope, 10);
    contacts = {contact(12, -0.7f), contact(7, -0.1f)};
    handler->Solver_OnCollision(solver, &contacts);
    EXPECT_EQ(positioner->centerParticleIndex, 12);
    EXPECT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{10, 14}));
}

TEST_F(ClothesTest, AGarmentLetGoOffTheLineWaitsAndPulsesUntilPressedAgain) {
    Start();
    positioner->transform().SetParent(nullptr);
    positioner->transform().SetLocalScale({1, 1, 1});
    positioner->Grab();
    positioner->Release();  // no choice: not hung
    EXPECT_TRUE(Any("Positioner")->activeSelf());
    EXPECT_TRUE(positioner->waitsForDrag);
    float widest = 0;
    for (int i = 0; i < 40; ++i) {
        e.Run(1);
        widest = std::max(widest, positioner->transform().localScale().x);
    }
    EXPECT_GT(widest, 1.03f) << "it swells so the player sees it can be dragged";
    positioner->Grab();
    EXPECT_FALSE(positioner->waitsForDrag);
    EXPECT_FLOAT_EQ(positioner->transform().localScale().x, 1.0f);
}

TEST_F(ClothesTest, AGarmentThatFitsNowhereLosesAndTheCardSaysWhich) {
    Start();
    e.Run(2);
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance.Get()->gameState, VESK_COMMON::GAME_STATE::GAME_ACTIVE);
    // The middle taken: a stretch of five free particles is left on either side, enough for
    // the two-point poses (five particles) and the one-point pose.
    for (int i = 6; i <= 13; ++i) status->AddParticleUnavilable(i);
    e.Run(2);
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance.Get()->gameState, VESK_COMMON::GAME_STATE::GAME_ACTIVE);
    for (int i = 1; i <= 18; ++i) status->AddParticleUnavilable(i);
    e.Run(2);
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance.Get()->gameState, VESK_COMMON::GAME_STATE::GAME_OVER);
    EXPECT_EQ(EventManager::LossReason(), "No room left for the positioner.");
}

TEST(GarmentWord, ReadsAPositionersNameAsThePlayerSaysIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Towel", "towel"}, {"BigTowel", "big towel"}, {"Towel2", "towel"}, {"Sheet", "sheet"}, {"", "garment"}};
    for (const auto& [name, word] : cases) EXPECT_EQ(clothes::GarmentWord(name), word) << name;
}

TEST_F(ClothesTest, TheClothTakesItsOwnCategorySoAHangerMeetsOnlyTheLine) {
    engine::GameObject* clothObject = Any("Cloth");
    clothObject->SetActive(true);
    auto* cloth = clothObject->GetComponent<engine::ClothActor>();
    ASSERT_TRUE(cloth->isLoaded());
    const auto& filters = solver->solver().particles.filters;
    for (int s : cloth->solverIndices()) EXPECT_EQ(filters[static_cast<size_t>(s)], 0xFFFF0002u);
    for (int s : line->solverIndices()) EXPECT_EQ(filters[static_cast<size_t>(s)], 0xFFFF0001u);
}

TEST_F(ClothesTest, AHungGarmentIsLaidOnTheLineAndFoldedAtRest) {
    engine::GameObject* clothObject = Any("Cloth");
    clothObject->SetActive(true);
    auto* cloth = clothObject->GetComponent<engine::ClothActor>();
    const int n = static_cast<int>(cloth->solverIndices().size());
    std::vector<engine::Vec3> before;
    for (int a = 0; a < n; ++a) before.push_back(cloth->GetParticlePosition(a));
    const auto* a2 = cloth->GetGroup("A2");
    const auto* a1 = cloth->GetGroup("A1");
    const engine::Vec3 p0 = cloth->GetParticlePosition(a2->particleIndices[0]);
    const engine::Vec3 p1 = cloth->GetParticlePosition(a1->particleIndices[0]);
    // A sloping line, a little wider than the garment's points.
    const engine::Vec3 r0 = p0 + engine::Vec3{-0.02f, 0.10f, 0};
    const engine::Vec3 r1 = p1 + engine::Vec3{0.03f, -0.12f, 0};
    pose_choice::LayOnTheLine(*cloth, p0, p1, r0, r1);
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(a2->particleIndices[0]), r0), 1e-4f);
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(a1->particleIndices[0]), r1), 1e-4f);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b)  // a vertical of the cloth stays vertical: the hem hangs under its points
            if (std::abs(before[a].x - before[b].x) < 1e-5f) {
                EXPECT_NEAR(cloth->GetParticlePosition(a).x, cloth->GetParticlePosition(b).x, 1e-4f);
            }
        EXPECT_EQ(solver->GetVelocity(cloth->solverIndices()[a]), engine::Vec3(0, 0, 0));
    }
    // Folded over a line through its middle: nothing stays above the line, each particle as far
    // below it as it was above, behind the line.
    const float top = cloth->GetParticlePosition(a2->particleIndices[0]).y;
    const engine::Vec3 m0{-1, top - 0.15f, 0}, m1{1, top - 0.15f, 0};
    std::vector<engine::Vec3> laid;
    for (int a = 0; a < n; ++a) laid.push_back(cloth->GetParticlePosition(a));
    pose_choice::FoldOverTheLine(*cloth, m0, m1);
    for (int a = 0; a < n; ++a) {
        const engine::Vec3 q = cloth->GetParticlePosition(a);
        EXPECT_LE(q.y, m0.y + pose_choice::kFoldTolerance + 1e-4f) << a;
        EXPECT_NEAR(std::abs(q.y - m0.y), std::abs(laid[a].y - m0.y), 1e-4f) << a;
        if (laid[a].y > m0.y + pose_choice::kFoldTolerance) {
            EXPECT_GT(q.z, laid[a].z) << "folded behind the line";
        }
    }
}

TEST_F(ClothesTest, AReleaseOverTheLineStitchesTheCornersAndRemovesThePanel) {
    Start();
    auto* panels = scene->Find("Content")->GetComponent<ScrollPanels>();
    ASSERT_EQ(panels->scrollPanels.size(), 2u);
    Touch({10});
    ASSERT_EQ(positioner->activeAttachParticleIndexes, (std::vector<int32_t>{8, 12}));
    // Dragged under the line: the clothing shows where the positioner is.
    positioner->transform().SetParent(nullptr);
    positioner->transform().SetPosition({-0.05f, 4.85f, 0});
    positioner->Hang();
    // The garment is put onto its particles before the stitches hold it there: the middle of its
    // two hung corners lies on the middle of the two chosen rope particles.
    auto* cloth = Any("Cloth")->GetComponent<engine::ClothActor>();
    const auto* a2 = cloth->GetGroup("A2");
    const auto* a1 = cloth->GetGroup("A1");
    const engine::Vec3 corners = 0.5f * (cloth->GetParticlePosition(a2->particleIndices[0]) +
                                         cloth->GetParticlePosition(a1->particleIndices[0]));
    EXPECT_LT(glm::distance(corners, 0.5f * (line->GetParticlePosition(8) + line->GetParticlePosition(12))), 1e-3f);
    ASSERT_EQ(StitchersOnLine(), 2u);
    auto stitchersOn = line->gameObject().GetComponents<engine::ParticleStitcher>();
    EXPECT_TRUE(cloth->isLoaded());
    EXPECT_TRUE(stitchersOn[0]->isPushed());
    EXPECT_EQ(stitchersOn[0]->actor2.Get(), cloth);
    EXPECT_FALSE(Any("Positioner")->activeSelf());
    EXPECT_EQ(panels->scrollPanels.size(), 1u);
    for (int i = 8; i <= 12; ++i) EXPECT_TRUE(status->IsTaken(i)) << i;
    EXPECT_FALSE(status->IsTaken(7));
    EXPECT_FALSE(status->IsTaken(13));
    EXPECT_EQ(LevelEndCheck::Instance.Get()->allClothesHung.size(), 1u) << "two stitches, one clothing";
    // The stitched corners are pulled to their rope particles.
    e.RunFor(1.0);
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(a2->particleIndices[0]), line->GetParticlePosition(8)), 0.05f);
    EXPECT_LT(glm::distance(cloth->GetParticlePosition(a1->particleIndices[0]), line->GetParticlePosition(12)), 0.05f);
}

// Releases twice without a valid choice, first with no touch at all and then at particle 1, where
// pose 0 would need particle -1. Both must leave the panel, the line and the inactive cloth as
// they were.
TEST_F(ClothesTest, AReleaseOffTheLineKeepsThePanel) {
    Start();
    auto* panels = scene->Find("Content")->GetComponent<ScrollPanels>();
    positioner->Hang();
    Touch({1});  // too near the end: no choice at all
    positioner->Hang();
    e.Run(2);
    EXPECT_EQ(panels->scrollPanels.size(), 2u);
    EXPECT_TRUE(Any("Positioner")->activeSelf());
    EXPECT_EQ(StitchersOnLine(), 0u);
    EXPECT_FALSE(Any("Cloth")->activeSelf());
}

// Sets up a garment with one peg at 10 and adds a second at 14, so the particles the cloth covers
// between them have to be claimed as well.
TEST_F(ClothesTest, UsedListFillsTheGapBetweenTheFirstTwoPegs) {
    auto* clothing = &Any("Cloth")->AddComponent<Clothing>();
    clothing->ropeParticleIndexesUsed = {10};
    status->AddParticleUnavilable(10);
    clothing->AddParticleIndexToUsedList(14);
    // The new peg is appended before the gap is filled, hence 14 ahead of 11, 12 and 13.
    EXPECT_EQ(clothing->ropeParticleIndexesUsed, (std::vector<int32_t>{10, 14, 11, 12, 13}));
    // The claim reaches one particle past each peg, to 9 and 15.
    for (int i = 9; i <= 15; ++i) EXPECT_TRUE(status->IsTaken(i)) << i;
    EXPECT_FALSE(status->IsTaken(8));
    // 12 is two particles from the first peg and too near, 13 is three away and is not. Being in
    // the used list, or next to the peg at 14, does not by itself make a particle too near.
    EXPECT_TRUE(clothing->IsParticleTooNear(12));
    EXPECT_FALSE(clothing->IsParticleTooNear(13));
}

// The level-end timers, with the ground flag written by hand (the collision handler is off).
class LevelEndTest : public ClothesTest {
protected:
    // The start tap comes last, so the level is active and the singletons are in place before a
    // test touches the flag.
    void SetUp() override {
        ClothesTest::SetUp();
        handler->SetEnabled(false);
        check = LevelEndCheck::Instance.Get();
        Start();
    }
    VESK_COMMON::GAME_STATE state() const { return VESK_COMMON::GameStateManager::Instance.Get()->gameState; }
    LevelEndCheck* check = nullptr;
};

TEST_F(LevelEndTest, ClearsThreeSecondsAfterEveryClothingHangsWithNothingOnTheGround) {
    // The level asks for two clothes and the check tells them apart by object, so a panel serves
    // as the second one.
    engine::GameObject* a = Any("Cloth");
    engine::GameObject* b = scene->Find("Panel");
    ClothingStitcher::OnStitched.Raise(a);
    ClothingStitcher::OnStitched.Raise(a);
    EXPECT_FALSE(check->doFinalCheck) << "one clothing stitched twice is one clothing";
    check->isTouchingGround = true;
    ClothingStitcher::OnStitched.Raise(b);
    EXPECT_FALSE(check->doFinalCheck) << "the last stitch while something lies on the ground does not arm";
    check->isTouchingGround = false;
    // Another stitch on the same object makes the check look again, this time with the ground
    // clear, and that arms it.
    ClothingStitcher::OnStitched.Raise(b);
    EXPECT_TRUE(check->doFinalCheck);
    // Something touches the ground 2 s in: the 3 s start again once it has lifted.
    e.RunFor(2.0);
    check->isTouchingGround = true;
    e.RunFor(0.5);
    check->isTouchingGround = false;
    e.RunFor(2.9);
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::GAME_ACTIVE) << "5.4 s after arming, 2.9 s after the ground";
    e.RunFor(0.2);
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::LEVEL_CLEAR);
}

TEST_F(LevelEndTest, ALastStitchMadeOverTheGroundArmsTheClearOnceTheGroundIsClear) {
    ClothingStitcher::OnStitched.Raise(Any("Cloth"));
    check->isTouchingGround = true;
    ClothingStitcher::OnStitched.Raise(scene->Find("Panel"));
    e.RunFor(1.0);
    EXPECT_FALSE(check->doFinalCheck) << "something still lies on the ground";
    check->isTouchingGround = false;
    e.RunFor(0.1);
    EXPECT_TRUE(check->doFinalCheck) << "no stitch is left to arm it";
    e.RunFor(3.0);
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::LEVEL_CLEAR);
}

// Time on the ground adds up over separate touches; lifting off pauses the count but does not
// reset it.
TEST_F(LevelEndTest, LostOnceParticlesLayOnTheGroundForMoreThanThreeSecondsInAll) {
    auto* updater = scene->Find("Solver")->GetComponent<engine::SolverUpdater>();
    // Collected up front because the loss disables these attachments, and the same ones are
    // compared before and after.
    const auto attachments = line->gameObject().GetComponents<engine::ParticleAttachment>();
    // Two touches of 1 s with half a second of rest after each give 2 s, below both the 2.4 s and
    // the 3 s limits.
    for (double period : {1.0, 1.0}) {
        check->isTouchingGround = true;
        e.RunFor(period);
        check->isTouchingGround = false;
        e.RunFor(0.5);
    }
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::GAME_ACTIVE);
    EXPECT_EQ(updater->substeps, 8);
    // 2 + 0.6 = 2.6 s: past the weakening at 2.4 s, but not yet lost.
    check->isTouchingGround = true;
    e.RunFor(0.6);
    EXPECT_EQ(updater->substeps, 3) << "weakened past 2.4 s";
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::GAME_ACTIVE);
    for (auto* a : attachments) EXPECT_TRUE(a->enabled());
    // 2.6 + 0.5 = 3.1 s passes the limit of 3 s. Gravity has then gone from -5 to about -8.1.
    e.RunFor(0.5);
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::GAME_OVER);
    for (auto* a : attachments) EXPECT_FALSE(a->enabled()) << "the line is let go";
    // The gravity grew by one unit per second on the ground.
    EXPECT_NEAR(solver->solver().parameters.gravity.y, -(5 + check->currentTimeTouchingGround), 0.05f);
}

TEST_F(LevelEndTest, TheGroundLossCardNamesWhatLayThere) {
    // What lay on the ground last names the card: a garment before the line.
    engine::GameObject* clothObject = Any("Cloth");
    clothObject->SetActive(true);
    auto* cloth = clothObject->GetComponent<engine::ClothActor>();
    auto* ground = scene->Find("Ground")->GetComponent<engine::ParticleCollider>();
    const int g = solver->ColliderIndexOf(*ground);
    std::vector<particles::SolverContact> contacts{{-0.01f, line->solverIndices()[3], g}};
    handler->isReady = true;
    handler->Solver_OnCollision(solver, &contacts);
    EXPECT_EQ(check->GroundLossReason(), "The line touched the grass.");
    contacts = {{-0.01f, cloth->solverIndices()[0], g}, {-0.01f, line->solverIndices()[3], g}};
    handler->Solver_OnCollision(solver, &contacts);
    EXPECT_EQ(check->GroundLossReason(), "The positioner touched the grass.");
    check->isTouchingGround = true;
    e.RunFor(3.2);
    EXPECT_EQ(state(), VESK_COMMON::GAME_STATE::GAME_OVER);
    EXPECT_EQ(EventManager::LossReason(), "The positioner touched the grass.");
}

// The peg and the clothing stitcher each have an event called OnStitched. Raising one at a time
// shows that their listeners are not mixed up. Panel2 is used because its clothing is the cloth
// that is passed.
TEST_F(LevelEndTest, EveryStitchIsCountedOnlyByItsOwnListener) {
    engine::GameObject* cloth = Any("Cloth");
    auto* panel = scene->Find("Panel2")->GetComponent<ScrollUIPanel>();
    ClothesPeg::OnStitched.Raise(cloth);
    EXPECT_TRUE(check->allClothesHung.empty()) << "the level-end check hears only the clothing stitcher";
    EXPECT_TRUE(panel->hasBeenStitchedOnceAtleast);
    // Cleared by hand, since the peg event has set it and a wrong reaction to the second event
    // would otherwise not show.
    panel->hasBeenStitchedOnceAtleast = false;
    ClothingStitcher::OnStitched.Raise(cloth);
    EXPECT_EQ(check->allClothesHung.size(), 1u);
    EXPECT_FALSE(panel->hasBeenStitchedOnceAtleast) << "the panels hear only the pegs";
}

}  // namespace

namespace {

// A post and a line in the clothes levels' filters: the post's collider meets only the cloth's
// category, so the line's end stays inside it while a cloth swinging into it is held off.
const char* kPostScene = R"({"objects": [
    {"id": "solver", "name": "Solver", "components": [
        {"type": "ParticleSolver", "gravity": [0, -5, 0]},
        {"type": "SolverUpdater", "substeps": 8, "solvers": [{"ref": "solver", "component": "ParticleSolver"}]}]},
    {"id": "pole", "name": "PoleA", "transform": {"position": [0, 1, 0.05], "scale": [0.14, 1, 0.14]}, "components": [
        {"type": "BoxCollider", "size": [1, 2, 8]}, {"type": "ParticleCollider", "filter": 131080}]},
    {"id": "line", "name": "Line", "parent": "solver", "components": [
        {"type": "RopeActor", "path": [[0, 1.9, 0], [1, 1.9, 0]], "resolution": 10}]},
    {"id": "cloth", "name": "Cloth", "parent": "solver", "transform": {"position": [-0.4, 1.5, 0], "rotation": [-90, 0, 0]},
     "components": [{"type": "ClothActor", "columns": 5, "rows": 5, "spacing": 0.1}, {"type": "ClothingActorSetup"}]}
]})";

TEST(ClothesPost, APostHoldsTheClothOffAndLetsTheLineThrough) {
    testing_support::TestEngine e;
    engine::Scene& scene = e.Load(nlohmann::json::parse(kPostScene));
    e.Run(1);
    auto* cloth = scene.Find("Cloth")->GetComponent<engine::ClothActor>();
    auto* line = scene.Find("Line")->GetComponent<engine::RopeActor>();
    ASSERT_TRUE(cloth->isLoaded());
    // The cloth is thrown sideways at the post; the line starts inside it.
    auto* solver = scene.Find("Solver")->GetComponent<engine::ParticleSolver>();
    for (int s : cloth->solverIndices()) solver->solver().particles.velocities[static_cast<size_t>(s)] = {4, 0, 0};
    const engine::Vec3 lineStart = line->GetParticlePosition(0);
    float rightmost = -10;
    for (int step = 0; step < 30; ++step) {
        e.Run(1);
        for (int a = 0; a < static_cast<int>(cloth->solverIndices().size()); ++a)
            rightmost = std::max(rightmost, cloth->GetParticlePosition(a).x);
    }
    EXPECT_LT(rightmost, 0.0f) << "no cloth particle got through the post";
    EXPECT_LT(line->GetParticlePosition(0).y, lineStart.y) << "the line falls freely out of the post";
    EXPECT_NEAR(line->GetParticlePosition(0).x, lineStart.x, 0.1f);
}

}  // namespace
