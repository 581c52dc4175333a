#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/puller/goals.h"
#include "game/rope/physics_behaviours.h"
#include "game/rope/rope_cutter.h"
#include "game/rope/rope_generator_new.h"
#include "game/rope/tap_ropes.h"
#include "game/rope/touch_hand.h"
#include "particles/components/skinned_renderer.h"
#include "support/test_engine.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using VESK_COMMON::EventManager;

// A wall-rope stage in miniature: the camera looks along +z at a wall block above the body,
// a second wall to the right, a floor below, an obstacle trigger far to the left, and the
// tutorial hand on a world-space canvas.
const char* kScene = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "cam", "name": "MainCamera", "tag": "MainCamera", "transform": {"position": [0, 2, -14]},
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"id": "solver", "template": "wall_level"},
    {"id": "body", "template": "soft_body", "parent": "solver", "transform": {"position": [0, 0, 0]}},
    {"id": "wall", "template": "wall_peg", "name": "Wall1", "transform": {"position": [0, 6, 0]}},
    {"id": "wall2", "template": "wall_peg", "name": "Wall2", "transform": {"position": [4, 6, 0]}},
    {"id": "floor", "template": "wall_ledge", "name": "Floor", "transform": {"position": [0, -1.5, 0], "scale": [12, 1, 2]}},
    {"id": "spikes", "template": "wall_spikes", "name": "Spikes", "transform": {"position": [-30, 0, 0]}},
    {"id": "canvas", "name": "HandCanvas", "transform": {"position": [2, 2, -1]},
     "components": [{"type": "Canvas", "renderMode": "WorldSpace"}, {"type": "RectTransform", "sizeDelta": [3, 3]}]},
    {"id": "hand", "name": "Hand", "parent": "canvas", "transform": {"scale": [0.01, 0.01, 0.01]},
     "components": [{"type": "RectTransform", "sizeDelta": [150, 150]}, {"type": "Image", "sprite": "tutorial_hand"},
                    {"type": "TouchHand"}]}
]})";

class WallRopeTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        manager = scene->Find("Body")->GetComponent<RopeManager>();
        camera = scene->Find("MainCamera")->GetComponent<engine::Camera>();
        e.Run(2);
    }
    Vec2 Screen(Vec3 world) const {
        const Vec3 p = camera->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    Vec2 WallPoint() const { return Screen({0, 6, -0.5f}); }
    Vec2 FloorPoint() const { return Screen({3, -1, -1}); }
    void Start() {
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(1);
    }
    // Press at `from`, release at `to` a few frames later, as a finger would.
    void Drag(Vec2 from, Vec2 to) {
        e->input().FeedPointer(engine::PointerAction::Down, from);
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Move, (from + to) * 0.5f);
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Up, to);
        e.Run(1);
    }
    void Tap(Vec2 at) { Drag(at, at); }
    int Built() {
        int n = 0;
        for (const auto& ev : e->trace().EventsOf("wallRope")) n += ev["action"] == "built";
        return n;
    }
    engine::RopeActor* Listed(size_t i) const { return i < manager->ropes.size() ? manager->ropes[i].Get() : nullptr; }

    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    RopeManager* manager = nullptr;
    engine::Camera* camera = nullptr;
};

TEST_F(WallRopeTest, OnlyAPressAndAReleaseBothOnAWallMakeARope) {
    Start();
    Drag(WallPoint(), FloorPoint());
    EXPECT_EQ(Built(), 0);
    Drag(FloorPoint(), WallPoint());
    EXPECT_EQ(Built(), 0);
    EXPECT_TRUE(manager->ropes.empty());
    EXPECT_FALSE(Controls::Instance->tappedOnwall);
    // Press on one wall, release on the other: a rope from the release point.
    Drag(WallPoint(), Screen({4, 6, -0.5f}));
    ASSERT_EQ(manager->ropes.size(), 1u);
    EXPECT_EQ(e->trace().EventsOf("wallRope").back()["wall"], "Wall2");
}

