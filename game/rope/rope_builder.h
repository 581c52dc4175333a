#pragma once
// What every rope builder of the game shares: the blueprint and solver settings
// its content gives (RopeBuilder), the look of a rope drawn as a tube that shows
// its strain (TubeRopeBuilder), and the building of a straight rope or rod
// between two points, its solver and its pins. RopeGenerator (the pullers'),
// RopeGeneratorDragging (the hand-dragged ropes), RopeGeneratorNew and
// RodGenerator (the wall ropes) build on it, so every rope of the game is made
// one way.

#include <cstdint>
#include <type_traits>

#include "engine/content/codecs.h"
#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "game/frame/event_manager.h"
#include "particles/components/actors.h"
#include "particles/components/field_bounds.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"

namespace engine {
// A rope's cross-section in scene files: a number of sides (a regular polygon
// of unit radius) or a list of [x, y] vertices.
template <>
struct Codec<particles::RopeSection> {
    static std::string Check(const nlohmann::json& v, CheckContext&);
    static void Read(const nlohmann::json& v, ResolveContext&, particles::RopeSection& out);
};
}  // namespace engine

// Gives a generated rope's blueprint its path: two control points "A" at `a` and "B" at `b`
// (in the rope object's space) with the tangents, masses and filter of every generated rope.
void SetStraightPath(particles::RopeBlueprint& blueprint, engine::Vec3 a, engine::Vec3 b);

// The solver object that the rope builders make when the scene has none for them: a
// ParticleSolver with its SolverUpdater, set as generated ropes want them.
engine::ParticleSolver& CreateRopeSolver(engine::Scene& scene, int32_t substeps, engine::Vec3 gravity, float damping);

class RopeBuilder : public engine::Behaviour {
public:
    // The most particles a rope of a level holds, pool included (the same bound as a
    // rope authored in a scene): a level's ropes span its field at a few particles a metre.
    static constexpr int kMaxRopeParticles = engine::RopeActor::kMaxParticles;
    // Content bounds of the blueprint fields.
    static constexpr int kMaxResolution = 50;  // particles per metre
    static constexpr int32_t kMaxPooledParticles = 512;
    static constexpr int32_t kMaxSubsteps = 64;  // solver substeps a rope's content may ask for
    // The collision filters of built ropes: every category in the mask; a rope of a puller,
    // a dragged rope and a wall rope are category 0, a rope between two objects category 10.
    static constexpr uint32_t kRopeFilter = 0xFFFF0001u;
    static constexpr uint32_t kBetweenObjectsFilter = 0xFFFF0400u;

    // Lowers the blueprint's resolution so a rope of `length` fits kMaxRopeParticles
    // (logged when it does); returns the particles the rope will have.
    static int LimitResolution(particles::RopeBlueprint& blueprint, float length);
    // Pins the rope's first particle to `bodyA` at `offsetA` and its last to `bodyB` at `offsetB`.
    static void PinRope(engine::ParticleActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                        engine::Vec3 offsetA, engine::Vec3 offsetB);
    // Pins only the rope's first particle, to `bodyA` at `offsetA`.
    static void PinRopeToWall(engine::ParticleActor& rope, engine::ParticleCollider* bodyA, engine::Vec3 offsetA);
    // Sets the collision filter of every particle the rope holds in its solver.
    static void SetRopeFilter(engine::ParticleActor& rope, uint32_t filter);

    engine::Color material{1, 1, 1, 1};
    float blueprintResolution = 0;
    float blueprintThickness = 0;
    int32_t blueprintPooledParticles = 0;
    int32_t solverSubsteps = 8;
    engine::Vec3 solverGravity{0, 0, 0};
    engine::Ref<engine::ParticleSolver> solver;

protected:
    // How BuildStraight makes the rope: the blueprint's pool from blueprintPooledParticles (rods
    // keep their blueprint's own), a little give along the rope, and a tube renderer.
    struct BuildSettings {
        const char* objectName = "rope";
        bool pooled = true;
        bool give = true;
        // When set, the rope is drawn as a tube too: section, thickness and the renderer's handle.
        const particles::RopeSection* tubeSection = nullptr;
        float tubeThickness = 0;
        engine::Ref<engine::RopeExtrudedRenderer>* tubeOut = nullptr;
        // The rope's colour once built.
        engine::Color color{1, 1, 1, 1};
    };
    // Makes this builder a solver of its own (CreateRopeSolver) with its substeps and gravity.
    void CreateSolver(float damping);
    // A new object holding a straight rope (or rod) from world point `a` to `b`, with its line
    // renderer in `material`, loaded into `solver` when there is one. No pins, no filter.
    template <typename ActorT, typename BlueprintT>
    ActorT& BuildStraight(engine::Vec3 a, engine::Vec3 b, const BuildSettings& how);
    // The trace's "rope" "built" line for a rope this builder made.
    void TraceBuilt(const engine::RopeActor& rope);
};

