/*
 * Tests build a rope blueprint and static colliders with these helpers, then drive a Solver and
 * judge it by its raw particle arrays. TestBox closes the loop for a moving load: it writes its
 * state into the solver's CouplingBody, lets the solver step, and adds the velocity changes it
 * reads back to its own motion. The box owns its state between steps; the solver's copy is
 * overwritten at the start of each TestBox::Step. Register must run before the first Step, because
 * it fills in the body and collider indices the other calls use.
 */
#pragma once
// Shared helpers of the particle tests: small scenes and a minimal stand-in for a rigid body (the
// real bodies are Bullet's, wired by the engine's ParticleBodyCoupling later).

#include <cmath>
#include <cstdint>
#include <cstring>

#include "particles/rope.h"
#include "particles/solver.h"

namespace particles::test {

constexpr float kDt = 0.02f;
constexpr float kGravity = 9.81f;

/// A rope of `particleCount` particles along the straight line a -> b.
inline void MakeStraightRope(RopeBlueprint& bp, glm::vec3 a, glm::vec3 b, int particleCount, int pooled = 10,
                             float thickness = 0.05f) {
    bp.path.Clear();
    glm::vec3 t = (b - a) * 0.25f;
    ControlPoint pa;
    pa.name = "A";
    pa.position = a;
    pa.inTangent = -t;
    pa.outTangent = t;
    ControlPoint pb = pa;
    pb.name = "B";
    pb.position = b;
    bp.path.AddControlPoint(pa);
    bp.path.AddControlPoint(pb);
    bp.path.Flush();
    float length = glm::length(b - a);
    // The subtraction keeps resolution times length just under the wanted count: 100 particles
    // over 20 units give 4.9999, and 4.9999 * 20 = 99.998. A zero-length rope would divide by
    // zero, so it takes 1.
    bp.resolution = length > 0.0f ? static_cast<float>(particleCount) / length - 1e-4f : 1.0f;
    bp.thickness = thickness;
    bp.pooledParticles = pooled;
    bp.Generate();
}

/// A static point collider to pin to; it takes part in no collisions.
inline int AddPinPoint(Solver& solver, glm::vec3 at) {
    SimCollider c;
    c.shape = ColliderShape::Sphere(0.01f);
    c.pose.position = at;
    c.filter = 0;
    return solver.AddCollider(c);
}

inline int AddGround(Solver& solver, float friction = 0.5f) {
    SimCollider c;
    c.shape = ColliderShape::Plane();
    c.friction = friction;
    c.staticFriction = friction;
    return solver.AddCollider(c);
}

/// A box body integrated by the test itself: gravity, the solver's velocity changes, and an
/// optional ground at y = 0 with Coulomb friction. Rotation is locked when on the ground.
struct TestBox {
    float mass = 1.0f;
    glm::vec3 halfExtents{0.5f};
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
    bool ground = false;
    float groundFriction = 0.5f;
    int body = -1;
    int collider = -1;

    void Register(Solver& solver) {
        body = solver.AddBody();
        SimCollider c;
        c.shape = ColliderShape::Box(halfExtents);
        c.body = body;
        c.filter = MakeFilter(0xFFFE, 0x0002);  // does not collide with the ropes' category 0
        collider = solver.AddCollider(c);
        // Writes through both indices, so it has to follow AddBody and AddCollider.
        SyncToSolver(solver);
        solver.TeleportCollider(collider);
    }

    glm::mat3 InverseInertiaWorld() const {
        glm::vec3 e = halfExtents * 2.0f;
        // Solid box inertia from the full edge lengths: a unit cube of mass 1 gives (1 + 1) / 12 =
        // 1/6 on each axis, so its inverse is 6.
        glm::vec3 I = glm::vec3(e.y * e.y + e.z * e.z, e.x * e.x + e.z * e.z, e.x * e.x + e.y * e.y) * (mass / 12.0f);
        glm::mat3 R = glm::mat3_cast(rotation);
        return R * glm::mat3(glm::vec3(1.0f / I.x, 0, 0), glm::vec3(0, 1.0f / I.y, 0), glm::vec3(0, 0, 1.0f / I.z)) *
               glm::transpose(R);
    }

    void SyncToSolver(Solver& solver) {
        CouplingBody& b = solver.GetBody(body);
        b.inverseMass = 1.0f / mass;
        // Zero inverse inertia means pulls on a grounded box give it no spin, in step with
        // Integrate, which clears its angular velocity.
        b.inverseInertiaWorld = ground ? glm::mat3(0.0f) : InverseInertiaWorld();
        b.centerOfMass = position;
        b.rotation = rotation;
        b.linearVelocity = velocity;
        b.angularVelocity = angularVelocity;
        b.acceleration = glm::vec3(0.0f, -kGravity, 0.0f);
        solver.GetCollider(collider).pose = Pose{position, rotation};
    }

    void Integrate(Solver& solver, float dt) {
        const CouplingBody& b = solver.GetBody(body);
        // The deltas come from the solver step just run, so Integrate must follow solver.Step.
        // Gravity enters the box's own velocity only here.
        velocity += b.deltaLinearVelocity + glm::vec3(0.0f, -kGravity, 0.0f) * dt;
        angularVelocity += b.deltaAngularVelocity;
        if (ground) {
            angularVelocity = glm::vec3(0.0f);
            float bottom = position.y + velocity.y * dt - halfExtents.y;
            if (bottom <= 0.0f) {
                // Slows the fall so that the bottom lands exactly on y = 0. With a gap of 0.1, dt
                // 0.02 and a velocity of -10, the bottom would reach -0.1; the velocity becomes
                // -0.1 / 0.02 = -5.
                velocity.y = std::max(velocity.y, -(position.y - halfExtents.y) / dt);
                glm::vec2 vt(velocity.x, velocity.z);
                float speed = glm::length(vt);
                // Mass cancels out of Coulomb friction on a level ground: 0.5 * 9.81 * 0.02 takes
                // 0.0981 off the speed each step. A slower box stops dead instead of being pushed
                // backwards.
                float dv = groundFriction * kGravity * dt;
                vt = speed > dv ? vt * (1.0f - dv / speed) : glm::vec2(0.0f);
                velocity.x = vt.x;
                velocity.z = vt.y;
            }
        }
        position += velocity * dt;
        glm::quat dq = glm::quat(0.0f, angularVelocity.x, angularVelocity.y, angularVelocity.z) * rotation;
        rotation = glm::normalize(rotation + dq * (0.5f * dt));
    }

    void Step(Solver& solver, float dt, int substeps) {
        SyncToSolver(solver);
        solver.Step(dt, substeps);
        Integrate(solver, dt);
    }
};

/// FNV-1a over the bytes of the particle state.
inline uint64_t HashState(const Solver& solver) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, size_t bytes) {
        const unsigned char* c = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    };
    const ParticleData& p = solver.particles;
    // One running hash passes through the three arrays in turn, so their order matters. Bytes are
    // hashed, not values, so 0.0 and -0.0 count as different.
    add(p.positions.data(), p.positions.size() * sizeof(glm::vec3));
    add(p.velocities.data(), p.velocities.size() * sizeof(glm::vec3));
    add(p.orientations.data(), p.orientations.size() * sizeof(glm::quat));
    return h;
}

inline bool AllFinite(const Solver& solver) {
    for (int i = 0; i < solver.particles.Size(); ++i) {
        const glm::vec3& x = solver.particles.positions[i];
        const glm::vec3& v = solver.particles.velocities[i];
        if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z) || !std::isfinite(v.x) ||
            !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    }
    return true;
}

}  // namespace particles::test