// A peg is narrower than a fingertip: a tap that misses it by less than about 60 px of a 1080-wide
// screen still takes it, the nearer of two pegs wins, and a tap further off takes none.
TEST_F(WallRopeTest, ATapBesideAPegTakesTheNearestPegWithinAFingertip) {
    const float unit = 1080.f / e->screenSize().x;                  // screen pixels per pixel of a 1080-wide screen
    const float edge = Screen({0.5f, 6, -0.5f}).x - WallPoint().x;  // the peg's half width on screen
    struct Case {
        float dx, dy;      // from Wall1's middle, in pixels of a 1080-wide screen beyond its edge
        const char* wall;  // the wall that takes the tap, or nullptr
    };
    const Case cases[] = {{0, 0, "Wall1"},  {-40, 0, "Wall1"},  {0, -50, "Wall1"},
                          {40, 0, "Wall1"}, {-110, 0, nullptr}, {0, 120, nullptr}};
    Start();
    for (const Case& c : cases) {
        const int before = Built();
        const Vec2 off{c.dx == 0 ? 0 : c.dx / unit + (c.dx > 0 ? edge : -edge),
                       c.dy == 0 ? 0 : c.dy / unit + (c.dy > 0 ? edge : -edge)};
        Tap(WallPoint() + off);
        if (!c.wall) {
            EXPECT_EQ(Built(), before) << c.dx << "," << c.dy;
            continue;
        }
        ASSERT_EQ(Built(), before + 1) << c.dx << "," << c.dy;
        std::string taken;
        for (const auto& ev : e->trace().EventsOf("wallRope"))
            if (ev["action"] == "built") taken = ev["wall"];
        EXPECT_EQ(taken, c.wall) << c.dx << "," << c.dy;
    }
}

TEST_F(WallRopeTest, TapsDoNothingBeforeThePlayStarts) {
    Tap(WallPoint());
    EXPECT_EQ(Built(), 0);
}

TEST_F(WallRopeTest, ARopeIsPinnedToTheWallStitchedToTheBodyAndGetsItsBehaviours) {
    Start();
    Tap(WallPoint());
    engine::RopeActor* rope = Listed(0);
    ASSERT_NE(rope, nullptr);
    EXPECT_NE(rope->GetComponent<Rope>(), nullptr);
    EXPECT_NE(rope->GetComponent<engine::RopeCursor>(), nullptr);
    EXPECT_EQ(rope->pinBatchCount(), 1);
    e.Run(1);
    EXPECT_NE(rope->GetComponent<RopeCutter>(), nullptr);  // added at the end of the rope's first frame
    // The rope's last particle moves with the body particle nearest the tap.
    const nlohmann::json built = e->trace().EventsOf("wallRope").back();
    auto* body = scene->Find("Body")->GetComponent<engine::SoftbodyActor>();
    const int chosen = built["bodyParticle"].get<int>();
    e.RunFor(0.5);
    const Vec3 end = rope->GetParticlePosition(rope->activeParticleCount() - 1);
    EXPECT_LT(glm::distance(end, body->GetParticlePosition(chosen)), 0.05f);
}

TEST_F(WallRopeTest, ANewTapTearsTheOldRopeAndListsOnlyTheNewOne) {
    Start();
    Tap(WallPoint());
    engine::RopeActor* first = Listed(0);
    ASSERT_NE(first, nullptr);
    e.RunFor(0.3);
    Tap(Screen({4, 6, -0.5f}));
    ASSERT_EQ(manager->ropes.size(), 1u);
    EXPECT_NE(Listed(0), first);
    // The old rope stays in the scene, torn (one more particle at the tear) and without its wall pin.
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->pinBatchCount(), 0);
    EXPECT_GE(first->activeParticleCount(), 2);
    int torn = 0;
    for (const auto& ev : e->trace().EventsOf("wallRope")) torn += ev["action"] == "torn";
    EXPECT_EQ(torn, 1);
}

