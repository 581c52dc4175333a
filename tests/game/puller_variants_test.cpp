/*
 * Drives the press-thrown, hand-dragged and force-only pullers, the spline train, the spline
 * spawner and the water splash through small scenes written as JSON. The two fixtures load their
 * scene, run it briefly and then raise TAPPED_START, so a test body begins in a level that is
 * already being played. Tests call handlers such as OnMouseDown, OnTriggerExit or
 * AttachToObjectToPull directly instead of simulating input or contacts, advance the engine, and
 * compare the resulting state. Pullers, crate, train and splash also react to static events and
 * instances, so one call on one object can change several others.
 */
#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/spline/spline.h"
#include "game/controls/drag_along_plane.h"
#include "game/frame/event_manager.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_dragger.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller_variants.h"
#include "game/puller/scenery.h"
#include "game/rope/rope_generator_dragging.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace {

using engine::Vec3;
using VESK_COMMON::EventManager;

// Spliced into both the Tapper and the Final objects, so the two pullers build their ropes with
// the same settings.
const char* kGenerator = R"({"type": "RopeGenerator", "blueprintResolution": 3, "blueprintThickness": 0.15,
    "blueprintPooledParticles": 80, "solverGravity": [0, -9.81, 0]})";

// A crate with its main object, a press-thrown puller, a hand-dragged rope end
// with its temporary post and final puller, and a force-only puller.
std::string Field() {
    // The first piece is wrapped in std::string because two plain character pointers cannot be
    // joined with +. The generator text closes the component list of its puller, so the comma
    // before each splice and the bracket after it have to stay.
    return std::string(R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "stage", "template": "puller_stage"},
    {"id": "level", "template": "puller_level", "components": [
        {"type": "ObjectToPullManager", "currentObjectToPull": {"ref": "crate", "component": "ObjectToPull"}}]},
    {"id": "crate", "template": "pull_crate", "transform": {"position": [0, 0.5, 6]}},
    {"id": "gem", "template": "main_object", "transform": {"position": [0, 0.5, 6]},
     "components": [{"type": "MainObjectPulled", "objectToPull": {"ref": "crate", "component": "ObjectToPull"}}]},
    {"id": "dragGen", "name": "DragRopes", "components": [{"type": "RopeGeneratorDragging", "blueprintResolution": 3,
        "blueprintThickness": 0.1, "blueprintPooledParticles": 60, "solverGravity": [0, -9.81, 0]}]},
    {"id": "tapper", "name": "Tapper", "transform": {"position": [0, 0, -6]}, "components": [
        {"type": "Rigidbody", "mass": 60, "isKinematic": true},
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8},
        {"type": "ParticleCollider", "filter": 4294836226},
        {"type": "RopePuller", "isTapToThrowRope": true, "retractRope": true, "retractedLength": 2}, )") +
           kGenerator + R"(]},
    {"id": "post", "name": "Post", "transform": {"position": [-6, 0, 0]}, "components": [
        {"type": "BoxCollider", "size": [0.4, 1, 0.4]}, {"type": "ParticleCollider", "filter": 4294836226}]},
    {"id": "end", "name": "RopeEnd", "tag": "RopeDragger", "transform": {"position": [-5, 0.5, 0]}, "components": [
        {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
        {"type": "SphereCollider", "radius": 0.4, "isTrigger": true},
        {"type": "ParticleCollider", "filter": 4294836226},
        {"type": "DragAlongPlane", "DefaultLayer": 0, "IgnoreRaycastLayer": 2},
        {"type": "RopeDragger", "ropePuller": {"ref": "post"}, "extendSpeed": 2,
         "ropePullerFinal": {"ref": "final", "component": "RopePuller"}}]},
    {"id": "final", "name": "Final", "transform": {"position": [0, 0, -10]}, "components": [
        {"type": "Rigidbody", "mass": 60, "isKinematic": true},
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8},
        {"type": "ParticleCollider", "filter": 4294836226},
        {"type": "RopePuller"}, )" +
           kGenerator + R"(]},
    {"id": "tractor", "name": "Tractor", "transform": {"position": [10, 0.5, 0]}, "components": [
        {"type": "Rigidbody", "mass": 1, "useGravity": false, "constraints": "FreezeRotation"},
        {"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "RopePullerNew", "pullForce": 2, "target": {"ref": "crate"}}]}
]})";
}

// GoogleTest builds a new fixture object for every test, so ropes cut or pullers handed over in
// one test do not carry over to the next through the scene.
class VariantsTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(Field()), "_Level7");
        // The scene runs before the start event is raised, so its components are already in play
        // when the event reaches them.
        e.Run(2);
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    }
    // Looks objects up by name, not by the id used for references in the JSON: "RopeEnd" is found
    // here, while its id is "end". Both lookups are dereferenced unchecked, so the object must
    // exist and carry a T.
    template <typename T>
    T& Get(const char* name) {
        return *scene->Find(name)->GetComponent<T>();
    }
    ObjectToPull& Crate() { return Get<ObjectToPull>("Crate"); }
    testing_support::TestEngine e;
    // Points at the scene that Load returned by reference; it is set in SetUp and is null before
    // that.
    engine::Scene* scene = nullptr;
};

