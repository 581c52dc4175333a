#pragma once
// Actors own a set of solver particles through their table of solver indices (actor index ->
// solver index) and the constraints between them. Blueprints are the immutable data that an actor
// is loaded from: rest positions in the actor's local space, masses, radii, filters, groups, and
// the topology that the specific actor turns into constraints.

#include <functional>
#include <string>
#include <vector>

#include "particles/solver.h"

namespace particles {

/// A named list of actor particle indices (for pins, stitches, attachments and game logic).
struct ParticleGroup {
    std::string name;
    std::vector<int> particleIndices;
};

/// What every blueprint holds, one entry per particle, in actor-index order.
struct ParticleBlueprint {
    std::vector<glm::vec3> positions;  ///< actor local space
    std::vector<float> invMasses;
    std::vector<float> radii;
    std::vector<uint32_t> filters;
    std::vector<glm::vec4> colors;
    std::vector<glm::quat> orientations;     ///< empty unless the actor simulates orientations
    std::vector<float> invRotationalMasses;  ///< empty unless the actor simulates orientations
    std::vector<ParticleGroup> groups;

    int ParticleCount() const { return static_cast<int>(positions.size()); }
    const ParticleGroup* GetGroup(const std::string& name) const;
    void AddParticle(glm::vec3 position, float invMass, float radius, uint32_t filter,
                     glm::vec4 color = glm::vec4(1.0f));
    void ClearParticles();
};

class Actor {
public:
    virtual ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    Solver* GetSolver() const { return solver_; }
    int ActorId() const { return actorId_; }
    ActorKind Kind() const { return kind_; }
    bool IsLoaded() const { return solver_ != nullptr; }

    /// actor index -> solver index; active particles first, then pooled ones.
    const std::vector<int>& SolverIndices() const { return solverIndices_; }
    int ActiveParticleCount() const { return activeParticleCount_; }
    const std::vector<ParticleGroup>& Groups() const { return groups_; }
    const ParticleGroup* GetGroup(const std::string& name) const;

    /// Applies `value` to all active particles as one actor (see ActorForceMode).
    void AddForce(glm::vec3 value, ActorForceMode mode);
    glm::vec3 GetParticlePosition(int actorIndex) const;     ///< world space
    glm::quat GetParticleOrientation(int actorIndex) const;  ///< world space
    glm::vec3 GetParticleVelocity(int actorIndex) const;     ///< world space
    void SetFilter(uint32_t filter);                         ///< every particle, pooled included
    float TotalMass() const;

    /// The actor's constraints in its solver; the actor must be loaded.
    ActorConstraints& Constraints() { return solver_->Constraints(actorId_); }
    void AddPinBatch(PinBatch batch);
    void ClearPinBatches();
    void DeactivateAllPins();

    /// Called once particles are in the solver after a blueprint was loaded.
    std::function<void(Actor&)> onBlueprintLoaded;

    /// Frees the particles and constraints; the actor can be loaded again.
    void Unload();

protected:
    explicit Actor(ActorKind kind) : kind_(kind) {}
    /// Puts the blueprint's particles, plus `pooled` inactive spare ones, into the solver.
    bool LoadParticles(Solver& solver, const ParticleBlueprint& blueprint, const Pose& actorToSolver, int pooled);
    /// Rewrites the particle -> actor table after solverIndices_ changed.
    void RefreshActorTable();

    Solver* solver_ = nullptr;
    int actorId_ = -1;
    ActorKind kind_;
    std::vector<int> solverIndices_;
    int activeParticleCount_ = 0;
    std::vector<ParticleGroup> groups_;
};

}  // namespace particles