TEST_F(WallRopeTest, ARopeShortensAtItsSpeedAndStopsNearItsStopLength) {
    // Rest length 10 at 2 units a second stops near 1 after about 4.5 s and keeps that length.
    manager->retractSpeed = 2;
    manager->retractedLength = 1;
    auto* generator = RopeGeneratorNew::Instance.Get();
    auto* wall = scene->Find("Wall1")->GetComponent<engine::ParticleCollider>();
    auto* body = scene->Find("Body");
    auto* actor = body->GetComponent<engine::SoftbodyActor>();
    // From 10 units straight above the body's highest particle, which is the one nearest.
    int top = 0;
    for (int i = 0; i < actor->activeParticleCount(); ++i)
        if (actor->GetParticlePosition(i).y > actor->GetParticlePosition(top).y) top = i;
    engine::RopeActor* rope =
        generator->GenerateRope(actor->GetParticlePosition(top) + Vec3(0, 10, 0), {}, wall, nullptr, body);
    ASSERT_NE(rope, nullptr);
    ASSERT_NEAR(rope->restLength(), 10.0f, 1e-3f);
    e.RunFor(2.0);
    EXPECT_NEAR(rope->restLength(), 6.0f, 0.1f);
    e.RunFor(2.4);
    EXPECT_GT(rope->restLength(), 1.1f);  // still shortening at 4.4 s
    e.RunFor(0.2);
    const float stopped = rope->restLength();
    EXPECT_LE(stopped, 1.0f);                         // stopped by 4.6 s
    EXPECT_GT(stopped, 1.0f - 2.0f / 60.0f - 1e-3f);  // the last frame's step may go just below
    e.RunFor(1.0);
    EXPECT_FLOAT_EQ(rope->restLength(), stopped);
}

TEST_F(WallRopeTest, TheRopeReallyPullsTheBodyUp) {
    Start();
    const float y0 = scene->Find("Body")->transform().position().y;
    Tap(WallPoint());
    e.RunFor(3.0);
    EXPECT_GT(scene->Find("Body")->transform().position().y, y0 + 2.0f);
}

TEST_F(WallRopeTest, ASwipeBesideTheRopeTearsNothing) {
    Start();
    Tap(WallPoint());
    e.RunFor(0.2);
    engine::RopeActor* rope = Listed(0);
    ASSERT_NE(rope, nullptr);
    const size_t elements = rope->elements().size();
    Drag(Screen({2, 3, 0}), Screen({3.5f, 3, 0}));  // to the right of the rope
    EXPECT_EQ(manager->ropes.size(), 1u);
    EXPECT_FALSE(rope->GetComponent<Rope>()->hasBeenCut);
    EXPECT_LE(rope->elements().size(), elements);  // only shortened, never torn
    e.RunFor(5.5);
    EXPECT_NE(scene->Find("rope"), nullptr);
}

TEST_F(WallRopeTest, ASwipeAcrossTheRopeTearsItPlaysTheCutSoundAndRemovesItFiveSecondsLater) {
    Start();
    Tap(WallPoint());
    e.RunFor(0.2);
    engine::RopeActor* rope = Listed(0);
    ASSERT_NE(rope, nullptr);
    const engine::Ref<engine::GameObject> object(&rope->gameObject());
    const Vec3 mid = rope->GetParticlePosition(rope->activeParticleCount() / 2);
    Drag(Screen(mid + Vec3(-1.5f, 0, 0)), Screen(mid + Vec3(1.5f, 0, 0)));
    EXPECT_TRUE(manager->ropes.empty());
    EXPECT_TRUE(rope->GetComponent<Rope>()->hasBeenCut);
    bool cutSound = false;
    for (const auto& s : e->trace().EventsOf("sound")) cutSound |= s["clip"] == "cutRope";
    EXPECT_TRUE(cutSound);
    EXPECT_EQ(e->trace().EventsOf("wallRope").back()["action"], "cut by swipe");
    const float length = rope->restLength();
    e.RunFor(1.0);
    EXPECT_FLOAT_EQ(rope->restLength(), length);  // a cut rope no longer shortens
    e.RunFor(3.5);
    EXPECT_TRUE(object.Alive());
    e.RunFor(0.7);
    EXPECT_FALSE(object.Alive());
}

