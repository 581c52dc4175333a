/*
 * Turns the settings of a rope builder into a straight rope or rod in the scene. BuildStraight
 * makes the object, SetStraightPath lays its path, LimitResolution bounds its particle count, and
 * the finished blueprint then goes to the actor before the object is parented under the solver.
 * Pinning and filtering are separate steps for the caller once the rope is in a solver; before
 * that they do nothing. The codec at the top reads the cross-section of tube ropes from scene
 * files.
 */
#include "game/rope/rope_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"

using engine::Vec3;

namespace engine {

std::string Codec<particles::RopeSection>::Check(const nlohmann::json& v, CheckContext&) {
    // Every ring of the rope's tube has a vertex per side: the count sets the cost of drawing it.
    constexpr int64_t kMaxSides = 64;
    // A count written as 8.0 is a float to the JSON library, so it misses this branch and is
    // refused below.
    if (v.is_number_integer())
        return v.get<int64_t>() >= 3 && v.get<int64_t>() <= kMaxSides ? "" : "a section needs 3 to 64 sides";
    if (!v.is_array() || v.size() < 3 || v.size() > kMaxSides)
        return "expected a number of sides or a list of 3 to 64 [x, y] points";
    // Stops at the first bad point and names it by its index, counted from 0.
    for (size_t i = 0; i < v.size(); ++i)
        if (const std::string e = codec::Floats(v[i], 2, 2); !e.empty())
            return "section point " + std::to_string(i) + ": " + e;
    return "";
}

// Tests nothing itself: the value must have passed Check, or the conversions and the p[0] and p[1]
// lookups may fail.
void Codec<particles::RopeSection>::Read(const nlohmann::json& v, ResolveContext&, particles::RopeSection& out) {
    if (v.is_number_integer()) {
        out = particles::RopeSection::Circle(v.get<int>());
        return;
    }
    // The target may already hold a section, such as the Circle(8) a tube builder starts with; the
    // listed points must replace it, not follow it.
    out.vertices.clear();
    for (const auto& p : v) out.vertices.emplace_back(p[0].get<float>(), p[1].get<float>());
}

}  // namespace engine

namespace {
// At this value a pull of 10 newtons lengthens a link by 2 mm.
constexpr float kRopeStretchCompliance = 2e-4f;  // metres per newton per link
}  // namespace

void SetStraightPath(particles::RopeBlueprint& blueprint, Vec3 a, Vec3 b) {
    blueprint.path.Clear();
    // Both tangents lie along the line from a to b, which keeps the curve straight. With a at x =
    // 0 and b at x = 4, t is 1, so the handles between them sit at x = 1 and x = 3.
    const Vec3 t = (b - a) * 0.25f;
    auto point = [&](const char* name, Vec3 position) {
        particles::ControlPoint p;
        p.name = name;
        p.position = position;
        p.inTangent = -t;
        p.outTangent = t;
        p.normal = {0, 1, 0};
        p.mass = 0.1f;
        p.rotationalMass = 0.1f;
        p.thickness = 1;
        p.filter = 1;
        p.color = {1, 1, 1, 1};
        return p;
    };
    blueprint.path.AddControlPoint(point("A", a));
    blueprint.path.AddControlPoint(point("B", b));
    blueprint.path.Flush();
}

engine::ParticleSolver& CreateRopeSolver(engine::Scene& scene, int32_t substeps, engine::Vec3 gravity, float damping) {
    engine::GameObject& object = scene.CreateObject("solver");
    auto& s = object.AddComponent<engine::ParticleSolver>();
    auto& updater = object.AddComponent<engine::SolverUpdater>();
    updater.substeps = substeps;
    s.gravity = gravity;
    s.particleCollisions = false;
    s.distanceIterations = 8;
    s.pinIterations = 4;
    s.sleepThreshold = 0.001f;
    s.damping = damping;
    // Stays below the assignments, so that the values pushed are these and not the component's
    // defaults.
    s.PushSolverParameters();
    updater.AddSolver(s);
    return s;
}

