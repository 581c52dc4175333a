#pragma once
// The particle solver: particles in structure-of-arrays form, the constraints of its actors, its
// colliders and coupled bodies, and the XPBD step.
//
// Step(dt, substeps) is a short list of named phases over flat arrays:
//
//   BeginStep        validate input, take the solver-space poses of colliders, bodies and
//                    attachment targets, build the list of active particles, find the runs of
//                    each rope's links when they changed
//   FindContacts     particle-collider candidate pairs and particle-particle pairs, once per step
//   per substep h = dt / substeps:
//     MoveColliders  colliders swept from last step's pose to this step's pose
//     RampRestLengths  reeled links' rest lengths at this substep's share of the change
//     Predict        v += (g + f / m) h, damping, x_prev = x, x += v h (and coupled body proxies);
//                    after the first substep it runs in one pass with the previous substep's
//                    UpdateVelocities (UpdateVelocitiesAndPredict)
//     Solve          pins to immovable targets, attachments, stitches, distances (chain order),
//                    bending, stretch-shear, bend-twist, shape matching, pins to movable bodies,
//                    tethers, particle collisions, collider contacts; each repeated for its
//                    iteration count (one by default)
//     UpdateVelocities  v = (x - x_prev) / h, sleep, body proxy velocities
//   EndStep          contact report, body velocity changes, NaN guard, clear external forces
//
// The phases hand their working data on in a StepContext (step_context.h); they live by concern
// in solver.cpp (the step and the registry), contacts.cpp, solve.cpp (the constraint dispatch),
// chains.cpp, kernels.cpp (batched kernels) and integrate.cpp.
//
// Ropes solve each run of links as one tridiagonal system (J W J^T + alpha/h^2) lambda = -C by the
// Thomas algorithm: a Newton step on the whole chain in O(n), so a rope is as stiff after one
// iteration as a link-by-link sweep after many (see SolveChainRun).
//
// Ordering carries corrections: pins to immovable targets come first and a pin to a body that the
// particles move comes after the actor's distances, as the last link of the chain. A particle
// pinned with zero compliance to a collider that particles cannot move counts as infinitely heavy
// for every other constraint during the step. Cloth distances are stored in a coloured order
// (see ClothSim) so that consecutive projections share no particle.
//
// Nothing allocates in a step once the arrays have reached their working size (contacts and
// particle pairs keep their capacity). Actors, stitchers and attachments must be destroyed before
// the solver they live in. The same input gives the same state bit for bit: no threads,
// no unordered containers, a fixed order everywhere. Non-finite values never survive a step: a bad
// particle is put back where the step began with zero velocity, bad bodies and colliders are left
// out of the step, and each kind of fault is reported once through `log`.

#include <cstdint>
#include <string>
#include <vector>

#include "particles/check.h"
#include "particles/collider.h"
#include "particles/constraints.h"
#include "particles/step_context.h"
#include "particles/types.h"

namespace particles {

class Actor;

enum class ActorKind : uint8_t { None, Rope, Rod, Cloth, SoftBody };

/// Iterations per substep of each constraint type.
struct IterationCounts {
    int pin = 1;
    int attachment = 1;
    int stitch = 1;
    int distance = 1;
    int bending = 1;
    int stretchShear = 1;
    int bendTwist = 1;
    int shapeMatching = 1;
    int tether = 1;
    int particleCollision = 1;
    int collision = 1;

    int Max() const;
};

struct SolverParameters {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};  ///< world space
    float damping = 0.0f;                   ///< 1/s; v *= 1 / (1 + damping h) per substep
    float sleepThreshold = 0.0f;            ///< particles slower than this (units/s) stay where they were
    float maxVelocity = 1000.0f;            ///< particle speeds are clamped to this
    float collisionMargin = 0.05f;          ///< extra distance at which contacts are found
    bool particleCollisions = false;        ///< particle-against-particle collisions (hashed grid)
    float particleFriction = 0.1f;
    IterationCounts iterations;
};

