#pragma once
// The particle solver as scene components: a solver that owns the particles
// of the actors parented under it, the updater that steps solvers in the
// physics step, engine colliders seen by particles, and the coupling of a
// rigid body to the particles that are pinned to it or touch it.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "particles/solver.h"

namespace engine {

class ParticleActor;
class ParticleCollider;
class ParticleBodyCoupling;
class ParticleStitcher;
class ParticleAttachment;
class Rigidbody;
class Engine;
class TypeRegistry;

// Which actor, and which of its particles, a solver particle belongs to.
struct ParticleInActor {
    ParticleActor* actor = nullptr;
    int indexInActor = -1;
};

class ParticleSolver : public Behaviour {
public:
    // Scene-settable parameters; changes take effect with PushSolverParameters.
    Vec3 gravity{0, -9.81f, 0};
    float damping = 0;
    float sleepThreshold = 0;
    int distanceIterations = 1;
    int pinIterations = 1;
    bool particleCollisions = false;
    float collisionMargin = 0.05f;

    // Raised after every step with the step's contacts (solver space).
    StaticEvent<ParticleSolver*, const std::vector<particles::SolverContact>*> OnCollision;

    ParticleSolver();
    ~ParticleSolver() override;

    void Awake() override;
    void OnEnable() override;  // loads the actors already parented under it
    void OnDestroy() override;

    particles::Solver& solver() { return *solver_; }
    const particles::Solver& solver() const { return *solver_; }
    void PushSolverParameters();

    // Per-particle data by solver index.
    Vec3 GetVelocity(int solverIndex) const;
    void SetVelocity(int solverIndex, Vec3 velocityWorld);
    Vec3 GetPosition(int solverIndex) const;  // world space
    void SetCollisionFilter(int solverIndex, uint32_t filter);
    uint32_t GetCollisionFilter(int solverIndex) const;
    // Which actor a solver particle belongs to (null actor when none).
    ParticleInActor particleToActor(int solverIndex) const;
    // The collider component behind a solver collider index (null when gone).
    ParticleCollider* ColliderAt(int colliderIndex) const;
    // The solver collider index of a component, registering it with this solver on first use.
    int ColliderIndexOf(ParticleCollider& collider);

    // One physics step: colliders and bodies in, step, body velocity changes out, contacts raised.
    void StepSolver(float dt, int substeps);

    const std::vector<Ref<ParticleActor>>& actors() const { return actors_; }

    // Places the core solver's space at the object's world pose (rotation and position; scale ignored).
    void SyncSpace();
    // World pose of the solver's space.
    particles::Pose space() const;

private:
    friend class ParticleActor;
    friend class ParticleStitcher;
    friend class ParticleAttachment;
    void AddActor(ParticleActor& actor);
    void RemoveActor(ParticleActor& actor);
    void ReleaseEverything();
    void ReconcileColliders();
    void WriteColliders();
    void ApplyBodyChanges();
    void RemoveColliderSlot(size_t slot);
    int BodySlotFor(Rigidbody& body);

    std::unique_ptr<particles::Solver> solver_;
    std::vector<Ref<ParticleActor>> actors_;
    struct ColliderSlot {
        Ref<ParticleCollider> collider;
        int index = -1;  // in the core solver
        int body = -1;   // coupling body slot, or -1
    };
    std::vector<ColliderSlot> colliders_;
    struct BodySlot {
        Ref<Rigidbody> body;
        Ref<ParticleBodyCoupling> coupling;
        int index = -1;  // in the core solver
        bool used = false;
        bool movable = false;  // the particles may change its velocity this step
    };
    std::vector<BodySlot> bodies_;
    // Stitchers and attachments whose data is in this solver.
    std::vector<Ref<ParticleStitcher>> stitchers_;
    std::vector<Ref<ParticleAttachment>> attachments_;
    uint64_t seenColliderVersion_ = 0;
    int64_t lastStep_ = -1;  // the engine's physics step this solver last stepped in
};

// Steps its solvers once per physics step, each in `substeps` small steps.
class SolverUpdater : public Behaviour {
public:
    int substeps = 8;
    std::vector<Ref<ParticleSolver>> solvers;

    void AddSolver(ParticleSolver& solver);
    void OnEnable() override;
    void OnDisable() override;

private:
    bool warnedSubsteps_ = false;
};

// Makes the engine collider on the same object (box, sphere, capsule, plane)
// collide with particles and hold pins.
class ParticleCollider : public Behaviour {
public:
    uint32_t filter = 0xFFFF0001u;
    float friction = 0.3f;
    float thickness = 0;
    // Contacts with particles are reported but the particles are not pushed (a sensor).
    bool sensor = false;

    // The engine collider it mirrors (the first on the object).
    class Collider* collider() const;
    // The coupling of the rigid body this collider moves with, if any.
    class ParticleBodyCoupling* coupling() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleSolver;
    bool warnedNoCollider_ = false;
};

// Couples the rigid body on the same object to the particles.
class ParticleBodyCoupling : public Behaviour {
public:
    // When true nothing the particles do moves the body (pins still hold the particles).
    bool kinematicForParticles = false;

    Rigidbody* rigidbody() const;
};

// Registers the particle components and their scene-settable fields.
void RegisterParticleTypes(TypeRegistry& registry);
// Adds the particle step phase (order 50, before the rigid bodies) to the engine, once per
// engine; the first SolverUpdater or ParticleSolver to be enabled calls it, so calling it is optional.
void InstallParticles(Engine& engine);

inline constexpr int kParticlePhaseOrder = 50;

}  // namespace engine