int RopeBuilder::LimitResolution(particles::RopeBlueprint& blueprint, float length) {
    // The pool takes its share of the limit first; a negative pool counts as none.
    const int room = kMaxRopeParticles - std::max(blueprint.pooledParticles, 0);
    const double wanted = std::ceil(static_cast<double>(length) * std::max(blueprint.resolution, 0.0f));
    // Within the limit the blueprint is left as it is. The result is at least 2, one particle for
    // each end: 0.1 m at 5 per metre gives 1, reported as 2.
    if (!(wanted > room)) return static_cast<int>(std::max(wanted, 2.0));
    // A far tap or a huge resolution would cost every frame; a level never needs more.
    // One particle to spare: the blueprint rounds its count up.
    blueprint.resolution = static_cast<float>(room - 1) / std::max(length, 1e-3f);
    // The cap on the logged number keeps the cast to long long in range. As an example of the
    // limit, with room for 100, a 50 m rope at 10 per metre wants 500; its resolution drops to 99
    // / 50 = 1.98.
    engine::Log::Info("rope of " + std::to_string(static_cast<long long>(std::min(wanted, 1e15))) + " particles (" +
                      std::to_string(length) + " m) limited to " + std::to_string(room));
    return room;
}

namespace {

// The pins of a built rope: at `offsetA` on `bodyA` for its first particle and, when `bodyB`
// is pinned too, at `offsetB` on `bodyB` for its last; never breaking.
void PinEnds(engine::ParticleActor& rope, engine::ParticleCollider* bodyA, Vec3 offsetA, bool pinLast,
             engine::ParticleCollider* bodyB, Vec3 offsetB) {
    // An unloaded rope has no solver particles to pin, so the call leaves it unpinned without a
    // message.
    if (!rope.isLoaded() || rope.activeParticleCount() < 1) return;
    // Pinning again replaces the earlier pins instead of adding to them.
    rope.ClearPinBatches();
    engine::PinConstraintBatch batch;
    const float never = std::numeric_limits<float>::infinity();
    const engine::Quat identity(1, 0, 0, 0);
    batch.AddConstraint(rope.solverIndices()[0], bodyA, offsetA, identity, 0, 999, never);
    // The end is found from the active count, not the length of the index list, so a pooled
    // particle is not taken for it. A rope with one active particle gets both pins on that
    // particle.
    if (pinLast)
        batch.AddConstraint(rope.solverIndices()[static_cast<size_t>(rope.activeParticleCount() - 1)], bodyB, offsetB,
                            identity, 0, 999, never);
    // Has to match the number of constraints added above.
    batch.activeConstraintCount = pinLast ? 2 : 1;
    rope.AddPinBatch(batch);
}

}  // namespace

void RopeBuilder::PinRope(engine::ParticleActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                          Vec3 offsetA, Vec3 offsetB) {
    PinEnds(rope, bodyA, offsetA, true, bodyB, offsetB);
}

// The null body and empty offset are placeholders that PinEnds does not read when pinLast is
// false.
void RopeBuilder::PinRopeToWall(engine::ParticleActor& rope, engine::ParticleCollider* bodyA, Vec3 offsetA) {
    PinEnds(rope, bodyA, offsetA, false, nullptr, {});
}

// Needs a rope already in a solver. A filter holds the mask in its high 16 bits and the category
// bit in its low 16: 0xFFFF0400 is all categories and bit 10.
void RopeBuilder::SetRopeFilter(engine::ParticleActor& rope, uint32_t filter) {
    if (engine::ParticleSolver* s = rope.solver())
        for (int index : rope.solverIndices()) s->SetCollisionFilter(index, filter);
}

// Call before BuildStraight, which reads the solver handle to decide where the rope goes. A solver
// held earlier is let go of here, not destroyed.
void RopeBuilder::CreateSolver(float damping) {
    solver = engine::Ref<engine::ParticleSolver>(&CreateRopeSolver(scene(), solverSubsteps, solverGravity, damping));
}