TEST_F(WallRopeTest, AnObstacleGivesTheBodyItsDeadMaterialAndTearsEveryRope) {
    Start();
    Tap(WallPoint());
    engine::RopeActor* rope = Listed(0);
    ASSERT_NE(rope, nullptr);
    // A second listed rope, from the other wall, so that "every rope" means more than one.
    engine::RopeActor* second = RopeGeneratorNew::Instance->GenerateRope(
        {4, 5.5f, 0}, {}, scene->Find("Wall2")->GetComponent<engine::ParticleCollider>(), nullptr, scene->Find("Body"));
    ASSERT_NE(second, nullptr);
    manager->ropes.emplace_back(second);
    e.Run(1);
    auto* renderer = scene->Find("Body")->GetComponent<engine::SkinnedParticleRenderer>();
    EXPECT_NE(renderer->material.r, manager->deadMat.r);
    // The body's trigger enters the obstacle.
    scene->Find("Spikes")->transform().SetPosition(scene->Find("Body")->transform().position());
    e.RunFor(0.1);
    EXPECT_EQ(VESK_COMMON::GameStateManager::Instance->gameState, VESK_COMMON::GAME_STATE::GAME_OVER);
    EXPECT_TRUE(manager->ropes.empty());
    EXPECT_EQ(rope->pinBatchCount(), 0);
    EXPECT_EQ(second->pinBatchCount(), 0);
    int torn = 0;
    for (const auto& ev : e->trace().EventsOf("wallRope")) torn += ev["action"] == "torn";
    EXPECT_EQ(torn, 2);
    EXPECT_FLOAT_EQ(renderer->material.r, manager->deadMat.r);
    EXPECT_EQ(manager->meshRenderer.Get(), renderer);
    e.Run(1);
    const engine::Color drawn = scene->Find("Body")->GetComponent<engine::DynamicMeshRenderer>()->color;
    EXPECT_FLOAT_EQ(drawn.g, manager->deadMat.g);
}

TEST_F(WallRopeTest, CuttingWithAnEmptyListDoesNothing) {
    manager->CutAllRopes(false);
    EXPECT_TRUE(manager->ropes.empty());
    EXPECT_TRUE(e->trace().EventsOf("wallRope").empty());
}

// The hand fades after the first rope on level number 0 only; elsewhere it pulses on.
TEST(TouchHand, HidesAfterTheFirstRopeOnLevelZeroOnly) {
    struct Case {
        int level;
        bool hides;
    };
    for (const Case c : {Case{0, true}, Case{3, false}}) {
        SCOPED_TRACE(c.level);
        testing_support::TestEngine t;
        engine::Scene& s = t.Load(nlohmann::json::parse(kScene));
        t.Run(2);
        VESK_COMMON::GameManager::Instance->levelNum = c.level;
        auto* image = s.Find("Hand")->GetComponent<engine::ui::Image>();
        auto* cam = s.Find("MainCamera")->GetComponent<engine::Camera>();
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        t.Run(1);
        const Vec3 p = cam->WorldToScreenPoint({0, 6, -0.5f});
        t->input().FeedPointer(engine::PointerAction::Down, {p.x, p.y});
        t.Run(1);
        t->input().FeedPointer(engine::PointerAction::Up, {p.x, p.y});
        t.Run(1);
        t.RunFor(3.2);
        if (c.hides)
            EXPECT_LT(image->color.a, 0.01f);
        else
            EXPECT_FLOAT_EQ(image->color.a, 1.0f);
        // The pulse goes on either way (0.5 s per loop towards 0.0085).
        EXPECT_LT(s.Find("Hand")->transform().localScale().x, 0.01f);
    }
}

TEST(SegmentSegmentIntersection, Cases) {
    struct Case {
        Vec2 a, b, c, d;
        bool crosses;
        float r, s;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, 0.5f, 0.5f},
        {{0, 0}, {10, 0}, {5, -5}, {5, 0}, true, 0.5f, 1.0f},     // the end point counts
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, -1, -1},        // parallel
        {{5, 0}, {5, 10}, {0, 0}, {10, 0}, false, -1, -1},        // A lies on the swipe's line
        {{0, 0}, {10, 0}, {20, -5}, {20, 5}, false, 2.0f, 0.5f},  // the lines cross beyond AB
        {{0, 0}, {0, 0}, {-1, -1}, {1, 1}, false, -1, -1},        // a zero-length element on the line
    };
    for (const Case& c : cases) {
        float r = 7, s = 7;
        EXPECT_EQ(RopeCutter::SegmentSegmentIntersection(c.a, c.b, c.c, c.d, r, s), c.crosses);
        EXPECT_NEAR(r, c.r, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
    }
}

