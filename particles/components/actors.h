#pragma once
// Particle actors as scene components. An actor is loaded into the solver of
// its parent object once it has a blueprint: parenting an actor's object under
// a solver's object loads it at once, so its particles have solver indices
// right after the call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "particles/actor.h"
#include "particles/cloth.h"
#include "particles/garments.h"
#include "particles/rod.h"
#include "particles/rope.h"
#include "particles/softbody.h"
#include "particles/stitcher.h"

namespace engine {

class ParticleSolver;
class ParticleCollider;

// A pin batch as the game builds it: colliders by component, resolved to the
// solver's collider indices when the batch is added to an actor.
class PinConstraintBatch {
public:
    void AddConstraint(int solverIndex, ParticleCollider* collider, Vec3 offset, Quat restOrientation,
                       float linearCompliance, float rotationalCompliance, float breakThreshold);
    int activeConstraintCount = 0;
    int constraintCount() const { return static_cast<int>(entries_.size()); }

private:
    friend class ParticleActor;
    struct Entry {
        int particle;
        Ref<ParticleCollider> collider;
        Vec3 offset;
        Quat rest;
        float linear, rotational, breakThreshold;
    };
    std::vector<Entry> entries_;
};

class ParticleActor : public Behaviour {
public:
    // Raised once the actor's particles are in a solver.
    StaticEvent<ParticleActor*> OnBlueprintLoaded;

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

    ParticleSolver* solver() const { return solver_.Get(); }
    // Loads into the first ParticleSolver up the parent chain (or unloads when there is none).
    void Reload();
    bool isLoaded() const;
    const std::vector<int>& solverIndices() const;
    int activeParticleCount() const;
    const std::vector<particles::ParticleGroup>& groups() const;
    const particles::ParticleGroup* GetGroup(const std::string& name) const;

    // Applies a force to all active particles as one body.
    void AddForce(Vec3 force, particles::ActorForceMode mode);
    Vec3 GetParticlePosition(int actorIndex) const;
    Quat GetParticleOrientation(int actorIndex) const;
    Vec3 GetParticleVelocity(int actorIndex) const;  // world space
    // Sets the collision filter of every particle of the actor, pooled ones included.
    void SetFilter(uint32_t filter);

    // Pins: all batches cleared; batches added; every constraint switched off.
    void ClearPinBatches();
    void AddPinBatch(const PinConstraintBatch& batch);
    void DeactivateAllPins();
    int pinBatchCount() const;

    virtual particles::Actor* core() = 0;
    virtual const particles::Actor* core() const = 0;
    // The blueprint the actor loads from (its groups are the ones game code compares), or null.
    virtual const particles::ParticleBlueprint* sourceBlueprint() const { return nullptr; }
    // Triangles over the actor's particles (actor indices), for cloth and soft bodies.
    virtual const std::vector<int>* meshTriangles() const { return nullptr; }

protected:
    // Loads the blueprint into `solver`; the derived actor knows its kind.
    virtual bool LoadInto(ParticleSolver& solver) = 0;
    virtual bool hasBlueprint() const = 0;
    void TryLoad();
    void Unload();
    // Where the actor's blueprint lands in the solver's space: the actor's world pose (scale ignored).
    particles::Pose ActorToSolver(const ParticleSolver& solver) const;
    // Logs `message` once per actor and kind of problem.
    enum Problem : uint32_t {
        kNoBlueprint = 1,
        kNotLoaded = 2,
        kBadPin = 4,
        kSolverGone = 8,
        kBadField = 16,
        kLoadFailed = 32
    };
    void Warn(Problem problem, const std::string& message) const;
    std::string Describe() const;

    Ref<ParticleSolver> solver_;

private:
    friend class ParticleSolver;
    // Called by a solver that is going away: the particles are gone with it.
    void SolverGone();
    mutable uint32_t warned_ = 0;
};

// A rope. Code gives it a blueprint (SetBlueprint); a scene may instead author it by `path`:
// control points in the object's local space joined by straight segments, with control point
// groups "A" (the first) and "B" (the last) for attachments, made on Awake.
class RopeActor : public ParticleActor {
public:
    // The most particles a rope holds, pool included: a level's ropes span its field at a few
    // particles a metre, far below this, and a rope's cost grows with its particles.
    static constexpr int kMaxParticles = 1024;
    std::vector<Vec3> path;
    float resolution = 10;  // particles per unit of length
    float thickness = 0.05f;
    float particleMass = 0.1f;
    int pooledParticles = 0;
    uint32_t filter = 0xFFFF0001u;

