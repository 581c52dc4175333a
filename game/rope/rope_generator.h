#pragma once
// Builds, watches and cuts the rope of one rope puller: the rope goes from the
// puller's holder to the object to pull, pinned at both ends; its strain shows
// as colour and thickness and tears it after staying over the level's limit.

#include <memory>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "game/frame/event_manager.h"
#include "particles/components/actors.h"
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

// The solver object that the rope generators make when the scene has none for them: a
// ParticleSolver with its SolverUpdater, set as generated ropes want them.
// Gives a generated rope's blueprint its path: two control points "A" at `a` and "B" at `b`
// (in the rope object's space) with the tangents, masses and filter of every generated rope.
void SetStraightPath(particles::RopeBlueprint& blueprint, engine::Vec3 a, engine::Vec3 b);

engine::ParticleSolver& CreateRopeSolver(engine::Scene& scene, int32_t substeps, engine::Vec3 gravity, float damping);

class RopeGenerator : public engine::Behaviour {
public:
    // The most particles a rope of a level holds, pool included (the same bound as a
    // rope authored in a scene): a level's ropes span its field at a few particles a metre.
    static constexpr int kMaxRopeParticles = engine::RopeActor::kMaxParticles;
    // Content bounds of the blueprint fields.
    static constexpr int kMaxResolution = 50;  // particles per metre
    static constexpr int32_t kMaxPooledParticles = 512;
    static constexpr int32_t kMaxSubsteps = 64;  // solver substeps a rope's content may ask for
    // Lowers the blueprint's resolution so a rope of `length` fits kMaxRopeParticles
    // (logged when it does); returns the particles the rope will have.
    static int LimitResolution(particles::RopeBlueprint& blueprint, float length);

    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Ref<engine::RopeActor> rope;
    engine::Color material{1, 1, 1, 1};
    float blueprintResolution = 0;
    float blueprintThickness = 0;
    float ropeThicknessMax = 0;
    float ropeThicknessMin = 0;
    int32_t blueprintPooledParticles = 0;
    int32_t solverSubsteps = 8;
    engine::Vec3 solverGravity{0, 0, 0};
    engine::Ref<engine::ParticleSolver> solver;
    float ropeStrainMaxValueBeforeTearing = 1.75f;
    engine::Color normalColor{0, 1, 0, 1};
    engine::Color tensionColor{1, 0, 0, 1};
    particles::RopeSection section = particles::RopeSection::Circle(8);
    float retractMultiple = 0;
    engine::Ref<engine::RopeExtrudedRenderer> ropeExtrudedRenderer;
    bool updateThickness = false;
    engine::RoutineHandle cutRopeRoutine;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    engine::RopeActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                    engine::ParticleCollider* end);
    static void PinRope(engine::RopeActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                        engine::Vec3 offsetA, engine::Vec3 offsetB);
    void CreateSolver();
    void Cut();
    // A strain tear: cuts this rope and every other rope that waits to tear for its strain.
    void CutWithOverStrainedRopes();
    void CheckStrain();
    void RopeColorThicknessAdjuster();
    engine::Routine WaitAndCut();
    engine::Routine WaitAndApplyStrainValue();
    void AddedRope(engine::Vec3 d, engine::GameObject* ropePuller);
    void Started();
    void Cleared();
    void GameOver();

    // The rope's current length over its rest length (1 = unstretched, 0 without a rope).
    float Strain() const;
    // A rope was built and has not been cut since.
    bool HasIntactRope() const;

private:
    bool ropeCut_ = false;
    bool refusalReported_ = false;
    double lastTearStep_ = -1;  // fixed-step time of this rope's last tear
    std::vector<engine::RoutineHandle> pendingCuts_;
};