/// The particles, one entry per solver index. Slots that are free or pooled are inactive.
struct ParticleData {
    std::vector<glm::vec3> positions;          ///< solver space
    std::vector<glm::vec3> previousPositions;  ///< at the start of the current substep
    std::vector<glm::vec3> velocities;
    std::vector<glm::vec3> externalForces;  ///< accumulated until the next step, solver space
    std::vector<float> invMasses;
    std::vector<float> radii;
    std::vector<uint32_t> filters;
    std::vector<glm::quat> orientations;  ///< used by rods
    std::vector<glm::quat> previousOrientations;
    std::vector<glm::vec3> angularVelocities;
    std::vector<float> invRotationalMasses;  ///< 0: orientation not simulated
    std::vector<uint8_t> active;
    std::vector<int> actorIds;      ///< particle -> actor id (-1 none)
    std::vector<int> actorIndices;  ///< particle -> index within its actor

    int Size() const { return static_cast<int>(positions.size()); }
};

/// A link whose rest length changed since the last step, moved from `from` to `to` across the substeps.
struct RestLengthRamp {
    int link = -1;  ///< index into ActorConstraints::distances
    int p0 = -1;    ///< the link's particles: a ramp whose link was rebuilt since is skipped
    int p1 = -1;
    float from = 0.0f;
    float to = 0.0f;
};

/// Constraints owned by one actor. Compliance is in m/N (inverse stiffness), 0 = rigid.
struct ActorConstraints {
    std::vector<DistanceConstraint> distances;
    /// Ends of the colour runs of `distances`: no two constraints of one run share a particle, so
    /// a run is solved four at a time with the same result as one by one. Empty: one by one.
    std::vector<int> distanceColours;
    /// Rest-length changes of the next step: spreading them over its substeps makes a reeled rope
    /// move at the reel speed; a jump taken in the first substep gave the rope and what it pulls a
    /// velocity of change / substep (8 times the reel speed at 8 substeps). Cleared by the step.
    std::vector<RestLengthRamp> restLengthRamps;
    float distanceCompliance = 0.0f;
    /// Distances listed as chains (each link's p0 is the previous link's p1 within a run) are
    /// solved per run as one tridiagonal system instead of link by link (ropes).
    bool distancesAsChains = false;
    /// Set whenever `distances` gets other links (built, rebuilt after a tear or a reel): the
    /// solver finds the chain runs again at the next step, not in every step.
    bool linksChanged = true;
    std::vector<BendConstraint> bends;
    std::vector<DistanceConstraint> bendingDistances;  ///< cloth bending, as distances
    std::vector<int> bendingColours;                   ///< ends of the colour runs of bendingDistances
    float bendCompliance = 1e-3f;                      ///< for both kinds of bending
    std::vector<StretchShearConstraint> stretchShear;
    float stretchShearCompliance = 0.0f;
    std::vector<BendTwistConstraint> bendTwist;
    float bendTwistCompliance = 1e-4f;
    /// Each particle has at most one tether and no anchor is tethered (BuildTethers makes them so),
    /// so tethers are solved four at a time.
    std::vector<TetherConstraint> tethers;
    std::vector<ShapeMatchingCluster> clusters;
    std::vector<int> clusterParticles;   ///< flat solver indices of all clusters
    std::vector<glm::vec3> clusterRest;  ///< rest offsets from each cluster's rest centre
    std::vector<float> clusterMasses;    ///< each member's mass (1e6 for an immovable one)
    std::vector<PinBatch> pinBatches;
    bool selfCollisions = false;

    void Clear();
};

struct StitchConstraint {
    int p0 = -1;  ///< solver indices
    int p1 = -1;
};

/// Particles held at offsets from a target pose (world space) that the owner moves.
struct Attachment {
    std::vector<int> particles;      ///< solver indices
    std::vector<glm::vec3> offsets;  ///< in the target's space
    Pose target;                     ///< world pose, written before each step
    float compliance = 0.0f;
    bool enabled = true;
};