    void Awake() override;
    // Gives the rope its blueprint; loads it at once when the rope is under a solver.
    void SetBlueprint(std::shared_ptr<particles::RopeBlueprint> blueprint);
    const std::shared_ptr<particles::RopeBlueprint>& blueprint() const { return blueprint_; }

    const std::vector<particles::RopeElement>& elements() const { return rope_.Elements(); }
    float restLength() const { return rope_.RestLength(); }
    float CalculateLength() const { return rope_.CurrentLength(); }
    bool Tear(int element);
    void RebuildConstraintsFromElements() { rope_.RebuildConstraintsFromElements(); }
    particles::RopeSim& rope() { return rope_; }

    particles::Actor* core() override { return &rope_; }
    const particles::Actor* core() const override { return &rope_; }
    const particles::ParticleBlueprint* sourceBlueprint() const override { return blueprint_.get(); }

protected:
    bool LoadInto(ParticleSolver& solver) override;
    bool hasBlueprint() const override { return blueprint_ != nullptr || (path.size() >= 2 && !pathRefused_); }

private:
    // Makes the blueprint from `path` when the scene authored one and none is set yet.
    bool BuildFromPath();
    std::shared_ptr<particles::RopeBlueprint> blueprint_;
    particles::RopeSim rope_;
    bool pathRefused_ = false;
};

// Changes the rope's rest length at the cursor by adding or removing particles.
class RopeCursor : public Behaviour {
public:
    float cursorMu = 0;
    bool direction = true;

    bool ChangeLength(float newRestLength);

private:
    bool warned_ = false;
};

// A rope with orientations (Cosserat rod).
class RodActor : public ParticleActor {
public:
    void SetBlueprint(std::shared_ptr<particles::RodBlueprint> blueprint);
    const std::shared_ptr<particles::RodBlueprint>& blueprint() const { return blueprint_; }

    const std::vector<particles::RopeElement>& elements() const { return rod_.Elements(); }
    float restLength() const { return rod_.RestLength(); }
    float CalculateLength() const { return rod_.CurrentLength(); }
    particles::RodSim& rod() { return rod_; }

    particles::Actor* core() override { return &rod_; }
    const particles::Actor* core() const override { return &rod_; }
    const particles::ParticleBlueprint* sourceBlueprint() const override { return blueprint_.get(); }

protected:
    bool LoadInto(ParticleSolver& solver) override;
    bool hasBlueprint() const override { return blueprint_ != nullptr; }

private:
    std::shared_ptr<particles::RodBlueprint> blueprint_;
    particles::RodSim rod_;
};

// A named rectangle of grid cells [c0, c1] x [r0, r1] of a cloth (inclusive).
struct ClothGroupRange {
    std::string name;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};

// A cloth cut from a grid of columns x rows cells to the outline of `garment` (a towel is the
// whole rectangle); its blueprint is generated from the fields on Awake (or by Generate).
class ClothActor : public ParticleActor {
public:
    // The most columns and rows a cloth grid has: a garment of a level has a dozen or two.
    static constexpr int kMaxCells = 64;
    particles::GarmentShape garment = particles::GarmentShape::Towel;
    int columns = 10;
    int rows = 10;
    float spacing = 0.1f;
    float particleMass = 0.01f;
    float particleRadius = 0.05f;
    // Groups added to the grid's default corner and edge groups.
    std::vector<ClothGroupRange> groups;

    void Awake() override;
    // Regenerates the blueprint from the fields and reloads the cloth; false when a field is bad (logged).
    bool Generate();
    void SetBlueprint(std::shared_ptr<particles::ClothBlueprint> blueprint);
    const std::shared_ptr<particles::ClothBlueprint>& blueprint() const { return blueprint_; }
    // Tethers every particle to its nearest held particle; call after pinning or attaching.
    // Enabled attachments of the cloth are bound first so that they count as holding.
    void BuildTethers();
    particles::ClothSim& cloth() { return cloth_; }