// The ropes drawn as a tube whose colour and thickness may show their strain: the
// pullers' ropes and the wall ropes.
class TubeRopeBuilder : public RopeBuilder {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    float ropeThicknessMax = 0;
    float ropeThicknessMin = 0;
    float ropeStrainMaxValueBeforeTearing = 1.75f;
    engine::Color normalColor{0, 1, 0, 1};
    engine::Color tensionColor{1, 0, 0, 1};
    particles::RopeSection section = particles::RopeSection::Circle(8);
    engine::Ref<engine::RopeExtrudedRenderer> ropeExtrudedRenderer;

protected:
    // The settings of BuildStraight for a tube rope: drawn with `section`, coloured normalColor.
    BuildSettings TubeBuild(const char* objectName);
};

// A member of a base class as a member of T, as the type registry takes fields.
template <typename T, typename F, typename B>
constexpr F T::*AsFieldOf(F B::*member) {
    return member;
}

// Registers the content fields every rope builder shares, in the order the scenes know them;
// `withSolver` adds the scene's solver as a field.
template <typename T>
void RopeBuilderFields(engine::TypeBuilder<T>& type, bool withSolver) {
    type.Field("material", AsFieldOf<T>(&RopeBuilder::material))
        .template FieldWith<engine::InRange<0, RopeBuilder::kMaxResolution>>(
            "blueprintResolution", AsFieldOf<T>(&RopeBuilder::blueprintResolution))
        .template FieldWith<engine::Within<engine::bounds::kRopeThickness>>(
            "blueprintThickness", AsFieldOf<T>(&RopeBuilder::blueprintThickness));
    if constexpr (std::is_base_of_v<TubeRopeBuilder, T>)
        type.template FieldWith<engine::Within<engine::bounds::kThicknessScale>>(
                "ropeThicknessMax", AsFieldOf<T>(&TubeRopeBuilder::ropeThicknessMax))
            .template FieldWith<engine::Within<engine::bounds::kThicknessScale>>(
                "ropeThicknessMin", AsFieldOf<T>(&TubeRopeBuilder::ropeThicknessMin));
    type.template FieldWith<engine::WholeInRange<0, RopeBuilder::kMaxPooledParticles>>(
            "blueprintPooledParticles", AsFieldOf<T>(&RopeBuilder::blueprintPooledParticles))
        .template FieldWith<engine::WholeInRange<1, RopeBuilder::kMaxSubsteps>>(
            "solverSubsteps", AsFieldOf<T>(&RopeBuilder::solverSubsteps))
        .template FieldWith<engine::WithinEach<engine::bounds::kGravity>>("solverGravity",
                                                                          AsFieldOf<T>(&RopeBuilder::solverGravity));
    if (withSolver) type.Field("solver", AsFieldOf<T>(&RopeBuilder::solver));
    if constexpr (std::is_base_of_v<TubeRopeBuilder, T>)
        type.template FieldWith<engine::Within<engine::bounds::kTearStrain>>(
                "ropeStrainMaxValueBeforeTearing", AsFieldOf<T>(&TubeRopeBuilder::ropeStrainMaxValueBeforeTearing))
            .Field("normalColor", AsFieldOf<T>(&TubeRopeBuilder::normalColor))
            .Field("tensionColor", AsFieldOf<T>(&TubeRopeBuilder::tensionColor))
            .Field("section", AsFieldOf<T>(&TubeRopeBuilder::section));
}