TEST_F(VariantsTest, APressThrowsTheRopeAndAnnouncesTheObjectsOwnPosition) {
    RopePuller& tapper = Get<RopePuller>("Tapper");
    tapper.OnMouseDown();
    EXPECT_EQ(tapper.pullerState, PULLER_STATE::CAN_RETRACT);
    ASSERT_TRUE(tapper.rope);
    EXPECT_TRUE(tapper.isPulling);
    // The field gives the tapper no target, so the crate found here was chosen by the puller's own
    // code.
    EXPECT_EQ(tapper.target.Get(), scene->Find("Crate"));
    // The announced vector is the object's own position, which the object adds
    // to its force direction: it is drawn towards the world origin.
    EXPECT_EQ(Crate().directionOfForce, Vec3(0, 0.5f, 6));
    EXPECT_EQ(Crate().numOfRopesAttached, 0);  // only ropes from rope holders are counted
    EXPECT_FALSE(Crate().GetComponent<engine::Rigidbody>()->isKinematic);
    // A second press throws nothing more.
    tapper.OnMouseDown();
    // A throw that ran twice would show up here, because every SetUp adds pullForce once more; one
    // times pullForce means the second press was ignored.
    EXPECT_FLOAT_EQ(tapper.currPullForce, tapper.pullForce);
}

TEST_F(VariantsTest, EachSetUpAddsThePullForceAgain) {
    RopePuller& tapper = Get<RopePuller>("Tapper");
    tapper.OnMouseDown();
    tapper.SetUp();
    // The field does not set pullForce, so the default applies: the press adds it once and the
    // explicit SetUp a second time, making 10 from a pullForce of 5.
    EXPECT_FLOAT_EQ(tapper.currPullForce, 10.0f);
}

TEST_F(VariantsTest, ARopeCutTwiceTearsOnce) {
    RopePuller& tapper = Get<RopePuller>("Tapper");
    tapper.OnMouseDown();
    engine::RopeActor& rope = *tapper.rope.Get();
    // Both counts are taken before the cut, as the checks below compare against the untorn rope.
    const size_t elements = rope.elements().size();
    const int particles = rope.activeParticleCount();
    tapper.CutRope();
    EXPECT_TRUE(tapper.isCut);
    EXPECT_EQ(rope.activeParticleCount(), particles + 1);  // the tear took one pooled particle
    // The tear may leave the element count as it was or lower it, but must not raise it.
    EXPECT_LE(rope.elements().size(), elements);
    const size_t afterFirst = rope.elements().size();
    tapper.CutRope();
    EXPECT_EQ(rope.activeParticleCount(), particles + 1);
    EXPECT_EQ(rope.elements().size(), afterFirst);
    // A fall of the main object reaches every drag-driven puller through the same handler.
    MainObjectPulled::OnCutRope.Raise();
    // This is the third cut request for the same rope, and the particle count still shows a single
    // tear.
    EXPECT_EQ(rope.activeParticleCount(), particles + 1);
}