    particles::Actor* core() override { return &cloth_; }
    const particles::Actor* core() const override { return &cloth_; }
    const particles::ParticleBlueprint* sourceBlueprint() const override { return blueprint_.get(); }
    const std::vector<int>* meshTriangles() const override { return &cloth_.Triangles(); }

protected:
    bool LoadInto(ParticleSolver& solver) override;
    bool hasBlueprint() const override { return blueprint_ != nullptr; }

private:
    std::shared_ptr<particles::ClothBlueprint> blueprint_;
    particles::ClothSim cloth_;
};

// A named set of a soft body's particles: those within `radius` of `center` (actor local space).
struct SoftbodyGroupRange {
    std::string name;
    Vec3 center{0, 0, 0};
    float radius = 0;
};

// A round soft body (icosphere of shape-matching clusters); blueprint generated on Awake (or by Generate).
class SoftbodyActor : public ParticleActor {
public:
    float radius = 0.5f;
    int subdivisions = 1;
    float totalMass = 1;
    float particleRadius = 0.1f;
    // Share of the way to the shape-matching goal per substep: clusters of neighbours, and the
    // whole body (lower is squashier); read when the body is loaded.
    float localStiffness = 0.5f;
    float globalStiffness = 0.2f;
    // Share (0 to 1) of the best linear, volume-keeping placement in the clusters' goals: 0 keeps
    // them rigid, higher lets the body stretch along a pull and squash on an impact while the
    // stiffness stays high; read when the body is loaded.
    float beta = 0;
    // Groups added to "surface", "top" and "bottom".
    std::vector<SoftbodyGroupRange> groups;

    void Awake() override;
    bool Generate();
    void SetBlueprint(std::shared_ptr<particles::SoftbodyBlueprint> blueprint);
    const std::shared_ptr<particles::SoftbodyBlueprint>& blueprint() const { return blueprint_; }
    particles::SoftbodySim& softbody() { return softbody_; }

    particles::Actor* core() override { return &softbody_; }
    const particles::Actor* core() const override { return &softbody_; }
    const particles::ParticleBlueprint* sourceBlueprint() const override { return blueprint_.get(); }
    const std::vector<int>* meshTriangles() const override { return &softbody_.Triangles(); }

protected:
    bool LoadInto(ParticleSolver& solver) override;
    bool hasBlueprint() const override { return blueprint_ != nullptr || !generateRefused_; }

private:
    // The sphere of the fields, or nothing (logged) when they are refused.
    std::shared_ptr<particles::SoftbodyBlueprint> MakeBlueprint();

    std::shared_ptr<particles::SoftbodyBlueprint> blueprint_;
    bool generateRefused_ = false;
    particles::SoftbodySim softbody_;
};

// Holds pairs of particles of two actors together (actor indices, resolved when pushed).
// The stitches act from PushDataToSolver on while the stitcher is enabled; they are pushed
// again by the solver after either actor was reloaded.
class ParticleStitcher : public Behaviour {
public:
    Ref<ParticleActor> actor1;
    Ref<ParticleActor> actor2;
    float compliance = 0;

    void AddStitch(int actorIndex1, int actorIndex2) { stitches_.emplace_back(actorIndex1, actorIndex2); }
    void Clear() { stitches_.clear(); }
    int stitchCount() const { return static_cast<int>(stitches_.size()); }
    // Hands the stitches to the actors' solver at once; false (logged) when they are not both loaded in one.
    bool PushDataToSolver();
    bool isPushed() const { return boundSolver_.Alive(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleSolver;
    friend class ParticleActor;
    void Release();
    bool Push(bool report);
    std::vector<std::pair<int, int>> stitches_;
    std::unique_ptr<particles::StitchPairs> core_;  // made per push; its destruction removes the stitches
    Ref<ParticleSolver> boundSolver_;
    bool wanted_ = false;  // PushDataToSolver was called: keep the stitches in the solver
    bool warned_ = false;
};

// Holds a named particle group of an actor (the one on the same object unless `actor` is set)
// at its offsets from the target object's pose as it was when bound; the enabled switch holds
// and lets go. Bound when enabled and whenever the actor is loaded again.
class ParticleAttachment : public Behaviour {
public:
    Ref<ParticleActor> actor;
    Ref<GameObject> target;
    std::string particleGroup;
    float compliance = 0;

    // The group of the actor's blueprint with that name (the same object game code compares), or null.
    const particles::ParticleGroup* group() const;
    // Changes the target; a bound attachment binds again at the particles' present offsets.
    void SetTarget(GameObject* newTarget);
    bool isBound() const { return boundSolver_.Alive(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleSolver;
    friend class ParticleActor;
    friend class ClothActor;
    ParticleActor* TheActor() const;
    // Binds if possible (actor loaded in `solver`, target and group present) and writes the target pose.
    void BeforeStep(ParticleSolver& solver);
    bool Bind(bool report);
    void Release();
    particles::GroupAttachment core_;
    Ref<ParticleSolver> boundSolver_;
    Ref<ParticleActor> boundActor_;
    bool warned_ = false;
};

}  // namespace engine