TEST_F(WallRopeTest, OfEquallyNearBodyParticlesTheFirstInTheGroupIsChosen) {
    auto* body = scene->Find("Body")->GetComponent<engine::SoftbodyActor>();
    const auto& group = static_cast<engine::ParticleActor*>(body)->groups().front().particleIndices;
    ASSERT_GE(group.size(), 2u);
    // A point exactly on a particle picks it; the body's centre is equally far from all.
    EXPECT_EQ(RopeGeneratorNew::NearestBodyParticle(*body, body->GetParticlePosition(group[5])), group[5]);
    Vec3 centre(0);
    for (int i : group) centre += body->GetParticlePosition(i);
    centre /= static_cast<float>(group.size());
    const int chosen = RopeGeneratorNew::NearestBodyParticle(*body, centre);
    const float best = glm::distance(centre, body->GetParticlePosition(chosen));
    for (int i : group) {
        if (i == chosen) break;
        EXPECT_GT(glm::distance(centre, body->GetParticlePosition(i)), best);  // no earlier one as near
    }
}

TEST_F(WallRopeTest, ARopeBetweenObjectsHasNoCursorNoRopeAndTwoPins) {
    auto* generator = RopeGeneratorNew::Instance.Get();
    auto* a = scene->Find("Wall1")->GetComponent<engine::ParticleCollider>();
    auto* b = scene->Find("Wall2")->GetComponent<engine::ParticleCollider>();
    engine::RopeActor* rope = generator->GenerateRopeBtwObjects({0, 5.5f, 0}, {4, 5.5f, 0}, a, b);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->GetComponent<engine::RopeCursor>(), nullptr);
    EXPECT_EQ(rope->GetComponent<Rope>(), nullptr);
    EXPECT_EQ(rope->solver()->GetCollisionFilter(rope->solverIndices()[0]), 0xFFFF0400u);
}

TEST_F(WallRopeTest, CuttingTearsAtTheMiddleElementAndKeepsTheBodyHalfStitched) {
    Start();
    Tap(WallPoint());
    engine::RopeActor* rope = Listed(0);
    ASSERT_NE(rope, nullptr);
    const int element = static_cast<int>(rope->elements().size() / 2);
    RopeGeneratorNew::Instance->Cut(rope);
    EXPECT_EQ(e->trace().EventsOf("wallRope").back()["element"], element);
    EXPECT_EQ(rope->pinBatchCount(), 0);
    // The wall half falls, the body half still moves with the body.
    auto* body = scene->Find("Body")->GetComponent<engine::SoftbodyActor>();
    const int chosen = e->trace().EventsOf("wallRope").front()["bodyParticle"].get<int>();
    e.RunFor(1.0);
    const Vec3 end = rope->GetParticlePosition(rope->activeParticleCount() - 1);
    EXPECT_LT(glm::distance(end, body->GetParticlePosition(chosen)), 0.05f);
    EXPECT_LT(rope->GetParticlePosition(0).y, 5.0f);
}

TEST(ActorApplyForce, GivesOneApplicationPerActiveParticle) {
    for (int subdivisions : {0, 1}) {
        testing_support::TestEngine e;
        engine::Scene& s = e.Load(nlohmann::json::parse(R"({"objects": [
            {"id": "solver", "name": "Solver", "components": [{"type": "ParticleSolver", "gravity": [0, 0, 0]}]},
            {"id": "b", "name": "Body", "parent": "solver", "components": [
                {"type": "SoftbodyActor", "radius": 0.5, "totalMass": 2},
                {"type": "ActorApplyForce", "force": 10}]}]})"));
        auto* body = s.Find("Body")->GetComponent<engine::SoftbodyActor>();
        body->subdivisions = subdivisions;
        body->Generate();
        const int n = body->activeParticleCount();
        ASSERT_GT(n, 0);
        s.Find("Body")->GetComponent<ActorApplyForce>()->Update();
        // Each Force application adds force / total mass to every particle's acceleration.
        const auto& data = body->solver()->solver().particles;
        const int first = body->solverIndices()[0];
        EXPECT_NEAR(data.externalForces[static_cast<size_t>(first)].y * data.invMasses[static_cast<size_t>(first)],
                    n * 10.0f / 2.0f, 1e-3f * n);
    }
}

