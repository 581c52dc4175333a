// Particle-collider contacts: the per-step report, shapes, filters, friction and moving colliders.

#include <gtest/gtest.h>

#include "particle_test_support.h"

namespace particles {
namespace {

using test::kDt;

TEST(Contacts, ParticleOnTheGroundIsReportedWithItsActorIndex) {
    Solver solver;
    int ground = test::AddGround(solver);
    solver.GetCollider(ground).owner = 0xABCDu;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f, 0.05f, 0.0f), glm::vec3(2.0f, 0.05f, 0.0f), 10);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    for (int s = 0; s < 20; ++s) solver.Step(kDt, 8);
    int found = 0;
    for (const SolverContact& c : solver.Contacts()) {
        // The report also holds candidates that are within the margin but not touching, so the
        // distance has to be checked before a contact counts.
        if (c.collider != ground || c.distance >= 0.01f) continue;
        // c.particle is not a solver index; SimplexParticle turns it into one before the particle
        // arrays are read.
        int p = solver.SimplexParticle(c.particle);
        EXPECT_EQ(solver.particles.actorIds[p], rope.ActorId());
        // actorIndices is the inverse of SolverIndices: going from solver index to actor index and
        // back must give the same particle.
        int k = solver.particles.actorIndices[p];
        EXPECT_EQ(rope.SolverIndices()[k], p);
        EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
        // The point lies on the collider's surface, at y = 0, and not at the particle's centre,
        // which is at 0.05.
        EXPECT_NEAR(c.point.y, 0.0f, 1e-5f);
        EXPECT_EQ(solver.ColliderOwner(c.collider), 0xABCDu);
        ++found;
    }
    // One touching contact for each of the ten particles. The count also fails the test if the
    // loop above skipped everything.
    EXPECT_EQ(found, 10);
    EXPECT_NEAR(rope.GetParticlePosition(3).y, 0.05f, 1e-3f);
}

// The search skips blocks of particles that lie wholly beyond a still plane's reach: a rope
// standing on the plane along its normal (two blocks, one touching, one far) must still get a
// candidate for exactly the particles within the margin, however the plane is tilted.
TEST(Contacts, ParticlesWithinReachOfATiltedPlaneAreFoundNextToFarOnes) {
    for (float tilt : {0.0f, 0.3f, -1.2f, 2.5f}) {
        SCOPED_TRACE(tilt);
        Solver solver;
        SimCollider plane;
        plane.shape = ColliderShape::Plane();
        // The axis leans away from z, so the tilted normal gets a part along every world axis.
        plane.pose.rotation = glm::angleAxis(tilt, glm::normalize(glm::vec3(0.2f, 0.0f, 1.0f)));
        solver.AddCollider(plane);
        glm::vec3 n = plane.pose.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        RopeBlueprint bp;
        // Subtracting n * dot(n, (3, 0, 0)) leaves the part of (3, 0, 0) that lies in the plane.
        // It moves the rope sideways without changing its height, so the ends stand 0.06 and 12
        // above the plane.
        test::MakeStraightRope(
            bp, n * 0.06f + glm::vec3(3.0f, 0.0f, 0.0f) - n * glm::dot(n, glm::vec3(3.0f, 0.0f, 0.0f)),
            n * 12.0f + glm::vec3(3.0f, 0.0f, 0.0f) - n * glm::dot(n, glm::vec3(3.0f, 0.0f, 0.0f)), 128, 0);
        RopeSim rope;
        rope.LoadBlueprint(solver, bp);
        ASSERT_GT(rope.ActiveParticleCount(), 64);
        size_t expected = 0;  // at rest: the margin is the collision margin alone
        for (int k = 0; k < rope.ActiveParticleCount(); ++k) {
            int i = rope.SolverIndices()[k];
            // The plane passes through the origin, so dot(n, position) is the centre's height
            // above it. At 0.06 with radius 0.05 the gap is 0.01. This is counted before the step,
            // which moves the particles.
            float gap = glm::dot(n, solver.particles.positions[i]) - solver.particles.radii[i];
            expected += gap < solver.parameters.collisionMargin ? 1u : 0u;
        }
        solver.Step(kDt, 8);
        // Guards the comparison below against passing with nothing expected and nothing found.
        EXPECT_GE(expected, 1u);
        EXPECT_EQ(solver.Contacts().size(), expected);
    }
}

