/*
 * Moves particles from a blueprint into a solver and gives access to them by actor index. Loading
 * allocates solver particles and records them in solverIndices_; the accessors and force methods
 * go through that table, so callers never handle solver slots. Positions and vectors are converted
 * between world and solver space on the way. A null solver_ means not loaded, and the public
 * methods then do nothing or return a neutral value.
 */
#include "particles/actor.h"

#include <algorithm>

namespace particles {

const ParticleGroup* ParticleBlueprint::GetGroup(const std::string& name) const {
    for (const ParticleGroup& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

// Grows the five basic arrays together so that one index fits them all. The orientation arrays are
// left alone: a blueprint with orientations needs an entry per particle in both of them, as
// LoadParticles indexes both.
void ParticleBlueprint::AddParticle(glm::vec3 position, float invMass, float radius, uint32_t filter, glm::vec4 color) {
    positions.push_back(position);
    invMasses.push_back(invMass);
    radii.push_back(radius);
    filters.push_back(filter);
    colors.push_back(color);
}

void ParticleBlueprint::ClearParticles() {
    positions.clear();
    invMasses.clear();
    radii.clear();
    filters.clear();
    colors.clear();
    orientations.clear();
    invRotationalMasses.clear();
    groups.clear();
}

Actor::~Actor() { Unload(); }

const ParticleGroup* Actor::GetGroup(const std::string& name) const {
    for (const ParticleGroup& g : groups_)
        if (g.name == name) return &g;
    return nullptr;
}

// Loading again first frees the old particles, so earlier solver indices must not be kept across a
// load.
bool Actor::LoadParticles(Solver& solver, const ParticleBlueprint& bp, const Pose& actorToSolver, int pooled) {
    Unload();
    solver_ = &solver;
    actorId_ = solver.AddActor(kind_, this);
    int n = bp.ParticleCount();
    pooled = std::max(pooled, 0);
    solverIndices_.resize(n + pooled);
    ParticleData& p = solver.particles;
    for (int k = 0; k < n + pooled; ++k) {
        int i = solver.AllocateParticle();
        solverIndices_[k] = i;
        // With 3 blueprint particles and 2 pooled, k = 3 and 4 both read entry 0. An empty
        // blueprint gives -1, and the copying is skipped.
        int src = k < n ? k : (n > 0 ? 0 : -1);  // pooled particles copy the first particle's settings
        if (src >= 0) {
            glm::vec3 x = actorToSolver.TransformPoint(bp.positions[src]);
            p.positions[i] = p.previousPositions[i] = x;
            p.invMasses[i] = bp.invMasses[src];
            p.radii[i] = bp.radii[src];
            p.filters[i] = bp.filters[src];
            if (!bp.orientations.empty()) {
                p.orientations[i] = p.previousOrientations[i] =
                    glm::normalize(actorToSolver.rotation * bp.orientations[src]);
                p.invRotationalMasses[i] = bp.invRotationalMasses[src];
            }
        }
        p.active[i] = k < n ? 1 : 0;
    }
    activeParticleCount_ = n;
    groups_ = bp.groups;
    RefreshActorTable();
    return true;
}

void Actor::RefreshActorTable() {
    ParticleData& p = solver_->particles;
    for (int k = 0; k < static_cast<int>(solverIndices_.size()); ++k) {
        p.actorIds[solverIndices_[k]] = actorId_;
        p.actorIndices[solverIndices_[k]] = k;
    }
}

// Solver slots and the actor entry are released while solver_ and actorId_ are still known; a
// second call returns at once. The destructor comes here too, so the solver must outlive a loaded
// actor.
void Actor::Unload() {
    if (!solver_) return;
    for (int i : solverIndices_) solver_->FreeParticle(i);
    solver_->RemoveActor(actorId_);
    solverIndices_.clear();
    activeParticleCount_ = 0;
    solver_ = nullptr;
    actorId_ = -1;
}

float Actor::TotalMass() const {
    if (!solver_) return 0.0f;
    float m = 0.0f;
    for (int k = 0; k < activeParticleCount_; ++k) {
        // An inverse mass of zero marks a fixed particle, which adds nothing to the total.
        float w = solver_->particles.invMasses[solverIndices_[k]];
        if (w > 0.0f) m += 1.0f / w;
    }
    return m;
}

void Actor::AddForce(glm::vec3 value, ActorForceMode mode) {
    if (!solver_) return;
    ParticleData& p = solver_->particles;
    glm::vec3 v = solver_->WorldToSolverVector(value);
    float total = TotalMass();
    // With no movable mass there is nothing to push, and the divisions by total below would fail.
    if (total <= 0.0f) return;
    for (int k = 0; k < activeParticleCount_; ++k) {
        int i = solverIndices_[k];
        float w = p.invMasses[i];
        if (w <= 0.0f) continue;
        float m = 1.0f / w;
        // Force and Impulse are shared out by mass, so all movable particles gain the same speed.
        // With masses 1 and 3, a Force of 8 gives them 2 and 6, an acceleration of 2 each; an
        // Impulse of 8 adds 8 / 4 = 2 to each velocity. The other two modes ignore the total.
        switch (mode) {
        case ActorForceMode::Force:
            p.externalForces[i] += v * (m / total);
            break;
        case ActorForceMode::Impulse:
            p.velocities[i] += v / total;
            break;
        case ActorForceMode::VelocityChange:
            p.velocities[i] += v;
            break;
        case ActorForceMode::Acceleration:
            p.externalForces[i] += v * m;
            break;
        }
    }
}

glm::vec3 Actor::GetParticlePosition(int k) const {
    // The bound is the whole table, so pooled particles can be read as well as active ones.
    if (!solver_ || k < 0 || k >= static_cast<int>(solverIndices_.size())) return glm::vec3(0.0f);
    return solver_->SolverToWorldPoint(solver_->particles.positions[solverIndices_[k]]);
}

glm::quat Actor::GetParticleOrientation(int k) const {
    if (!solver_ || k < 0 || k >= static_cast<int>(solverIndices_.size())) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::normalize(solver_->transform.rotation * solver_->particles.orientations[solverIndices_[k]]);
}

glm::vec3 Actor::GetParticleVelocity(int k) const {
    if (!solver_ || k < 0 || k >= static_cast<int>(solverIndices_.size())) return glm::vec3(0.0f);
    return solver_->SolverToWorldVector(solver_->particles.velocities[solverIndices_[k]]);
}

void Actor::SetFilter(uint32_t filter) {
    if (!solver_) return;
    for (int i : solverIndices_) solver_->particles.filters[i] = filter;
}

void Actor::AddPinBatch(PinBatch batch) {
    if (solver_) solver_->AddPinBatch(actorId_, std::move(batch));
}

void Actor::ClearPinBatches() {
    if (solver_) Constraints().pinBatches.clear();
}

void Actor::DeactivateAllPins() {
    if (!solver_) return;
    // The batches stay in the list, unlike in ClearPinBatches.
    for (PinBatch& b : Constraints().pinBatches) b.DeactivateAll();
}

}  // namespace particles