TEST_F(VariantsTest, DraggingOverThePullerWalksItBackAndReelsFaster) {
    RopePuller& tapper = Get<RopePuller>("Tapper");
    tapper.OnMouseDown();
    e.Run(1);
    EXPECT_FLOAT_EQ(tapper.currentRetractSpeed, tapper.ropeRetractSpeed);
    // No engine step runs between this reading and the drag, so the measured step comes from the
    // OnMouseDrag call alone.
    const Vec3 before = tapper.transform().position();
    tapper.OnMouseDrag();
    EXPECT_FLOAT_EQ(tapper.currentRetractSpeed, tapper.ropeRetractSpeedFinal);
    const Vec3 step = tapper.transform().position() - before;
    // Straight away from the crate (which lies towards +z).
    EXPECT_LT(step.z, 0.0f);
    EXPECT_NEAR(step.x, 0.0f, 1e-5f);
    tapper.OnMouseUp();
    EXPECT_FLOAT_EQ(tapper.currentRetractSpeed, tapper.ropeRetractSpeed);
    const float rest = tapper.rope->restLength();
    e.RunFor(0.5);
    // Half a second at the slow speed shortens the rest length by half of ropeRetractSpeed. The
    // slack of 0.1 allows for reeling in discrete steps.
    EXPECT_NEAR(tapper.rope->restLength(), rest - 0.5f * tapper.ropeRetractSpeed, 0.1f);
}

TEST_F(VariantsTest, TheDraggedRopeGrowsOnlyWhileDraggedAndHandsOverOnTouch) {
    RopeDragger& dragger = Get<RopeDragger>("RopeEnd");
    engine::GameObject* post = scene->Find("Post");
    e.Run(1);
    ASSERT_TRUE(dragger.rope);
    ASSERT_TRUE(VESK_CONTROLS::DragAlongPlane::Instance);
    ASSERT_TRUE(dragger.rope->isLoaded());
    // Growth is read from the rest length, which is the rope's built length and does not change
    // when the rope merely stretches or sags.
    const float rest = dragger.rope->restLength();
    e.RunFor(0.5);
    EXPECT_NEAR(dragger.rope->restLength(), rest, 0.05f);  // not dragged: no growth
    // Setting the flag by hand stands in for a real cursor drag; the rope end itself is not moved.
    VESK_CONTROLS::DragAlongPlane::Instance->FollowingCursor = true;
    e.RunFor(0.5);
    // extendSpeed is 2 in the field, so 0.5 s of dragging adds 2 * 0.5 = 1 unit.
    EXPECT_NEAR(dragger.rope->restLength(), rest + 1.0f, 0.2f);
    // Remembered before the handover so that the later check looks at this rope's object, whatever
    // the dragger refers to by then.
    engine::GameObject* oldRope = &dragger.rope->gameObject();

    dragger.AttachToObjectToPull();
    EXPECT_TRUE(dragger.isAttached);
    EXPECT_FALSE(VESK_CONTROLS::DragAlongPlane::Instance->FollowingCursor);
    EXPECT_EQ(dragger.gameObject().layer(), RopeDragger::kHandedOverLayer);
    const float grown = dragger.rope->restLength();
    // The handover has just cleared this flag. It is raised again so that the next check proves
    // the attached state stops the growth, not merely the missing drag.
    VESK_CONTROLS::DragAlongPlane::Instance->FollowingCursor = true;
    e.Run(1);
    EXPECT_NEAR(dragger.rope->restLength(), grown, 1e-4f);  // attached: no growth
    EXPECT_FALSE(oldRope->activeSelf());
    EXPECT_FALSE(post->activeSelf());
    EXPECT_FALSE(dragger.gameObject().activeSelf());
    // The word final is special in C++ only in certain positions, so it is a legal variable name
    // here.
    RopePuller& final = Get<RopePuller>("Final");
    EXPECT_TRUE(final.isPulling);
    ASSERT_TRUE(final.rope);
}

// A hand-dragged rope to a far point is built at a lower resolution, with a log line, like a
// thrown one; a near one is built as asked.
TEST_F(VariantsTest, ADraggedRopeNeverHoldsMoreParticlesThanALevelUses) {
    RopeGeneratorDragging& generator = Get<RopeGeneratorDragging>("DragRopes");
    // With the field's resolution of 3, the near rope asks for 10 * 3 = 30 particles and the far
    // one for 9000 * 3 = 27000, which is over the limit.
    for (auto [distance, limited] : {std::pair{10.0f, false}, std::pair{9000.0f, true}}) {
        SCOPED_TRACE(distance);
        // Cleared for each case, so a message left by an earlier rope cannot be taken for this
        // one's.
        engine::Log::Clear();
        engine::RopeActor* rope = generator.GenerateRope({0, 1, 0}, {0, 1, distance}, nullptr, nullptr);
        ASSERT_NE(rope, nullptr);
        EXPECT_LE(static_cast<int>(rope->solverIndices().size()), RopeGenerator::kMaxRopeParticles);
        bool logged = false;
        for (const auto& entry : engine::Log::Entries())
            logged = logged || entry.text.find("limited to") != std::string::npos;
        EXPECT_EQ(logged, limited);
        if (!limited) {
            // The lower bound shows that the near rope was not thinned out: it has to hold at
            // least 30 active particles.
            EXPECT_GE(rope->activeParticleCount(), static_cast<int>(distance * generator.blueprintResolution));
        }
    }
}

