/*
 * Turns a rope blueprint into a rod by adding one orientation and one inverse rotational mass per
 * particle, then loads it into a solver. Loading copies the blueprint's elements with solver
 * indices in place of blueprint indices, and constraint building reads those elements and the
 * solver's orientations. Particles must therefore be loaded before elements are mapped, and
 * elements mapped before constraints are rebuilt.
 */
#include "particles/rod.h"

#include <cmath>

namespace particles {

namespace {
// Orientation whose third axis is the tangent and whose second axis is as near the normal as the
// tangent allows.
glm::quat FrameOrientation(const glm::vec3& tangent, const glm::vec3& normal) {
    glm::vec3 z = tangent;
    glm::vec3 x = glm::cross(normal, z);
    // The cross product vanishes when the normal is zero or parallel to the tangent, so a world
    // axis well away from the tangent replaces it; normalizing would otherwise divide by zero.
    if (glm::dot(x, x) < 1e-12f) x = glm::cross(std::fabs(z.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), z);
    x = glm::normalize(x);
    glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}
}  // namespace

bool RodBlueprint::Generate() {
    if (!RopeBlueprint::Generate()) return false;
    int n = ParticleCount();
    orientations.resize(n);
    invRotationalMasses.resize(n);
    float length = path.Length();
    for (int k = 0; k < n; ++k) {
        PathSample s = path.SampleAt(length * static_cast<float>(k) / static_cast<float>(n - 1));
        glm::vec3 t = s.tangent;
        // The chord to the next particle replaces the curve tangent, so each segment starts
        // aligned with its orientation even on a bend. The last particle and coincident neighbours
        // keep the path tangent.
        if (k + 1 < n) {
            glm::vec3 d = positions[k + 1] - positions[k];
            if (glm::dot(d, d) > 1e-12f) t = glm::normalize(d);
        }
        orientations[k] = FrameOrientation(t, s.normal);
        invRotationalMasses[k] = s.rotationalMass > 0.0f ? 1.0f / s.rotationalMass : 0.0f;
    }
    return true;
}

bool RodSim::LoadBlueprint(Solver& solver, RodBlueprint& bp, const Pose& actorToSolver) {
    if (bp.ParticleCount() == 0 && !bp.Generate()) {
        solver.Report(Fault::InvalidIndex, "rod blueprint without control points");
        return false;
    }
    // Particles may exist without matching orientations, for instance after a plain rope
    // generation, so the rod data is generated again.
    if (bp.orientations.size() != bp.positions.size() && !bp.Generate()) return false;
    LoadParticles(solver, bp, actorToSolver, 0);
    elements_.clear();
    for (const RopeElement& e : bp.elements)
        elements_.push_back(RopeElement{solverIndices_[e.particle1], solverIndices_[e.particle2], e.restLength});
    // The last particle starts no segment: its orientation is not simulated.
    if (!solverIndices_.empty()) solver.particles.invRotationalMasses[solverIndices_.back()] = 0.0f;
    RebuildConstraintsFromElements();
    if (onBlueprintLoaded) onBlueprintLoaded(*this);
    return true;
}

float RodSim::RestLength() const {
    float l = 0.0f;
    for (const RopeElement& e : elements_) l += e.restLength;
    return l;
}

float RodSim::CurrentLength() const {
    if (!solver_) return 0.0f;
    float l = 0.0f;
    for (const RopeElement& e : elements_)
        l += glm::length(solver_->particles.positions[e.particle2] - solver_->particles.positions[e.particle1]);
    return l;
}

void RodSim::RebuildConstraintsFromElements() {
    if (!solver_) return;
    ActorConstraints& c = Constraints();
    c.stretchShear.clear();
    c.bendTwist.clear();
    c.stretchShearCompliance = stretchShearCompliance;
    c.bendTwistCompliance = bendTwistCompliance;
    // Rest rotations come from the solver's orientations at this moment: a rebuild on a bent rod
    // makes that bend its new rest shape.
    const std::vector<glm::quat>& q = solver_->particles.orientations;
    for (size_t e = 0; e < elements_.size(); ++e) {
        const RopeElement& el = elements_[e];
        c.stretchShear.push_back({el.particle1, el.particle2, el.restLength});
        if (e + 1 < elements_.size() && elements_[e + 1].particle1 == el.particle2)
            c.bendTwist.push_back({el.particle1, el.particle2, glm::conjugate(q[el.particle1]) * q[el.particle2]});
    }
}

}  // namespace particles