template <typename ActorT, typename BlueprintT>
ActorT& RopeBuilder::BuildStraight(Vec3 pointA, Vec3 pointB, const BuildSettings& how) {
    engine::GameObject& object = scene().CreateObject(how.objectName);
    auto& actor = object.AddComponent<ActorT>();
    auto& line = object.AddComponent<engine::RopeLineRenderer>();
    engine::ActorMaterial(object).color = material;
    if (auto* smoother = object.GetComponent<engine::RopePathSmoother>()) smoother->decimation = 0.1f;
    line.uvScale = {1, 5};
    if (how.tubeSection) {
        auto& tube = object.AddComponent<engine::RopeExtrudedRenderer>();
        if (how.tubeOut) *how.tubeOut = engine::Ref<engine::RopeExtrudedRenderer>(&tube);
        tube.section = *how.tubeSection;
        tube.thicknessScale = how.tubeThickness;
        // Drawn only: a built rope flies out from where it was thrown, a torn one snaps back into its ends.
        tube.look.revealSeconds = 0.2f;
        tube.look.snapBackSeconds = 0.25f;
    }

    auto blueprint = std::make_shared<BlueprintT>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    // Must be set before LimitResolution, which subtracts the pool from the room.
    if (how.pooled) blueprint->pooledParticles = blueprintPooledParticles;
    // The new rope object stands at the world origin with no parent, so local is world.
    SetStraightPath(*blueprint, object.transform().InverseTransformPoint(pointA),
                    object.transform().InverseTransformPoint(pointB));
    // Needs the path and pool in place, and must come before SetBlueprint so that the actor gets
    // the lowered resolution. The returned count is not needed here.
    LimitResolution(*blueprint, blueprint->path.Length());
    // A little give lets the pins' offsets, which stretch a freshly thrown rope
    // by a few per cent, settle over a few steps instead of yanking the object.
    if (how.give) {
        // Resolved at compile time, so a rod type needs no rope() member; asking for give on a rod
        // has no effect.
        if constexpr (std::is_same_v<ActorT, engine::RopeActor>)
            actor.rope().stretchCompliance = kRopeStretchCompliance;
    }
    actor.SetBlueprint(blueprint);
    // Parenting waits until the path has been converted, because the conversion relies on the
    // object having no parent. Without a solver the object stays at the scene's root.
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);
    // Replaces the material colour given to the object above, so the caller's colour is the one
    // that remains.
    engine::ActorMaterial(object).color = how.color;
    return actor;
}

// Call once the rope has been built; one that is not loaded is reported with a rest length of 0.
void RopeBuilder::TraceBuilt(const engine::RopeActor& rope) {
    engine::Engine::Current().trace().Emit("rope", {{"action", "built"},
                                                    {"owner", gameObject().name()},
                                                    {"particles", rope.activeParticleCount()},
                                                    {"restLength", rope.isLoaded() ? rope.restLength() : 0.0f}});
}

// The template's body is in this source file, so other sources can link only against the pairs
// instantiated here. A new actor and blueprint pair needs its own line.
template engine::RopeActor& RopeBuilder::BuildStraight<engine::RopeActor, particles::RopeBlueprint>(
    Vec3, Vec3, const BuildSettings&);
template engine::RodActor& RopeBuilder::BuildStraight<engine::RodActor, particles::RodBlueprint>(Vec3, Vec3,
                                                                                                 const BuildSettings&);

// The settings point into this builder's section and renderer handle, so use them while the
// builder lives. BuildStraight fills the handle through tubeOut; pool and give keep their
// defaults, both on.
RopeBuilder::BuildSettings TubeRopeBuilder::TubeBuild(const char* objectName) {
    BuildSettings how;
    how.objectName = objectName;
    how.tubeSection = &section;
    how.tubeThickness = ropeThicknessMax;
    how.tubeOut = &ropeExtrudedRenderer;
    how.color = normalColor;
    return how;
}