TEST(ClothMove, ACothLoadedAlreadyIsThrownDownOnCreation) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "solver", "name": "Solver", "components": [{"type": "ParticleSolver", "gravity": [0, 0, 0]}]},
        {"id": "c", "name": "Cloth", "parent": "solver", "components": [{"type": "ClothActor", "columns": 4, "rows": 4}]}]})"));
    auto* cloth = s.Find("Cloth")->GetComponent<engine::ClothActor>();
    ASSERT_TRUE(cloth->isLoaded());
    s.Find("Cloth")->AddComponent<ClothMove>();  // at its default speed of 1, on creation
    for (int i = 0; i < cloth->activeParticleCount(); ++i) EXPECT_FLOAT_EQ(cloth->GetParticleVelocity(i).y, -1.0f);
}

TEST_F(WallRopeTest, RopeMoveThrowsALoadedRopeDownOnCreationAndOnSpace) {
    auto* a = scene->Find("Wall1")->GetComponent<engine::ParticleCollider>();
    auto* b = scene->Find("Wall2")->GetComponent<engine::ParticleCollider>();
    engine::RopeActor* rope = RopeGeneratorNew::Instance->GenerateRopeBtwObjects({0, 5.5f, 0}, {4, 5.5f, 0}, a, b);
    ASSERT_NE(rope, nullptr);
    auto& move = rope->gameObject().AddComponent<RopeMove>();  // at its default speed of 1, on creation
    for (int i = 0; i < rope->activeParticleCount(); ++i) EXPECT_FLOAT_EQ(rope->GetParticleVelocity(i).y, -1.0f);
    move.speed = 3;
    e->input().FeedKey("space", true);
    e.Run(1);
    e->input().FeedKey("space", false);
    // Thrown again at the new speed in that frame's update, before the step pins and bends it.
    int downwards = 0;
    for (int i = 0; i < rope->activeParticleCount(); ++i) downwards += rope->GetParticleVelocity(i).y < -1.5f;
    EXPECT_GT(downwards, rope->activeParticleCount() / 2);
}

// Random taps on both walls and random swipes for a minute of play: the body's particles stay
// finite and its size stays bounded (no explosion).
TEST_F(WallRopeTest, RandomTapsAndSwipesKeepTheBodyBoundedAndFinite) {
    Start();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
    auto* body = scene->Find("Body")->GetComponent<engine::SoftbodyActor>();
    float worst = 0;
    for (int step = 0; step < 120; ++step) {
        if (step % 3 == 0)
            Tap(Screen({(step % 2) * 4.0f, 6, -0.5f}));
        else
            Drag({x(rng), y(rng)}, {x(rng), y(rng)});
        e.RunFor(0.45);
        Vec3 c(0);
        const int n = body->activeParticleCount();
        for (int i = 0; i < n; ++i) {
            const Vec3 p = body->GetParticlePosition(i);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            c += p;
        }
        c /= static_cast<float>(n);
        for (int i = 0; i < n; ++i) worst = std::max(worst, glm::distance(c, body->GetParticlePosition(i)));
    }
    EXPECT_LT(worst, 0.7f * 2.0f);  // never more than twice its rest radius from its centre
}

}  // namespace