TEST(Contacts, FiltersDecideWhichCollidersParticlesMeet) {
    Solver solver;
    int ground = test::AddGround(solver);
    // The first argument is the mask of categories to meet, the second the own category. The
    // ground accepts all sixteen, so the particles' masks alone decide: 0x0400 & 0x0400 is set,
    // 0x0001 & 0x0400 is not.
    solver.GetCollider(ground).filter = MakeFilter(0xFFFF, 0x0400);  // category 10
    int a = solver.AllocateParticle(), b = solver.AllocateParticle();
    for (int i : {a, b}) {
        solver.particles.active[i] = 1;
        // Using the index as x keeps the two particles a unit or more apart, so they fall
        // independently.
        solver.particles.positions[i] = glm::vec3(static_cast<float>(i), 0.5f, 0.0f);
    }
    solver.particles.filters[a] = MakeFilter(0x0400, 0x0001);  // meets category 10
    solver.particles.filters[b] = MakeFilter(0x0001, 0x0001);  // does not
    for (int s = 0; s < 50; ++s) solver.Step(kDt, 8);
    EXPECT_NEAR(solver.particles.positions[a].y, 0.05f, 1e-3f);
    EXPECT_LT(solver.particles.positions[b].y, -1.0f);
}

TEST(Contacts, EveryShapeStopsAFallingParticleOnItsSurface) {
    struct Case {
        ColliderShape shape;
        float top;  // height of the shape's top at x = z = 0
    };
    // Boxes take half extents, so the top is at 0.25. The capsule's last argument is its axis: 0
    // lays it along x, and its top is then just the radius.
    const Case cases[] = {
        {ColliderShape::Sphere(0.5f), 0.5f},
        {ColliderShape::Box(glm::vec3(0.5f, 0.25f, 0.5f)), 0.25f},
        {ColliderShape::Capsule(0.2f, 1.0f, 0), 0.2f},
        {ColliderShape::Plane(), 0.0f},
    };
    for (const Case& c : cases) {
        Solver solver;
        SimCollider col;
        col.shape = c.shape;
        col.staticFriction = 1.0f;
        solver.AddCollider(col);
        int i = solver.AllocateParticle();
        solver.particles.active[i] = 1;
        // Straight above the centre, so on the sphere and the capsule the particle comes to rest
        // balanced on the highest point.
        solver.particles.positions[i] = glm::vec3(0.0f, 2.0f, 0.0f);
        for (int s = 0; s < 100; ++s) solver.Step(kDt, 8);
        EXPECT_NEAR(solver.particles.positions[i].y, c.top + 0.05f, 2e-3f) << static_cast<int>(c.shape.type);
    }
}