/// Handles: a slot index in the low bits and the slot's generation above them, so that an id kept
/// after its removal does not name the slot's next owner. Generations count 1..1023 and wrap.
namespace handle {
constexpr int kSlotBits = 20;
constexpr uint32_t kGenerationMask = 0x3ffu;
inline int Make(int slot, uint32_t generation) {
    return slot | static_cast<int>((generation & kGenerationMask) << kSlotBits);
}
inline int Slot(int id) { return id & ((1 << kSlotBits) - 1); }
inline uint32_t Generation(int id) { return (static_cast<uint32_t>(id) >> kSlotBits) & kGenerationMask; }
/// The next generation of a slot, never 0 (so a handle never equals its plain slot index).
inline uint32_t Next(uint32_t generation) {
    return (generation & kGenerationMask) == kGenerationMask ? 1u : generation + 1u;
}
}  // namespace handle

enum class Fault : uint8_t {
    BadStep,
    NonFiniteParticle,
    NonFiniteForce,
    NonFiniteBody,
    NonFiniteCollider,
    StalePin,
    InvalidIndex,
    PoolEmpty,
    Count
};

class Solver {
public:
    explicit Solver(const SolverParameters& parameters = {});
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    SolverParameters parameters;
    ParticleData particles;
    Pose transform;  ///< the solver's space in the world
    LogSink log;     ///< receives reports; may be empty

    // Particles. Allocation reuses freed slots (last freed first), so it is deterministic.
    int AllocateParticle();
    void FreeParticle(int index);
    bool IsValidParticle(int index) const { return index >= 0 && index < particles.Size(); }
    /// A simplex is one particle here, so the simplex list is the identity.
    int SimplexParticle(int simplex) const { return simplex; }

    // Actors register to own constraints; the solver keeps a pointer back for the particle table.
    // Actor ids, stitch batches and attachment ids are handles (see Handle): an id kept after its
    // removal names nothing, even once its slot has a new owner.
    int AddActor(ActorKind kind, Actor* actor);
    void RemoveActor(int actorId);
    /// The actor's constraints. A stale or unknown id is a checked fault; unchecked, it is
    /// reported and gets an empty set that the step never reads.
    ActorConstraints& Constraints(int actorId);
    /// Nullptr and ActorKind::None for a stale or unknown id.
    Actor* GetActor(int actorId) const;
    ActorKind GetActorKind(int actorId) const;
    /// Adds a pin batch to an actor, stamping the colliders' generations so stale pins are found.
    void AddPinBatch(int actorId, PinBatch batch);

    // Colliders: the registry from collider index to its owner.
    int AddCollider(const SimCollider& collider);
    void RemoveCollider(int index);
    bool IsColliderValid(int index) const;
    SimCollider& GetCollider(int index) {
        PARTICLES_CHECK(index >= 0 && index < ColliderSlotCount(),
                        "collider " + std::to_string(index) + " out of range");
        return colliders_[index].collider;
    }
    const SimCollider& GetCollider(int index) const {
        PARTICLES_CHECK(index >= 0 && index < ColliderSlotCount(),
                        "collider " + std::to_string(index) + " out of range");
        return colliders_[index].collider;
    }
    uint64_t ColliderOwner(int index) const { return IsColliderValid(index) ? colliders_[index].collider.owner : 0; }
    uint32_t ColliderGeneration(int index) const {
        PARTICLES_CHECK(index >= 0 && index < ColliderSlotCount(),
                        "collider " + std::to_string(index) + " out of range");
        return colliders_[index].generation;
    }
    /// Makes the collider jump to its current pose without sweeping from the previous one.
    void TeleportCollider(int index);
    int ColliderSlotCount() const { return static_cast<int>(colliders_.size()); }

    // Coupled bodies.
    int AddBody(const CouplingBody& body = {});
    void RemoveBody(int index);
    CouplingBody& GetBody(int index) {
        PARTICLES_CHECK(index >= 0 && index < static_cast<int>(bodies_.size()) && bodies_[index].used,
                        "body " + std::to_string(index) + " is not in the solver");
        return bodies_[index].body;
    }

