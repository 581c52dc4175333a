/*
 * Drops and places bodies in small scenes and checks which trigger and collision callbacks arrive,
 * how often and with what data, then how layers, gravity and physics settings steer them. A test
 * loads a scene, advances it by fixed steps and reads what the probes recorded or where a body
 * ended up. Enter and exit should come once per contact, even if one side is switched off or
 * destroyed while they touch. The settings tests count log entries, and the log is reached through
 * static calls, so they clear it before loading.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "physics_fixture.h"

namespace {

using engine::Vec3;
using namespace physics_test;

// Switches off whatever enters its trigger, from inside the callback.
class Switcher : public engine::Behaviour {
public:
    // This happens while the enter event is being handed out, before a stay has been reported for
    // the pair.
    void OnTriggerEnter(engine::Collider& other) override { other.gameObject().SetActive(false); }
};

TEST(Triggers, SphereFallingThroughReportsEnterStayAndExitOnce) {
    engine::Engine e;
    RegisterProbe(e);
    auto& s = Load(e, R"({"objects": [
        {"name": "Zone", "tag": "Goal", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Probe"}]},
        {"name": "Ball", "tag": "MainObject", "transform": {"position": [0, 4, 0]},
         "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody"}, {"type": "Probe"}]}
    ]})");
    auto* zone = Find(s, "Zone").GetComponent<Probe>();
    auto* ball = Find(s, "Ball").GetComponent<Probe>();
    engine::GameObject& ballObject = Find(s, "Ball");

    // Steps after which the sphere overlaps the box (|y| < 1 + 0.5), found from its pose alone.
    int overlapping = 0, enterStep = -1, exitStep = -1;
    for (int step = 1; step <= 120; ++step) {
        Steps(e, 1);
        if (std::abs(ballObject.transform().position().y) < 1.5f) ++overlapping;
        if (enterStep < 0 && zone->Count("TriggerEnter") == 1) enterStep = step;
        if (exitStep < 0 && zone->Count("TriggerExit") == 1) exitStep = step;
    }
    // Makes sure the fall is slow enough to give several stays, or the count comparison below
    // would prove little.
    ASSERT_GT(overlapping, 3);
    EXPECT_EQ(zone->Count("TriggerEnter"), 1);
    EXPECT_EQ(zone->Count("TriggerExit"), 1);
    // A stay comes in every overlapping step, the one with the enter included, and none in the
    // exit step. Enter at step 40 and exit at 53 would mean 13 stays, which is also 53 - 40.
    EXPECT_EQ(zone->Count("TriggerStay"), overlapping);
    const float dt = e.time().fixedDeltaTime;
    EXPECT_FLOAT_EQ(zone->Count("TriggerStay") * dt, (exitStep - enterStep) * dt);
    EXPECT_EQ(zone->heard.front().otherTag, "MainObject");
    // The sphere's side hears the same, with the trigger as the other collider.
    EXPECT_EQ(ball->Count("TriggerEnter"), 1);
    EXPECT_EQ(ball->Count("TriggerStay"), overlapping);
    EXPECT_EQ(ball->Count("TriggerExit"), 1);
    EXPECT_EQ(ball->heard.front().otherTag, "Goal");
    EXPECT_EQ(ball->Count("CollisionEnter"), 0);
}

TEST(Triggers, ExitIsReportedWhenTheOtherSideIsSwitchedOffInACallback) {
    engine::Engine e;
    RegisterProbe(e);
    // Registered before loading, since the scene refers to the type by this name.
    e.registry().Type<Switcher>("Switcher");
    auto& s = Load(e, R"({"objects": [
        {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "Switcher"}, {"type": "Probe"}]},
        {"name": "Ball", "transform": {"position": [0, 0.5, 0]}, "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"}]}
    ]})");
    auto* zone = Find(s, "Zone").GetComponent<Probe>();
    Steps(e, 10);
    // The enter still reaches the probe, the exit follows although the ball is off, and no stay
    // comes between them.
    EXPECT_EQ(zone->Count("TriggerEnter"), 1);
    EXPECT_EQ(zone->Count("TriggerExit"), 1);
    EXPECT_EQ(zone->Count("TriggerStay"), 0);
    // The scene's Find passes over inactive objects, so a null result shows the ball is off.
    EXPECT_FALSE(Find(s, "Zone").scene().Find("Ball"));
}

TEST(Triggers, ExitIsReportedWhenTheTriggerIsDestroyed) {
    engine::Engine e;
    RegisterProbe(e);
    auto& s = Load(e, R"({"objects": [
        {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}]},
        {"name": "Ball", "transform": {"position": [0, 0, 0]},
         "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "useGravity": false}, {"type": "Probe"}]}
    ]})");
    auto* ball = Find(s, "Ball").GetComponent<Probe>();
    // With gravity off the ball stays in the zone: three steps give one enter and three stays.
    Steps(e, 3);
    ASSERT_EQ(ball->Count("TriggerEnter"), 1);
    // Destruction waits for the end of the frame: one more stay, then the exit.
    s.Destroy(Find(s, "Zone"));
    Steps(e, 1);
    EXPECT_EQ(ball->Count("TriggerExit"), 1);
    EXPECT_EQ(ball->Count("TriggerStay"), 4);
    Steps(e, 2);
    EXPECT_EQ(ball->Count("TriggerExit"), 1);
    EXPECT_EQ(ball->Count("TriggerStay"), 4);
}

TEST(Collisions, FallingBoxReportsEnterOnceOnBothObjectsWithTheOtherTag) {
    engine::Engine e;
    RegisterProbe(e);
    auto& s = Load(e, R"({"objects": [
        {"name": "Ground", "tag": "Ground", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "Probe"}]},
        {"name": "Crate", "tag": "Crate", "transform": {"position": [0, 3, 0]},
         "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "mass": 2}, {"type": "Probe"}]}
    ]})");
    auto* ground = Find(s, "Ground").GetComponent<Probe>();
    auto* crate = Find(s, "Crate").GetComponent<Probe>();
    // Long enough to land and settle. A bounce that broke the contact would show up as an exit or
    // a second enter.
    Steps(e, 150);
    EXPECT_EQ(ground->Count("CollisionEnter"), 1);
    EXPECT_EQ(crate->Count("CollisionEnter"), 1);
    EXPECT_EQ(ground->Count("CollisionExit"), 0);
    EXPECT_EQ(crate->Count("CollisionExit"), 0);
    EXPECT_NEAR(Find(s, "Crate").transform().position().y, 0.5f, 0.02f);

    // Points into the heard vector, so it is good only until the probe records another event.
    const Heard* enter = nullptr;
    for (auto& h : crate->heard)
        if (h.hook == "CollisionEnter") enter = &h;
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->otherTag, "Ground");
    EXPECT_EQ(enter->collision.rigidbody, nullptr);
    ASSERT_GT(enter->collision.contactCount(), 0);
    // The normal points from the ground towards the crate; the ground pushed the crate up.
    EXPECT_NEAR(enter->collision.GetContact(0).normal.y, 1, 1e-3f);
    EXPECT_GT(enter->collision.impulse.y, 0);
    // The crate fell about 2.5 m: it met the ground at about sqrt(2 g h).
    EXPECT_NEAR(enter->collision.relativeVelocity.y, std::sqrt(2 * 9.81f * 2.5f), 0.3f);
    for (auto& h : ground->heard)
        if (h.hook == "CollisionEnter") {
            EXPECT_EQ(h.otherTag, "Crate");
            EXPECT_EQ(h.collision.rigidbody, Find(s, "Crate").GetComponent<engine::Rigidbody>());
            // Each side gets the impulse that acted on itself, so the ground's points down where
            // the crate's points up.
            EXPECT_LT(h.collision.impulse.y, 0);
        }

    // Switching the crate off ends the contact at once, on the ground's side.
    Find(s, "Crate").SetActive(false);
    // Read before any further step: the exit is raised inside SetActive.
    EXPECT_EQ(ground->Count("CollisionExit"), 1);
    Steps(e, 2);
    EXPECT_EQ(ground->Count("CollisionExit"), 1);
}

TEST(Collisions, CallbacksReachTheRigidbodyObjectOfAChildCollider) {
    engine::Engine e;
    RegisterProbe(e);
    auto& s = Load(e, R"({"objects": [
        {"name": "Ground", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
        {"id": "body", "name": "Body", "transform": {"position": [0, 2, 0]}, "components": [{"type": "Rigidbody"}, {"type": "Probe"}]},
        {"name": "Part", "parent": "body", "components": [{"type": "SphereCollider"}, {"type": "Probe"}]}
    ]})");
    // Part has the collider and no Rigidbody of its own, so it moves as part of Body. The event
    // goes to both objects, once each.
    Steps(e, 100);
    EXPECT_EQ(Find(s, "Body").GetComponent<Probe>()->Count("CollisionEnter"), 1);
    EXPECT_EQ(Find(s, "Part").GetComponent<Probe>()->Count("CollisionEnter"), 1);
    EXPECT_NEAR(Find(s, "Body").transform().position().y, 0.5f, 0.02f);
}

// The settings text is pasted in as the scene's settings value, so it must be a complete JSON
// object.
struct LayerCase {
    const char* name;
    const char* settings;
    bool collides;
};

TEST(Layers, TheSceneMatrixDecidesWhichLayersCollide) {
    const LayerCase cases[] = {
        {"no matrix", R"({})", true},
        {"ignored pair", R"({"physics": {"ignoreLayerCollisions": [[8, 9]]}})", false},
        {"ignored the other way round", R"({"physics": {"ignoreLayerCollisions": [[9, 8]]}})", false},
        {"other pair ignored", R"({"physics": {"ignoreLayerCollisions": [[8, 8], [9, 10]]}})", true},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine e;
        RegisterProbe(e);
        auto& s = Load(e, std::string(R"({"settings": )") + c.settings + R"(, "objects": [
            {"name": "Ground", "layer": 8, "transform": {"position": [0, -0.5, 0]},
             "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "Probe"}]},
            {"name": "Crate", "layer": 9, "transform": {"position": [0, 2, 0]},
             "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]}
        ]})");
        Steps(e, 60);
        EXPECT_EQ(Find(s, "Ground").GetComponent<Probe>()->Count("CollisionEnter"), c.collides ? 1 : 0);
        // A crate held by the ground rests at 0.5; one that passes through is below 0 by now.
        EXPECT_EQ(Find(s, "Crate").transform().position().y > 0, c.collides);
        // Asked as (8, 9) even where the scene says [9, 8]: the order in a pair makes no
        // difference.
        EXPECT_EQ(engine::Physics::GetIgnoreLayerCollision(8, 9), !c.collides);
    }
}

TEST(Layers, CodeCanIgnoreAPairWhileTheyTouch) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "Ground", "layer": 8, "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
        {"name": "Crate", "layer": 9, "transform": {"position": [0, 0.5, 0]}, "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]}
    ]})");
    Steps(e, 30);
    // Shows the crate is held before the pair is ignored, so the later fall comes from that call.
    EXPECT_NEAR(Find(s, "Crate").transform().position().y, 0.5f, 0.02f);
    engine::Physics::IgnoreLayerCollision(8, 9);
    Steps(e, 30);
    EXPECT_LT(Find(s, "Crate").transform().position().y, -0.5f);
}

TEST(Gravity, FreeFallFollowsTheSceneGravityStepByStep) {
    engine::Engine e;
    auto& s = Load(e, R"({"settings": {"physics": {"gravity": [0, -2, 0]}}, "objects": [
        {"name": "Ball", "transform": {"position": [0, 10, 0]}, "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"}]}
    ]})");
    EXPECT_EQ(engine::Physics::gravity(), Vec3(0, -2, 0));
    const int n = 50;
    Steps(e, n);
    // Semi-implicit Euler: v_k = -g k dt, y_n = y0 - g dt^2 n (n + 1) / 2.
    const float dt = e.time().fixedDeltaTime;
    // For n = 50 the drop is 2 dt^2 * 1275 = 2550 dt^2. The continuous formula g t^2 / 2 would
    // give 2500 dt^2 instead.
    EXPECT_NEAR(Find(s, "Ball").transform().position().y, 10 - 2 * dt * dt * n * (n + 1) / 2, 1e-4f);
    EXPECT_NEAR(Find(s, "Ball").GetComponent<engine::Rigidbody>()->velocity().y, -2 * dt * n, 1e-4f);
}

TEST(Settings, BadPhysicsSettingsAreReportedAndIgnored) {
    engine::Engine e;
    engine::Log::Clear();
    Load(e, R"({"settings": {"physics": {"gravity": [0, "down", 0], "ignoreLayerCollisions": [[8, 40]]}}, "objects": [
        {"name": "Box", "components": [{"type": "BoxCollider"}]}
    ]})");
    EXPECT_EQ(engine::Physics::gravity(), Vec3(0, -9.81f, 0));
    // One error for the gravity item "down" and one for layer 40.
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 2u);
    bool named = false;
    for (auto& entry : engine::Log::Entries())
        named |= entry.text.find("settings.physics.gravity") != std::string::npos;
    EXPECT_TRUE(named);
}

// Numbers are checked as what they are stored in: a gravity past the float range (or far past
// any level's) and a layer number past 32 bits, which would wrap into a layer, are refused.
TEST(Settings, PhysicsSettingsBeyondTheirRangeAreRefused) {
    // 1e39 is above the largest float, about 3.4e38, while -1e20 would fit and is refused for its
    // size. 4294967304 is 2^32 + 8, which cut to 32 bits becomes layer 8.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"gravity": [0, 1e39, 0]})", "settings.physics.gravity: item 1"},
        {R"({"gravity": [0, -1e20, 0]})", "settings.physics.gravity: item 1"},
        {R"({"ignoreLayerCollisions": [[4294967304, 9]]})", "ignoreLayerCollisions item 0"},
    };
    for (const auto& [physics, mention] : cases) {
        SCOPED_TRACE(physics);
        engine::Engine e;
        engine::Log::Clear();
        Load(e, std::string(R"({"settings": {"physics": )") + physics + R"(}, "objects": [{"name": "Box"}]})");
        EXPECT_EQ(engine::Physics::gravity(), Vec3(0, -9.81f, 0));
        // A wrapped layer number would have set exactly this pair.
        EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(8, 9));
        // Must hold before back() is called, which needs a non-empty list.
        ASSERT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
        EXPECT_NE(engine::Log::Entries().back().text.find(mention), std::string::npos)
            << engine::Log::Entries().back().text;
    }
}

}  // namespace
