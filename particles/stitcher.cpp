/*
 * Turns actor particle indices into solver indices and registers the result with the solver as a
 * stitch batch or an attachment. Both classes keep the solver pointer and the id it returned,
 * where -1 means nothing is registered, and remove their entry on destruction, so the solver must
 * outlive them. Stitches reach the solver only through a push, whereas target and enabled changes
 * write straight into the bound attachment.
 */
#include "particles/stitcher.h"

namespace particles {

StitchPairs::~StitchPairs() {
    if (solver_ && batch_ >= 0) solver_->RemoveStitchBatch(batch_);
}

bool StitchPairs::PushDataToSolver() {
    if (!actor1 || !actor2 || !actor1->IsLoaded() || actor1->GetSolver() != actor2->GetSolver()) return false;
    Solver* s = actor1->GetSolver();
    // A batch id belongs to one solver, so a change of solver drops the old batch before adding
    // one.
    if (solver_ != s) {
        if (solver_ && batch_ >= 0) solver_->RemoveStitchBatch(batch_);
        solver_ = s;
        batch_ = s->AddStitchBatch();
    }
    std::vector<StitchConstraint> list;
    const std::vector<int>& t1 = actor1->SolverIndices();
    const std::vector<int>& t2 = actor2->SolverIndices();
    for (const auto& [i1, i2] : stitches_) {
        if (i1 < 0 || i2 < 0 || i1 >= static_cast<int>(t1.size()) || i2 >= static_cast<int>(t2.size())) {
            s->Report(Fault::InvalidIndex, "stitch to a particle the actor does not have");
            continue;
        }
        list.push_back(StitchConstraint{t1[i1], t2[i2]});
    }
    // An empty list is sent too, which is how a push after Clear takes effect.
    s->SetStitches(batch_, list, compliance);
    return true;
}

GroupAttachment::~GroupAttachment() { Unbind(); }

bool GroupAttachment::Bind(Actor& actor, const ParticleGroup& group, const Pose& target, float compliance) {
    // Runs before the load check, so a failed bind still releases the previous attachment.
    Unbind();
    if (!actor.IsLoaded()) return false;
    solver_ = actor.GetSolver();
    group_ = &group;
    Attachment a;
    a.target = target;
    a.compliance = compliance;
    for (int k : group.particleIndices) {
        if (k < 0 || k >= static_cast<int>(actor.SolverIndices().size())) continue;
        a.particles.push_back(actor.SolverIndices()[k]);
        // With an unrotated target at x = 1, a particle at x = 3 gets offset 2.
        a.offsets.push_back(target.InverseTransformPoint(actor.GetParticlePosition(k)));
    }
    id_ = solver_->AddAttachment(a);
    return true;
}

void GroupAttachment::Unbind() {
    if (solver_ && id_ >= 0) solver_->RemoveAttachment(id_);
    solver_ = nullptr;
    id_ = -1;
}

void GroupAttachment::SetTarget(const Pose& target) {
    if (solver_ && id_ >= 0) solver_->GetAttachment(id_).target = target;
}

void GroupAttachment::SetEnabled(bool enabled) {
    if (solver_ && id_ >= 0) solver_->GetAttachment(id_).enabled = enabled;
}

bool GroupAttachment::Enabled() const { return solver_ && id_ >= 0 && solver_->GetAttachment(id_).enabled; }

}  // namespace particles