namespace {

// The body hangs from an anchor from the level's start; the main camera is still off then, as in a
// level before its start tap. A peg to the right can be tapped.
const char* kHangingScene = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "cam", "name": "MainCamera", "tag": "MainCamera", "active": false, "transform": {"position": [0, 2, -14]},
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"id": "solver", "template": "wall_level"},
    {"id": "body", "template": "soft_body", "parent": "solver", "transform": {"position": [0, 1, 0]}},
    {"id": "anchor", "template": "wall_anchor", "name": "Anchor", "transform": {"position": [-1, 5, 0]},
     "components": [{"type": "HangingRope", "body": {"ref": "body"}}]},
    {"id": "wall", "template": "wall_peg", "name": "Wall1", "transform": {"position": [4, 6, 0]}}
]})";

class HangingRopeTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kHangingScene));
        manager = scene->Find("Body")->GetComponent<RopeManager>();
        camera = scene->FindObjectOfType<engine::Camera>(true);
        e.Run(2);
    }
    void StartPlay() {
        camera->gameObject().SetActive(true);
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(1);
    }
    Vec2 Screen(Vec3 world) const {
        const Vec3 p = camera->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    void Drag(Vec2 from, Vec2 to) {
        e->input().FeedPointer(engine::PointerAction::Down, from);
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Move, (from + to) * 0.5f);
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Up, to);
        e.Run(1);
    }
    engine::RopeActor* Hanging() const { return scene->Find("Anchor")->GetComponent<HangingRope>()->rope.Get(); }

    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    RopeManager* manager = nullptr;
    engine::Camera* camera = nullptr;
};

TEST_F(HangingRopeTest, TheBodyHangsBeforeThePlayStartsAndTheRopeKeepsItsLength) {
    engine::RopeActor* rope = Hanging();
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(manager->ropes.size(), 1u);
    EXPECT_EQ(manager->ropes[0].Get(), rope);
    EXPECT_EQ(e->trace().EventsOf("wallRope").back()["wall"], "Anchor");
    EXPECT_EQ(rope->pinBatchCount(), 1);
    // Built from the anchor's underside (y 4.5) to the body particle nearest it.
    EXPECT_NEAR(rope->GetParticlePosition(0).y, 4.5f, 0.05f);
    const float length = rope->restLength();
    const float y0 = scene->Find("Body")->transform().position().y;
    e.RunFor(2.0);
    StartPlay();
    e.RunFor(2.0);
    EXPECT_FLOAT_EQ(rope->restLength(), length);  // never shortened
    // Held: the body swings under the anchor, it does not fall away.
    const Vec3 at = scene->Find("Body")->transform().position();
    EXPECT_GT(at.y, y0 - 1.0f);
    EXPECT_LT(glm::distance(at, Vec3(-1, 4.5f, 0)), length + 1.2f);
}

TEST_F(HangingRopeTest, ASwipeCutsItOnceThePlayShowsTheMainCamera) {
    engine::RopeActor* rope = Hanging();
    ASSERT_NE(rope, nullptr);
    e.Run(1);
    ASSERT_NE(rope->GetComponent<RopeCutter>(), nullptr);
    EXPECT_EQ(rope->GetComponent<RopeCutter>()->cam.Get(), nullptr);  // the main camera is still off
    // The start tap: pressed while the start camera shows the level, released at the same point
    // once play is on. It is no swipe (measured from the screen's corner it would cross the rope).
    const Vec3 mid = rope->GetParticlePosition(rope->activeParticleCount() / 2);
    e->input().FeedPointer(engine::PointerAction::Down, Screen(mid) * 2.0f);
    e.Run(1);
    StartPlay();
    e->input().FeedPointer(engine::PointerAction::Up, Screen(mid) * 2.0f);  // from (0, 0) through the rope
    e.Run(1);
    EXPECT_FALSE(rope->GetComponent<Rope>()->hasBeenCut);
    ASSERT_EQ(manager->ropes.size(), 1u);
    Drag(Screen(mid + Vec3(-1.5f, 0, 0)), Screen(mid + Vec3(1.5f, 0, 0)));
    EXPECT_TRUE(rope->GetComponent<Rope>()->hasBeenCut);
    EXPECT_TRUE(manager->ropes.empty());
    EXPECT_EQ(e->trace().EventsOf("wallRope").back()["action"], "cut by swipe");
    // The cut rope goes 5 s later; the anchor builds no second one.
    e.RunFor(6.0);
    int built = 0;
    for (const auto& ev : e->trace().EventsOf("wallRope")) built += ev["action"] == "built";
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(manager->ropes.empty());
}