    // Stitches: batches of particle pairs moved together. A stale batch id is a checked fault;
    // unchecked, it is reported and changes nothing.
    int AddStitchBatch();
    void SetStitches(int batch, const std::vector<StitchConstraint>& stitches, float compliance = 0.0f);
    void RemoveStitchBatch(int batch);

    // Attachments. A stale id is a checked fault; unchecked, GetAttachment reports it and gives a
    // stand-in that the step never reads, and RemoveAttachment leaves the slot's new owner alone.
    int AddAttachment(const Attachment& attachment);
    Attachment& GetAttachment(int id);
    void RemoveAttachment(int id);
    /// True if the particle is held by an enabled attachment or an active pin (for tethers).
    bool IsParticleHeld(int index) const;

    /// Advances the simulation by dt in `substeps` small steps.
    void Step(float dt, int substeps);

    /// The deepest overlap of any active particle with any static collider (enabled, no body, not
    /// a sensor, filters that meet) where the last step left them, leaving out particles held in
    /// place (no inverse mass, or pinned rigidly to something particles cannot move): (radius + thickness -
    /// distance of the particle's centre from the surface) / radius, so 1 is a centre on the
    /// surface; depth 0 and ids -1 when nothing overlaps. For benchmarks, the soak and tests.
    struct Penetration {
        float depth = 0.0f;
        int particle = -1;
        int collider = -1;
    };
    /// `actorId` >= 0: that actor's particles only.
    Penetration DeepestStaticPenetration(int actorId = -1) const;

    /// Contacts of the last step, in a fixed order (collider, then particle).
    const std::vector<SolverContact>& Contacts() const { return step_.contacts; }

    // World <-> solver space.
    glm::vec3 WorldToSolverPoint(const glm::vec3& p) const { return transform.InverseTransformPoint(p); }
    glm::vec3 SolverToWorldPoint(const glm::vec3& p) const { return transform.TransformPoint(p); }
    glm::vec3 WorldToSolverVector(const glm::vec3& v) const { return transform.InverseTransformVector(v); }
    glm::vec3 SolverToWorldVector(const glm::vec3& v) const { return transform.TransformVector(v); }

    /// Reports a fault through `log` the first time it happens; counts every occurrence.
    void Report(Fault fault, const std::string& message);
    int FaultCount(Fault fault) const { return faultCounts_[static_cast<int>(fault)]; }

private:
    struct ActorSlot {
        Actor* actor = nullptr;
        ActorKind kind = ActorKind::None;
        bool used = false;
        uint32_t generation = 1;  ///< bumped on removal: ids of the slot's former owners go stale
        ActorConstraints constraints;
        std::vector<int> chainRunEnds;    ///< where each run of linked distances ends, found when the links change
        std::vector<int> chainParticles;  ///< each run's particles in chain order, one run after another
    };
    struct ColliderSlot {
        SimCollider collider;
        Pose lastPose;  ///< world pose of the previous step
        uint32_t generation = 1;
        bool used = false;
    };
    struct BodySlot {
        CouplingBody body;
        bool used = false;
    };
    struct StitchSlot {
        std::vector<StitchConstraint> stitches;
        float compliance = 0.0f;
        bool used = false;
        uint32_t generation = 1;
    };
    struct AttachmentSlot {
        Attachment attachment;
        Pose lastTarget, start, end, current;  ///< solver space
        bool hasLast = false;
        bool used = false;
        uint32_t generation = 1;
    };

    /// The slot of `slots` that handle `id` names, or -1 when the id is stale or unknown.
    template <typename Slot>
    static int LiveSlot(const std::vector<Slot>& slots, int id);
    /// The slot an actor id (a stitch batch, an attachment) names, or -1 (LiveSlot).
    int ActorSlotOf(int actorId) const;
    int StitchSlotOf(int batch) const;
    int AttachmentSlotOf(int id) const;
    /// The phases of the step after which CheckStep runs.
    enum class CheckedPhase : uint8_t { BeginStep, FindContacts, Substep, EndStep };
    /// The step's invariants after a phase (checked builds): working arrays of equal length,
    /// contacts and pairs of live particles and colliders, chain runs that match their links.
    void CheckStep(const StepContext& ctx, CheckedPhase phase) const;

