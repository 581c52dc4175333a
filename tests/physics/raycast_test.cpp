/*
 * Casts rays into loaded scenes and compares the hits with points, normals and distances worked
 * out by hand from the shapes. The first test runs a table of rays against one shared scene; the
 * others deal with layer masks, triggers, long distances, listing all hits and moved colliders. No
 * test here advances a frame, so queries have to work straight after loading and straight after a
 * change by code.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "physics_fixture.h"

namespace {

using engine::Vec3;
using namespace physics_test;

// object, point and normal count only when hits is true. The directions in use have length 1, so
// distances are in world units.
struct RayCase {
    const char* name;
    Vec3 origin, direction;
    float maxDistance;
    bool hits;
    const char* object;
    Vec3 point, normal;
};

// The objects stand apart so that a ray meets its own target first. Stretched is 1 wide times
// scale 2, so it reaches x = 1; Ball's centre is raised to y = 1; Pill's height of 3 includes its
// caps, so it ends at y = 1.5.
constexpr const char* kScene = R"({"objects": [
    {"name": "Slab", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "BoxCollider", "size": [2, 1, 2]}]},
    {"name": "Stretched", "transform": {"position": [0, 0, 20], "scale": [2, 1, 1]},
     "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
    {"name": "Turned", "transform": {"position": [0, 0, -20], "rotation": [0, 45, 0]},
     "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "Ball", "transform": {"position": [0, 0, 40]},
     "components": [{"type": "SphereCollider", "radius": 1, "center": [0, 1, 0]}]},
    {"name": "Pill", "transform": {"position": [0, 0, 60]},
     "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 3}]},
    {"name": "Floor", "transform": {"position": [0, -10, 0]}, "components": [{"type": "PlaneCollider"}]}
]})";

// Too short: the top face is 10 - 0.5 = 9.5 away and the ray ends at 9.4. Turned: half a side of 1
// puts the corner at sqrt(2) = 1.414 on the axis, where two faces meet, and the normal expected is
// that of one of them. Ball: centre z 40 less radius 1 gives 39. A ray that starts inside a box
// misses it, and its limit of 5 keeps it short of the floor. The plane is hit from above only.
const RayCase kCases[] = {
    {"top face of a box",
     {0.3f, 10, -0.2f},
     {0, -1, 0},
     engine::kInfinity,
     true,
     "Slab",
     {0.3f, 0.5f, -0.2f},
     {0, 1, 0}},
    {"side face of a box", {5, 0.2f, 0.1f}, {-1, 0, 0}, engine::kInfinity, true, "Slab", {1, 0.2f, 0.1f}, {1, 0, 0}},
    {"too short", {0.3f, 10, -0.2f}, {0, -1, 0}, 9.4f, false, "", {}, {}},
    {"starts inside", {0, 0, 0}, {0, -1, 0}, 5, false, "", {}, {}},
    {"scaled box", {5, 0, 20}, {-1, 0, 0}, engine::kInfinity, true, "Stretched", {1, 0, 20}, {1, 0, 0}},
    {"turned box, corner on the axis",
     {5, 0, -20},
     {-1, 0, 0},
     engine::kInfinity,
     true,
     "Turned",
     {1.41421356f, 0, -20},
     {0.70710678f, 0, -0.70710678f}},
    {"sphere with offset centre", {0, 1, 30}, {0, 0, 1}, engine::kInfinity, true, "Ball", {0, 1, 39}, {0, 0, -1}},
    {"capsule cap", {0, 10, 60}, {0, -1, 0}, engine::kInfinity, true, "Pill", {0, 1.5f, 60}, {0, 1, 0}},
    {"capsule side", {3, 0.5f, 60}, {-1, 0, 0}, engine::kInfinity, true, "Pill", {0.5f, 0.5f, 60}, {1, 0, 0}},
    {"plane below", {30, 0, 0}, {0, -1, 0}, engine::kInfinity, true, "Floor", {30, -10, 0}, {0, 1, 0}},
    {"plane from below", {30, -20, 0}, {0, 1, 0}, engine::kInfinity, false, "", {}, {}},
};

TEST(Raycast, HitsTheNearestSurfaceWithPointAndNormal) {
    engine::Engine e;
    Load(e, kScene);
    for (const RayCase& c : kCases) {
        SCOPED_TRACE(c.name);
        engine::RaycastHit hit;
        const bool hits = engine::Physics::Raycast(c.origin, c.direction, hit, c.maxDistance);
        ASSERT_EQ(hits, c.hits);
        if (!hits) continue;
        EXPECT_EQ(hit.gameObject->name(), c.object);
        EXPECT_EQ(&hit.collider->gameObject(), hit.gameObject);
        EXPECT_NEAR(glm::length(hit.point - c.point), 0, 1e-5f);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 1e-5f);
        EXPECT_NEAR(hit.distance, glm::length(c.point - c.origin), 1e-4f);
    }
}

TEST(Raycast, LayerMasksAndTheIgnoreRaycastLayer) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "Box", "layer": 8, "components": [{"type": "BoxCollider"}]}
    ]})");
    engine::GameObject& box = Find(s, "Box");
    const Vec3 from{0, 5, 0}, down{0, -1, 0};
    // Bit n of the mask lets layer n through. The default mask leaves out layer 2; AllLayers or
    // naming its bit brings it back.
    struct Case {
        int layer;
        uint32_t mask;
        bool hits;
    };
    const Case cases[] = {
        {8, engine::Physics::DefaultRaycastLayers, true},
        {8, 1u << 8, true},
        {8, ~(1u << 8), false},
        {8, 0, false},
        {2, engine::Physics::DefaultRaycastLayers, false},
        {2, engine::Physics::AllLayers, true},
        {2, 1u << 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + " mask " + std::to_string(c.mask));
        // The same box changes layer in place, and the very next ray must go by the new one.
        box.SetLayer(c.layer);
        EXPECT_EQ(engine::Physics::Raycast(from, down, engine::kInfinity, c.mask), c.hits);
    }
}

TEST(Raycast, TriggersAreHitUnlessAskedNotTo) {
    engine::Engine e;
    Load(e, R"({"objects": [
        {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true}]}
    ]})");
    using Q = engine::QueryTriggerInteraction;
    const Vec3 from{0, 5, 0}, down{0, -1, 0};
    // The global setting, left as it is after loading, lets rays hit triggers.
    EXPECT_TRUE(engine::Physics::Raycast(from, down, engine::kInfinity, engine::Physics::AllLayers, Q::UseGlobal));
    EXPECT_TRUE(engine::Physics::Raycast(from, down, engine::kInfinity, engine::Physics::AllLayers, Q::Collide));
    EXPECT_FALSE(engine::Physics::Raycast(from, down, engine::kInfinity, engine::Physics::AllLayers, Q::Ignore));
}

TEST(Raycast, UnlimitedRayReachesAColliderTenThousandUnitsAway) {
    engine::Engine e;
    Load(e, R"({"objects": [
        {"name": "Far", "transform": {"position": [3, -2, 10000]}, "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]}
    ]})");
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(Vec3(3, -2, 0), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.gameObject->name(), "Far");
    // 10000 less half the box is 9999.5. Floats near there are about 0.001 apart, hence the wider
    // tolerance.
    EXPECT_NEAR(hit.distance, 9999.5f, 1e-2f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-6f);
    EXPECT_FALSE(engine::Physics::Raycast(Vec3(3, -2, 0), Vec3(0, 0, 1), 9999.0f));
}

TEST(Raycast, RaycastAllListsEveryHitNearestFirst) {
    engine::Engine e;
    // Listed as C, A, B, so load order cannot pass for order by distance. B is a trigger and is
    // counted too.
    Load(e, R"({"objects": [
        {"name": "C", "transform": {"position": [0, 0, 30]}, "components": [{"type": "BoxCollider"}]},
        {"name": "A", "transform": {"position": [0, 0, 10]}, "components": [{"type": "SphereCollider"}]},
        {"name": "B", "transform": {"position": [0, 0, 20]}, "components": [{"type": "BoxCollider", "isTrigger": true}]}
    ]})");
    const auto hits = engine::Physics::RaycastAll(engine::Ray(Vec3(0), Vec3(0, 0, 1)));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject->name(), "A");
    EXPECT_EQ(hits[1].gameObject->name(), "B");
    EXPECT_EQ(hits[2].gameObject->name(), "C");
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-5f);
}

TEST(Raycast, SeesAColliderMovedByAScriptAtOnce) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [{"name": "Box", "components": [{"type": "BoxCollider"}]}]})");
    // No frame runs between the move and the rays, so the new pose has to reach the queries by
    // itself: the old place is empty and the new one is hit.
    Find(s, "Box").transform().SetPosition(Vec3(10, 0, 0));
    EXPECT_FALSE(engine::Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0)));
    EXPECT_TRUE(engine::Physics::Raycast(Vec3(10, 5, 0), Vec3(0, -1, 0)));
}

}  // namespace