TEST_F(HangingRopeTest, ATapOnAWallTearsTheHangingRope) {
    engine::RopeActor* rope = Hanging();
    ASSERT_NE(rope, nullptr);
    StartPlay();
    const Vec2 wall = Screen({4, 6, -0.5f});
    Drag(wall, wall);
    ASSERT_EQ(manager->ropes.size(), 1u);
    EXPECT_NE(manager->ropes[0].Get(), rope);
    EXPECT_EQ(rope->pinBatchCount(), 0);  // the anchor half lets go
}

}  // namespace

TEST(HangingRope, AnAnchorWithoutItsBodyOrOnTheWrongObjectSaysWhichFieldAndBuildsNothing) {
    struct Case {
        const char* label;
        const char* body;  // the HangingRope's body field
        const char* expected;
    };
    const Case cases[] = {
        {"no body", "", "HangingRope.body: not set"},
        {"the floor as body", R"(, "body": {"ref": "floor"})", "HangingRope.body: not the player's body"},
    };
    for (const Case& c : cases) {
        testing_support::TestEngine e;
        engine::Log::Clear();
        const std::string scene = std::string(R"({"objects": [
            {"id": "frame", "template": "level_frame"},
            {"id": "solver", "template": "wall_level"},
            {"id": "body", "template": "soft_body", "parent": "solver"},
            {"id": "floor", "template": "wall_ledge", "name": "Floor", "transform": {"position": [0, -3, 0]}},
            {"id": "anchor", "template": "wall_anchor", "name": "Anchor", "transform": {"position": [0, 5, 0]},
             "components": [{"type": "HangingRope")") +
                                  c.body + R"(}]}]})";
        e.Load(nlohmann::json::parse(scene));
        e.Run(3);
        std::string errors;
        for (const auto& entry : engine::Log::Entries())
            if (entry.level == engine::LogLevel::Error) errors += entry.text + "\n";
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.label << ": " << errors;
        EXPECT_NE(errors.find("Anchor"), std::string::npos) << c.label << ": the object is named";
        EXPECT_EQ(e->trace().EventsOf("wallRope").size(), 0u) << c.label;
    }
}

TEST(Collectible, TheBodyFallingThroughAStarBurstsItOnceWithTheCollectEffectAndSound) {
    testing_support::TestEngine e;
    engine::Scene& scene = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "frame", "template": "level_frame"},
        {"id": "solver", "template": "wall_level"},
        {"id": "effects", "template": "wall_effects"},
        {"id": "body", "template": "soft_body", "parent": "solver", "transform": {"position": [0, 3, 0]}},
        {"id": "star", "template": "wall_star", "name": "Star", "transform": {"position": [0, 0, 0], "scale": [0.6, 0.6, 0.6]}},
        {"id": "other", "template": "wall_star", "name": "Aside", "transform": {"position": [4, 0, 0], "scale": [0.6, 0.6, 0.6]}}
    ]})"));
    // No floor: the body falls through the star and on.
    for (int frame = 0; frame < 90 && scene.Find("Star"); ++frame) e.Run(1);
    ASSERT_EQ(scene.Find("Star"), nullptr) << "the body never collected the star";
    const engine::GameObject* burst = scene.Find("vfx_collect");
    ASSERT_NE(burst, nullptr);
    EXPECT_LT(glm::distance(burst->transform().position(), Vec3(0)), 1e-4f);  // at the star
    e.RunFor(1.5);
    int collected = 0;
    for (const auto& ev : e->trace().EventsOf("wallRope")) collected += ev["action"] == "collected";
    EXPECT_EQ(collected, 1);
    int sounds = 0;
    for (const auto& s : e->trace().EventsOf("sound")) sounds += s["clip"] == "collect";
    EXPECT_EQ(sounds, 1);
    EXPECT_NE(scene.Find("Aside"), nullptr);        // the one the body never met stays
    EXPECT_EQ(scene.Find("vfx_collect"), nullptr);  // the burst removed itself when done
}