    void BeginStep(StepContext& ctx);
    void FindContacts(StepContext& ctx, float dt);
    void FindParticlePairs(StepContext& ctx, float dt, float maxRadius);
    void MoveColliders(StepContext& ctx, float t);
    /// Sets the ramped rest lengths to their value at the fraction t of the step.
    void RampRestLengths(float t);
    void Predict(StepContext& ctx, float h);
    void SolveConstraints(StepContext& ctx, float h, int iteration, bool lastSubstep);
    void UpdateVelocities(StepContext& ctx, float h);
    void UpdateVelocitiesAndPredict(StepContext& ctx, float h);
    /// The particles' part of UpdateVelocities (Update) and of Predict (Predict), or both in one pass.
    template <bool Update, bool Predict>
    void IntegrateParticles(StepContext& ctx, float h);
    void EndStep(StepContext& ctx, float dt);

    /// Pins to immovable targets (movableTargets false) or to bodies the particles can move.
    void SolvePins(StepContext& ctx, ActorConstraints& c, float h, bool movableTargets);
    void SolveAttachments(StepContext& ctx);
    void SolveStitches(StepContext& ctx);
    void SolveShapeMatching(StepContext& ctx, ActorConstraints& c);
    static glm::mat3 LinearShapeMatchingGoal(const ShapeMatchingCluster& cl, const glm::mat3& Apq);
    /// Copies the actor's active particles into the context's `packed` (position and solve inverse mass) and back.
    void PackActorParticles(StepContext& ctx, const Actor& actor);
    void UnpackActorParticles(StepContext& ctx, const Actor& actor);
    void FindChainRuns(ActorSlot& slot);
    void SolveChains(StepContext& ctx, const ActorSlot& slot, float alphaTilde);
    void SolveChainRun(StepContext& ctx, const DistanceConstraint* links, const int* chainParticles, int count,
                       float alphaTilde);
    void SolveParticleCollisions(StepContext& ctx);
    /// The contacts with colliders; `report` writes each contact's distance, normal and point (the step's
    /// last pass, so the report shows where the step left the particles).
    void SolveContacts(StepContext& ctx, bool report);
    void SolveContact(StepContext& ctx, SolverContact& ct);
    void SolveStillPlaneContacts(StepContext& ctx, size_t first, size_t end, bool report);
    void ApplyStillFriction(glm::vec3& x, const glm::vec3& prev, const glm::vec3& normal, float depth,
                            const SimCollider& col);

    /// Current (substep) pose of a collider in solver space and the pose at the substep start.
    Pose ColliderPose(const StepContext& ctx, int c) const;
    Pose ColliderPreviousPose(const StepContext& ctx, int c) const;
    /// Moves particle i towards `target` (pin kernel), acting on body b through its generalised mass.
    float SolvePointConstraint(StepContext& ctx, int i, const glm::vec3& target, int body, float alphaTilde);
    float GeneralisedInverseMass(const CoupledBodyProxy& b, const glm::vec3& point, const glm::vec3& n) const;
    void ApplyBodyImpulse(CoupledBodyProxy& b, const glm::vec3& point, const glm::vec3& impulse);

    std::vector<ActorSlot> actors_;
    std::vector<int> freeActors_;
    std::vector<int> freeParticles_;
    std::vector<ColliderSlot> colliders_;
    std::vector<int> freeColliders_;
    std::vector<BodySlot> bodies_;
    std::vector<int> freeBodies_;
    std::vector<StitchSlot> stitches_;
    std::vector<AttachmentSlot> attachments_;

    StepContext step_;                   ///< the step's working data, kept between steps so that steps do not allocate
    ActorConstraints staleConstraints_;  ///< what Constraints gives for a stale id (unchecked builds)
    Attachment staleAttachment_;         ///< what GetAttachment gives for a stale id (unchecked builds)
    int faultCounts_[static_cast<int>(Fault::Count)] = {};
};

}  // namespace particles