TEST_F(VariantsTest, TheForceOnlyPullerWaitsForAnAttachedPullerThenPushesAwayFromItsTarget) {
    RopePullerNew& tractor = Get<RopePullerNew>("Tractor");
    e.RunFor(1);
    EXPECT_FALSE(tractor.isPulling);
    // Gravity is off for the tractor, so any movement during this second would have to come from a
    // pull that started too early.
    EXPECT_NEAR(tractor.transform().position().x, 10.0f, 1e-4f);
    // A drag-driven puller's rope reaching the object counts as an attached puller.
    Get<RopePuller>("Tapper").OnMouseDown();
    EXPECT_TRUE(tractor.isPulling);
    EXPECT_FLOAT_EQ(tractor.currPullForce, 2.0f);
    e.RunFor(1);
    // 2 N on 1 kg for 1 s: about 1 unit, away from the crate at (0, 0.5, 6).
    const Vec3 moved = tractor.transform().position() - Vec3(10, 0.5f, 0);
    // The tractor starts at (10, 0.5, 0) and the crate at (0, 0.5, 6); their difference is (10, 0,
    // -6), the heights cancelling out. The dot product then measures only the distance covered
    // along that line.
    const Vec3 away = glm::normalize(Vec3(10, 0, -6));
    EXPECT_NEAR(glm::dot(moved, away), 1.0f, 0.15f);
}

TEST_F(VariantsTest, TheNoMoveGuardCountsPressesDragsAndReelingRopes) {
    EXPECT_TRUE(VariantMoveLeft(*scene));  // the tapper waits, the rope end waits
    Get<RopeDragger>("RopeEnd").AttachToObjectToPull();
    e.Run(1);  // handed over: the final puller's rope does not reel (retractRope is off)
    RopePuller& tapper = Get<RopePuller>("Tapper");
    EXPECT_TRUE(VariantMoveLeft(*scene));  // the tapper still waits
    tapper.OnMouseDown();
    EXPECT_TRUE(VariantMoveLeft(*scene));  // its rope reels in
    tapper.CutRope();
    // Nothing is left to do: the tapper has been pressed and its rope is cut, the rope end is
    // handed over, and the final puller's rope does not reel.
    EXPECT_FALSE(VariantMoveLeft(*scene));
}

// A train on a spline with a trigger, and the crate's attach point.
const char* kTrain = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "track", "name": "Track", "components": [{"type": "Spline", "points": [[-20, 0, 0], [0, 0, 0], [20, 0, 0]]}]},
    {"id": "train", "name": "Train", "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
        {"type": "SplineFollower", "spline": {"ref": "track"}, "speed": 0},
        {"type": "TrainEngineController", "speed": 20, "timeToWaitBeforeMoving": 3}]},
    {"id": "attach", "name": "MainObjectAttach", "transform": {"position": [0, 0, 30]},
     "components": [{"type": "SphereCollider", "isTrigger": true}]},
    {"id": "other", "name": "Other", "transform": {"position": [0, 0, 40]},
     "components": [{"type": "SphereCollider", "isTrigger": true}]}
]})";

