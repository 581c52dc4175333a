/*
 * Pins the physics step to hand-worked numbers: each test loads a small JSON scene into its own
 * engine, acts on a body through its component, advances whole steps and compares velocity, spin
 * or position with the textbook result. The expected values take a step as 0.02 s, so another step
 * length breaks them. Forces are added before a step and read after it, while an impulse at a
 * point shows at once. Later tests cover bad scene values and bodies added or destroyed while the
 * world runs.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "physics_fixture.h"

namespace {

using engine::ForceMode;
using engine::Quat;
using engine::Rigidbody;
using engine::RigidbodyConstraints;
using engine::Vec3;
using namespace physics_test;

// Gravity and angular drag are off so that the applied force alone decides the motion; drag would
// eat into the spin the test expects.
constexpr const char* kFloatingCube = R"({"objects": [
    {"name": "Cube", "components": [{"type": "BoxCollider"},
     {"type": "Rigidbody", "mass": 1, "useGravity": false, "angularDrag": 0}]}
]})";

// Force divides by mass and multiplies by the step, Acceleration skips the mass, Impulse skips the
// step and VelocityChange skips both: 10 units on 2 kg give 0.1, 0.2, 5 and 10 m/s.
TEST(Rigidbody, ForceModesChangeVelocityAsTheirUnitsSay) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one step for 10 units on 2 kg
    };
    const Case cases[] = {{ForceMode::Force, 10 / 2.0f * 0.02f},
                          {ForceMode::Acceleration, 10 * 0.02f},
                          {ForceMode::Impulse, 10 / 2.0f},
                          {ForceMode::VelocityChange, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::EnumName(c.mode));
        engine::Engine e;
        auto& s = Load(e, R"({"objects": [{"name": "Cube", "components": [{"type": "BoxCollider"},
            {"type": "Rigidbody", "mass": 2, "useGravity": false}]}]})");
        auto* rb = Find(s, "Cube").GetComponent<Rigidbody>();
        rb->AddForce(Vec3(10, 0, 0), c.mode);
        Steps(e, 1);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f);
        Steps(e, 1);  // continuous modes last one step only
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f);
    }
}

TEST(Rigidbody, OffCentreForceTurnsAFreeCubeAndNotAFrozenOne) {
    // A unit cube of 1 kg has inertia 1/6; 10 N along z at x = 0.5 gives torque (0, -5, 0).
    struct Case {
        RigidbodyConstraints constraints;
        float spin;  // angular velocity about y after one step
    };
    // Spin is torque times inverse inertia times step: -5 * 6 * 0.02 = -0.6 rad/s. Freezing Y
    // cancels it, while freezing X and Z leaves it whole because the torque has no part about
    // them.
    const Case cases[] = {
        {RigidbodyConstraints::None, -5 * 6 * 0.02f},
        {RigidbodyConstraints::FreezeRotation, 0},
        {RigidbodyConstraints::FreezeRotationY, 0},
        {RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ, -5 * 6 * 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.constraints));
        engine::Engine e;
        auto& s = Load(e, kFloatingCube);
        auto* rb = Find(s, "Cube").GetComponent<Rigidbody>();
        rb->constraints = c.constraints;
        rb->AddForceAtPosition(Vec3(0, 0, 10), Vec3(0.5f, 0, 0));
        Steps(e, 1);
        EXPECT_NEAR(rb->angularVelocity().y, c.spin, 1e-4f);
        EXPECT_NEAR(rb->velocity().z, 10 * 0.02f, 1e-5f);
        for (int i = 0; i < 20; ++i) {
            // The push point is carried round with the body, so the force stays on the same spot
            // of the cube while its direction stays along world z.
            rb->AddForceAtPosition(Vec3(0, 0, 10), rb->position() + rb->rotation() * Vec3(0.5f, 0, 0));
            Steps(e, 1);
        }
        // A quaternion and its negative are the same rotation, hence the absolute value: 0 means
        // not turned.
        const float turned = 1 - std::abs(glm::dot(Find(s, "Cube").transform().rotation(), Quat(1, 0, 0, 0)));
        if (c.spin == 0)
            EXPECT_LT(turned, 1e-6f);
        else
            EXPECT_GT(turned, 0.01f);
    }
}

// Three spellings are accepted: one name, a list whose names are or-ed together, and a number used
// as the bit mask itself. 126 = 2 + 4 + 8 + 16 + 32 + 64 sets six bits and must equal FreezeAll.
TEST(Rigidbody, ConstraintsAreReadFromSceneFiles) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "A", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "constraints": "FreezeRotation"}]},
        {"name": "B", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "constraints": ["FreezePositionY", "FreezeRotationX"]}]},
        {"name": "C", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "constraints": 126}]}
    ]})");
    EXPECT_EQ(Find(s, "A").GetComponent<Rigidbody>()->constraints, RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(Find(s, "B").GetComponent<Rigidbody>()->constraints,
              RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotationX);
    EXPECT_EQ(Find(s, "C").GetComponent<Rigidbody>()->constraints, RigidbodyConstraints::FreezeAll);
    // An unknown constraint name fails the whole load, unlike a bad mass or size, which is logged
    // and replaced by a fallback.
    EXPECT_FALSE(e.LoadSceneFromJson("Bad", nlohmann::json::parse(R"({"objects": [
        {"name": "D", "components": [{"type": "Rigidbody", "constraints": "FreezeSideways"}]}]})")));
    EXPECT_NE(e.loadError().find("constraints"), std::string::npos);
}

TEST(Rigidbody, KinematicBodyIgnoresGravityAndPushesWhatItMovesInto) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "Pusher", "transform": {"position": [0, 5, 0]},
         "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]},
        {"name": "Crate", "transform": {"position": [3, 5, 0]},
         "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]}
    ]})");
    auto* pusher = Find(s, "Pusher").GetComponent<Rigidbody>();
    auto& crate = Find(s, "Crate");
    Steps(e, 50);
    EXPECT_EQ(Find(s, "Pusher").transform().position(), Vec3(0, 5, 0));
    // Sweep the pusher 4 m along +x at 2.5 m/s; it must keep to its path and carry the crate ahead.
    for (int i = 1; i <= 80; ++i) {
        pusher->MovePosition(Vec3(0.05f * i, 5, 0));
        Steps(e, 1);
        EXPECT_NEAR(Find(s, "Pusher").transform().position().x, 0.05f * i, 1e-5f);
    }
    EXPECT_NEAR(Find(s, "Pusher").transform().position().y, 5, 1e-5f);
    // Both cubes are one wide, so contact starts with the pusher at x = 2, and when it ends at x =
    // 4 a touching crate has its centre at 5; 4.9 allows a little overlap.
    EXPECT_GT(crate.transform().position().x, 4.9f);
    EXPECT_GT(crate.GetComponent<Rigidbody>()->velocity().x, 0.5f);
    EXPECT_EQ(pusher->inverseMass(), 0);
}

TEST(Rigidbody, CouplingAccessorsMatchAUnitCube) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [{"name": "Cube", "transform": {"position": [1, 2, 3]},
        "components": [{"type": "BoxCollider", "center": [0, 1, 0]}, {"type": "Rigidbody", "mass": 2, "useGravity": false}]}]})");
    auto* rb = Find(s, "Cube").GetComponent<Rigidbody>();
    EXPECT_NEAR(glm::length(rb->worldCenterOfMass() - Vec3(1, 3, 3)), 0, 1e-5f);
    EXPECT_NEAR(rb->inverseMass(), 0.5f, 1e-6f);
    // Inertia of a cube of 2 kg is 2/6 about every axis.
    const glm::mat3 inv = rb->inverseInertiaTensorWorld();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(inv[i][i], 3, 1e-4f);
    // Along x at a point 0.5 above the centre: 1/m + (r x n)^2 / I = 0.5 + 0.25 * 3.
    EXPECT_NEAR(rb->GetGeneralizedInverseMass(Vec3(1, 3.5f, 3), Vec3(1, 0, 0)), 0.5f + 0.25f * 3, 1e-4f);
    rb->ApplyImpulseAtPoint(Vec3(2, 0, 0), Vec3(1, 3.5f, 3));
    // Read without a step in between, since the impulse acts at once: 2 * 0.5 = 1 m/s. For the
    // spin, r x J = (0, 0.5, 0) x (2, 0, 0) = (0, 0, -1), times the inverse inertia 3, gives -3
    // rad/s about z.
    EXPECT_NEAR(rb->velocity().x, 1, 1e-5f);
    EXPECT_NEAR(rb->angularVelocity().z, -0.5f * 2 * 3, 1e-4f);
}

TEST(Rigidbody, BadFieldsAreReportedWithSafeFallbacks) {
    engine::Engine e;
    // Entries left by earlier tests would spoil the count of two below.
    engine::Log::Clear();
    auto& s = Load(e, R"({"objects": [{"name": "Odd", "components": [
        {"type": "BoxCollider", "size": [1, 0, 1]}, {"type": "Rigidbody", "mass": -3}]}]})");
    EXPECT_EQ(Find(s, "Odd").GetComponent<Rigidbody>()->mass, 1);
    EXPECT_EQ(Find(s, "Odd").GetComponent<engine::BoxCollider>()->size, Vec3(1, 1, 1));
    // Stops here on a wrong count; with an empty log the loop below would check nothing.
    ASSERT_EQ(engine::Log::Count(engine::LogLevel::Error), 2u);
    for (auto& entry : engine::Log::Entries()) {
        EXPECT_NE(entry.text.find("\"Fixture\""), std::string::npos) << entry.text;
        EXPECT_NE(entry.text.find("\"Odd\""), std::string::npos) << entry.text;
    }
    Steps(e, 5);
}

TEST(ConstantForce, PushesItsBodyEveryStep) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [{"name": "Rocket", "components": [{"type": "SphereCollider"},
        {"type": "Rigidbody", "mass": 2, "useGravity": false}, {"type": "ConstantForce", "force": [0, 4, 0]}]}]})");
    Steps(e, 10);
    EXPECT_NEAR(Find(s, "Rocket").GetComponent<Rigidbody>()->velocity().y, 4 / 2.0f * 0.02f * 10, 1e-5f);
}

}  // namespace

namespace {

// Takes one crate from static to dynamic and back to static. The ground's top is at y = 0, so a
// unit cube comes to rest with its centre at 0.5.
TEST(Rigidbody, BodiesAndCollidersMadeInCodeJoinAndLeaveTheWorld) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "Ground", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]}
    ]})");
    engine::GameObject& crate = s.CreateObject("Crate");
    crate.transform().SetPosition(Vec3(0, 3, 0));
    crate.AddComponent<engine::BoxCollider>();
    Steps(e, 10);
    EXPECT_EQ(crate.transform().position().y, 3);  // static until it has a body
    auto& rb = crate.AddComponent<Rigidbody>();
    Steps(e, 100);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    // Without its body the collider stays where it is, static again.
    s.Destroy(rb);
    // The removal is checked after a step has passed. rb refers to the destroyed component and
    // must not be used from here on.
    Steps(e, 1);
    EXPECT_EQ(crate.GetComponent<Rigidbody>(), nullptr);
    const Vec3 rest = crate.transform().position();
    // Moving the transform by hand must not start a fall: a body left behind in the world would
    // drop during the 20 steps.
    crate.transform().SetPosition(rest + Vec3(0, 2, 0));
    Steps(e, 20);
    EXPECT_EQ(crate.transform().position(), rest + Vec3(0, 2, 0));
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.gameObject, &crate);
    // The ray meets the top face, half a unit above the lifted centre: 2 + 0.5. This checks the
    // collider in the physics world, where the comparison above checks the transform.
    EXPECT_NEAR(hit.point.y, rest.y + 2.5f, 1e-4f);
}

}  // namespace