TEST(Contacts, AFastParticleNeverPassesThroughOrEndsInsideAThinStaticWall) {
    // Walls across x = 0 and a particle (radius 0.05) thrown at them along +x without gravity: in
    // one substep its path enters the wall and ends past its middle or beyond it, where the
    // closest point is on the far face. It must stay on the near side, outside the wall.
    struct Case {
        const char* name;
        ColliderShape shape;
        float speed;  // units/s; 8 substeps of 1/400 s
    };
    // Per substep the particle covers speed / 400: 0.3, 0.375, 0.3 and 0.5 units, against walls
    // 0.04, 0.5, 0.06 and 0.2 thick.
    const Case cases[] = {
        {"thin box, through in one substep", ColliderShape::Box(glm::vec3(0.02f, 2.0f, 2.0f)), 120.0f},
        {"box, past its middle", ColliderShape::Box(glm::vec3(0.25f, 2.0f, 2.0f)), 150.0f},
        {"thin capsule across the path", ColliderShape::Capsule(0.03f, 4.0f, 1), 120.0f},
        {"small sphere", ColliderShape::Sphere(0.1f), 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solver solver;
        solver.parameters.gravity = glm::vec3(0.0f);
        SimCollider wall;
        wall.shape = c.shape;
        wall.friction = wall.staticFriction = 0.0f;
        solver.AddCollider(wall);
        int i = solver.AllocateParticle();
        solver.particles.active[i] = 1;
        solver.particles.positions[i] = glm::vec3(-1.5f, 0.0f, 0.0f);
        solver.particles.velocities[i] = glm::vec3(c.speed, 0.0f, 0.0f);
        // The capsule stands along y, so across x it reaches as far as its radius, like the
        // sphere.
        float nearFace = -(c.shape.type == ShapeType::Box ? c.shape.halfExtents.x : c.shape.radius);
        for (int s = 0; s < 20; ++s) {
            solver.Step(kDt, 8);
            // Written as a negated comparison so that a NaN position fails too. It is checked
            // after every step, since a particle could pass through and come back.
            if (!(solver.particles.positions[i].x < nearFace)) {
                ADD_FAILURE() << "through the wall at step " << s << ": x = " << solver.particles.positions[i].x;
                break;
            }
            // The depth is in particle radii, so 0.05 allows an overlap of 0.0025 units.
            if (!(solver.DeepestStaticPenetration().depth < 0.05f)) {
                ADD_FAILURE() << "inside the wall at step " << s;
                break;
            }
        }
    }
}

TEST(Contacts, TheDeepestStaticPenetrationIsInParticleRadii) {
    Solver solver;
    SimCollider box;
    box.shape = ColliderShape::Box(glm::vec3(1.0f));
    int c = solver.AddCollider(box);
    // The copy sits in the same place, so the free particle is just as deep in it; only its body
    // keeps it out of the result.
    SimCollider moving = box;  // a collider on a body is not static: left out
    moving.body = solver.AddBody();
    solver.AddCollider(moving);
    int held = solver.AllocateParticle(), free = solver.AllocateParticle();
    for (int i : {held, free}) solver.particles.active[i] = 1;
    solver.particles.positions[free] = glm::vec3(0.0f, 0.95f, 0.0f);  // centre 0.05 inside: 1 + 0.05 / 0.05
    // At the box's centre it would be 1 + 1 / 0.05 = 21 radii deep, so it would win if it were
    // counted.
    solver.particles.positions[held] = glm::vec3(0.0f);               // held in place: left out
    solver.particles.invMasses[held] = 0.0f;
    Solver::Penetration p = solver.DeepestStaticPenetration();
    EXPECT_NEAR(p.depth, 2.0f, 1e-4f);
    EXPECT_EQ(p.particle, free);
    EXPECT_EQ(p.collider, c);
    // 0.2 above the top face is more than the radius 0.05, so nothing overlaps: the depth is
    // exactly 0 and the particle -1. No step is needed, as the query reads the current positions.
    solver.particles.positions[free] = glm::vec3(0.0f, 1.2f, 0.0f);
    EXPECT_EQ(solver.DeepestStaticPenetration().depth, 0.0f);
    EXPECT_EQ(solver.DeepestStaticPenetration().particle, -1);
}

TEST(Contacts, FrictionHoldsAParticleOnASlopeAndLetsItSlideWithout) {
    for (float mu : {1.0f, 0.0f}) {
        Solver solver;
        SimCollider slope;
        slope.shape = ColliderShape::Plane();
        // A slope holds a particle while mu is at least tan 20 deg = 0.36, so 1 sticks and 0
        // slides.
        slope.pose.rotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 0, 1));
        slope.friction = mu;
        slope.staticFriction = mu;
        solver.AddCollider(slope);
        int i = solver.AllocateParticle();
        solver.particles.active[i] = 1;
        // One radius along the slope's own normal, not along world y, so the particle starts just
        // touching and does not drop first.
        solver.particles.positions[i] = slope.pose.TransformPoint(glm::vec3(0.0f, 0.05f, 0.0f));
        for (int s = 0; s < 100; ++s) solver.Step(kDt, 8);
        float moved =
            glm::length(solver.particles.positions[i] - slope.pose.TransformPoint(glm::vec3(0.0f, 0.05f, 0.0f)));
        if (mu > 0.0f)
            EXPECT_LT(moved, 0.01f);
        else
            EXPECT_GT(moved, 1.0f);  // g sin 20 deg t^2 / 2 = 6.7 units over 2 s
    }
}

TEST(Contacts, MovingKinematicColliderPushesParticles) {
    Solver solver;
    solver.parameters.gravity = glm::vec3(0.0f);
    SimCollider wall;
    wall.shape = ColliderShape::Box(glm::vec3(0.1f, 1.0f, 1.0f));
    wall.pose.position = glm::vec3(-1.0f, 0.0f, 0.0f);
    int c = solver.AddCollider(wall);
    int i = solver.AllocateParticle();
    solver.particles.active[i] = 1;
    for (int s = 0; s < 50; ++s) {
        // The pose is moved by hand before each step. The wall's front starts at -0.9 and reaches
        // the particle's near side at -0.05 after about 21 steps.
        solver.GetCollider(c).pose.position.x += 0.04f;  // 2 units/s
        solver.Step(kDt, 8);
    }
    // After 50 x 0.04 = 2 units the wall's centre is at 1.0; half its thickness and the particle's
    // radius come on top. The tolerance works both ways: the particle may neither sink in nor be
    // thrown ahead.
    EXPECT_NEAR(solver.particles.positions[i].x, 1.0f + 0.1f + 0.05f, 0.02f);
}

}  // namespace
}  // namespace particles