// A train that stands still at x = -20 until its controller gives the follower a speed. The track
// runs on to x = 20, which leaves room to tell a stopped train from one that has reached the end.
class TrainTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kTrain));
        e.Run(2);
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    }
    TrainEngineController& Train() { return *scene->Find("Train")->GetComponent<TrainEngineController>(); }
    engine::SplineFollower& Follower() { return *scene->Find("Train")->GetComponent<engine::SplineFollower>(); }
    // Asks for the base class, so it finds the sphere triggers without naming their concrete type.
    engine::Collider& ColliderOf(const char* name) { return *scene->Find(name)->GetComponent<engine::Collider>(); }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(TrainTest, StartsAfterTheWaitOnceTheAttachPointLeavesAndStopsDeadOnGameOver) {
    Train().OnTriggerExit(ColliderOf("Other"));  // only the attach point counts
    // Four seconds is longer than the 3 s wait, so a countdown wrongly started by the other
    // trigger would have set the speed by now.
    e.RunFor(4);
    EXPECT_EQ(Follower().speed, 0.0f);
    Train().OnTriggerExit(ColliderOf("MainObjectAttach"));
    // The two runs bracket the 3 s wait: at 2.9 s the train must still stand, and at 3.1 s it must
    // be moving.
    e.RunFor(2.9);
    EXPECT_EQ(Follower().speed, 0.0f);
    e.RunFor(0.2);
    EXPECT_EQ(Follower().speed, 20.0f);
    e.RunFor(0.5);
    const float x = Follower().transform().position().x;
    // At speed 20, half a second covers about 10 units, so passing the first 5 is a deliberately
    // loose check that the train really moves.
    EXPECT_GT(x, -20.0f + 5.0f);
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    // Checked without running the engine in between: the stop has to happen inside the event
    // itself.
    EXPECT_EQ(Follower().speed, 0.0f);
    e.RunFor(0.5);
    EXPECT_EQ(Follower().transform().position().x, x);
}

TEST_F(TrainTest, AGameOverDuringTheWaitStopsNothingAndTwoExitsStartAfterTheFirst) {
    Train().OnTriggerExit(ColliderOf("MainObjectAttach"));
    e.RunFor(1);
    Train().OnTriggerExit(ColliderOf("MainObjectAttach"));
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    // This makes 3.1 s since the first exit but only 2.1 s since the second. A speed of 20
    // therefore shows that the second exit did not restart the wait, and that the game over did
    // not cancel it.
    e.RunFor(2.1);
    EXPECT_EQ(Follower().speed, 20.0f);
}

TEST(SplineSpawner, SendsOneCopyAlongItsSplineEveryInterval) {
    testing_support::TestEngine e;
    std::string error;
    // The template has to be registered before the scene runs, because the spawner refers to it by
    // name. It sets a speed but no spline, leaving the spline to the spawner.
    ASSERT_TRUE(e->content().AddTemplate("test_log", nlohmann::json::parse(R"({"objects": [
        {"id": "log", "name": "Log", "components": [{"type": "SplineFollower", "speed": 1}]}]})"),
                                         &error))
        << error;
    engine::Scene& scene = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "frame", "template": "level_frame"},
        {"id": "river", "name": "River", "components": [
            {"type": "Spline", "points": [[0, 0, 0], [0, 0, 50]]},
            {"type": "SplineSpawner", "templates": ["test_log"], "timeToNext": 2}]}]})"));
    e.RunFor(1.9);
    // No copy is sent at time zero; the first one comes after a full interval of 2 s.
    EXPECT_TRUE(scene.FindObjectsOfType<engine::SplineFollower>().empty());
    e.RunFor(0.2);
    EXPECT_EQ(scene.FindObjectsOfType<engine::SplineFollower>().size(), 1u);
    e.RunFor(4);
    const auto followers = scene.FindObjectsOfType<engine::SplineFollower>();
    // By now 1.9 + 0.2 + 4 = 6.1 s have passed, so copies were sent at about 2, 4 and 6 s.
    ASSERT_EQ(followers.size(), 3u);
    auto* river = scene.Find("River")->GetComponent<engine::Spline>();
    // The template names no spline, so this link can only have been made when the copy was sent.
    for (auto* f : followers) EXPECT_EQ(f->spline.Get(), river);
    // The first one has travelled about 4 units along the river.
    EXPECT_NEAR(followers[0]->transform().position().z, 4.0f, 0.1f);
}

TEST_F(VariantsTest, TheSplashFollowsTheCrateFromTheFirstThrownRope) {
    engine::GameObject& splash = scene->CreateObject("Splash");
    auto& splasher = splash.AddComponent<WaterSplasher>();
    e.Run(1);
    EXPECT_FALSE(splasher.isFollowing);
    EXPECT_EQ(splash.transform().position(), Vec3(0, 0, 0));
    // Raised directly with no rope object, since the splash needs just the announcement to start
    // following.
    RopeHolder::OnAddedRope.Raise({0, 0, 1}, nullptr);
    EXPECT_TRUE(splasher.isFollowing);
    e.Run(1);
    // The crate is not at the origin, where the splash was just seen, so equal positions mean that
    // the splash has moved to it.
    EXPECT_EQ(splash.transform().position(), Crate().transform().position());
}

}  // namespace
