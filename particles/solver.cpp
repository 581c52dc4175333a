// The solver: its registry (particles, actors, colliders, bodies, stitches, attachments) and the
// step. Step is a short list of phases over flat arrays that hand their working data on in a
// StepContext; the phases live by concern:
//   solver.cpp     Step, BeginStep, MoveColliders, RampRestLengths, EndStep; the registry
//   contacts.cpp   FindContacts, FindParticlePairs, SolveParticleCollisions, SolveContacts
//   solve.cpp      SolveConstraints (the order of the constraint types), pins, attachments,
//                  stitches, shape matching, body impulses
//   chains.cpp     ropes' links as chains: FindChainRuns, SolveChains, SolveChainRun
//   kernels.cpp    batched kernels over packed particles (coloured distances, tethers, packing)
//   integrate.cpp  Predict, UpdateVelocities, UpdateVelocitiesAndPredict, IntegrateParticles
#include "particles/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "particles/actor.h"
#include "particles/step_kernels.h"

namespace particles {

using namespace detail;

namespace {

// Count and values outside the enum end at the general name, so the result is never null.
const char* FaultName(Fault f) {
    switch (f) {
    case Fault::BadStep:
        return "bad step arguments";
    case Fault::NonFiniteParticle:
        return "non-finite particle state";
    case Fault::NonFiniteForce:
        return "non-finite external force";
    case Fault::NonFiniteBody:
        return "non-finite coupled body";
    case Fault::NonFiniteCollider:
        return "non-finite collider pose";
    case Fault::StalePin:
        return "pin to a removed collider";
    case Fault::InvalidIndex:
        return "invalid index";
    case Fault::PoolEmpty:
        return "particle pool empty";
    case Fault::Count:
        break;
    }
    return "fault";
}

}  // namespace

// Advances the simulation by dt. Contacts are searched once, before the first prediction, and all
// substeps work from that search. With dt = 0.02 and 4 substeps, h is 0.005 and substepAlpha
// 40000, the factor that turns a compliance into the solver's per-substep softness.
void Solver::Step(float dt, int substeps) {
    // Written as a negation so that a NaN dt, for which each comparison is false, is refused too.
    if (!(dt > 0.0f) || !std::isfinite(dt) || substeps < 1) {
        Report(Fault::BadStep, "Step needs dt > 0 and substeps >= 1");
        return;
    }
    StepContext& ctx = step_;
    float h = dt / static_cast<float>(substeps);
    ctx.substepAlpha = 1.0f / (h * h);
    BeginStep(ctx);
    CheckStep(ctx, CheckedPhase::BeginStep);
    FindContacts(ctx, dt);
    CheckStep(ctx, CheckedPhase::FindContacts);
    // The loop runs to the largest count; inside SolveConstraints each constraint type drops out
    // once the iteration reaches its own count.
    int iterations = parameters.iterations.Max();
    // Predicts the first substep only. Later predictions are made together with the velocity
    // update of the substep before, so each substep has exactly one of each.
    Predict(ctx, h);
    for (int s = 0; s < substeps; ++s) {
        // Counting from s + 1 makes the last fraction exactly 1: with 4 substeps the colliders
        // stand at 0.25, 0.5, 0.75 and 1 of their way, and the step ends at the poses the host
        // set.
        MoveColliders(ctx, static_cast<float>(s + 1) / static_cast<float>(substeps));
        RampRestLengths(static_cast<float>(s + 1) / static_cast<float>(substeps));
        for (int it = 0; it < iterations; ++it) SolveConstraints(ctx, h, it, s + 1 == substeps);
        if (s + 1 < substeps)
            UpdateVelocitiesAndPredict(ctx, h);  // this substep's velocities, the next one's prediction
        else
            UpdateVelocities(ctx, h);
        CheckStep(ctx, CheckedPhase::Substep);
    }
    EndStep(ctx, dt);
    CheckStep(ctx, CheckedPhase::EndStep);
}

// Checks the rules that the phases rely on between each other. The body is compiled only with
// PARTICLES_CHECKS, which is why the parameters may go unused.
void Solver::CheckStep([[maybe_unused]] const StepContext& ctx, [[maybe_unused]] CheckedPhase phase) const {
#if PARTICLES_CHECKS
    const ParticleData& p = particles;
    const size_t n = p.positions.size();
    // Indexed by the value of the phase, so the names must keep the order of the enum.
    static constexpr const char* kPhaseNames[] = {"BeginStep", "FindContacts", "substep", "EndStep"};
    const std::string where = std::string("after ") + kPhaseNames[static_cast<int>(phase)] + ": ";
    // Particle data lies in parallel arrays under one index. A newly added array belongs in this
    // list and in AllocateParticle, or its length can drift from the others unnoticed.
    for (size_t size : {p.previousPositions.size(), p.velocities.size(), p.externalForces.size(), p.invMasses.size(),
                        p.radii.size(), p.filters.size(), p.orientations.size(), p.previousOrientations.size(),
                        p.angularVelocities.size(), p.invRotationalMasses.size(), p.active.size(), p.actorIds.size(),
                        p.actorIndices.size(), ctx.stepStart.size(), ctx.solveInvMasses.size()})
        PARTICLES_CHECK(size == n,
                        where + "a particle array has " + std::to_string(size) + " entries, not " + std::to_string(n));
    const size_t nc = colliders_.size();
    for (size_t size :
         {ctx.colliderStart.size(), ctx.colliderEnd.size(), ctx.colliderSub.size(), ctx.colliderPrevSub.size(),
          ctx.colliderRelative.size(), ctx.colliderLive.size(), ctx.colliderStill.size(), ctx.colliderPlane.size()})
        PARTICLES_CHECK(size == nc,
                        where + "a collider array has " + std::to_string(size) + " entries, not " + std::to_string(nc));
    PARTICLES_CHECK(ctx.proxies.size() == bodies_.size(), where + "body proxies and bodies differ in number");
    for (int i : ctx.activeList)
        PARTICLES_CHECK(IsValidParticle(i) && p.active[i], where + "active list names particle " + std::to_string(i));
    // Before FindContacts the contacts and pairs are still the last step's, whose particles may
    // have gone since.
    if (phase != CheckedPhase::BeginStep) {
        for (const SolverContact& c : ctx.contacts)
            PARTICLES_CHECK(IsValidParticle(c.particle) && p.active[c.particle] && IsColliderValid(c.collider),
                            where + "contact of particle " + std::to_string(c.particle) + " with collider " +
                                std::to_string(c.collider));
        for (const ParticlePair& pr : ctx.pairs)
            PARTICLES_CHECK(IsValidParticle(pr.a) && IsValidParticle(pr.b), where + "particle pair out of range");
    }
    for (const ActorSlot& a : actors_) {
        if (!a.used || !a.constraints.distancesAsChains) continue;
        // The chain runs were found when the links last changed: they must still be the links'.
        const std::vector<DistanceConstraint>& links = a.constraints.distances;
        PARTICLES_CHECK(
            a.chainRunEnds.empty() ? links.empty() : a.chainRunEnds.back() == static_cast<int>(links.size()),
            where + "chain runs do not cover the rope's links (links changed without linksChanged)");
        // Walks the stored chain particles beside the links. A run of m links holds m + 1
        // particles: the p0 of each link, then the p1 of the last. Run ends {3, 5} therefore take
        // 4 + 3 = 7 entries.
        size_t at = 0;
        int start = 0;
        for (int end : a.chainRunEnds) {
            for (int k = start; k < end; ++k)
                PARTICLES_CHECK(
                    at < a.chainParticles.size() && a.chainParticles[at++] == links[k].p0,
                    where + "chain run particles differ from the links (links changed without linksChanged)");
            PARTICLES_CHECK(at < a.chainParticles.size() && a.chainParticles[at++] == links[end - 1].p1,
                            where + "chain run ends differ from the links");
            start = end;
        }
    }
    if (phase == CheckedPhase::EndStep)
        for (int i : ctx.activeList)
            PARTICLES_CHECK(Finite(p.positions[i]) && Finite(p.velocities[i]),
                            where + "particle " + std::to_string(i) + " is not finite");
#endif
}

// Moves rest lengths towards their new values over the substeps, so a rope changes length
// gradually within a step. The length is worked out from the start value each time, not added to,
// so rounding does not build up: from 0.1 to 0.2 at t = 0.25 gives 0.125.
void Solver::RampRestLengths(float t) {
    for (ActorSlot& a : actors_) {
        if (!a.used) continue;
        for (const RestLengthRamp& r : a.constraints.restLengthRamps) {
            // A ramp names its link by index and by both particles. If the links were rebuilt
            // after the ramp was made, one of the tests fails and the ramp is passed over instead
            // of changing another link.
            if (r.link < 0 || r.link >= static_cast<int>(a.constraints.distances.size())) continue;
            DistanceConstraint& d = a.constraints.distances[r.link];
            if (d.p0 == r.p0 && d.p1 == r.p1) d.restLength = r.from + (r.to - r.from) * t;
        }
    }
}

// Prepares the working data of the step: active particles, then bodies, colliders and attachments
// in solver space, and last the masses of held particles. The order matters: colliders on a body
// need its proxy, and the pin pass needs both the proxies and colliderLive.
void Solver::BeginStep(StepContext& ctx) {
    ParticleData& p = particles;
    int n = p.Size();
    // Sized for all particles first, because the loop below writes for inactive ones too; cut down
    // to the real count afterwards.
    ctx.activeList.resize(static_cast<size_t>(n));
    int active = 0;
    for (int i = 0; i < n; ++i) {  // without a branch: every index is written, only active ones are kept
        // The slot advances only after an active particle, so the next index overwrites an
        // inactive one. Flags 1, 0, 1 write 0 to slot 0, 1 to slot 1, then 2 over it, leaving {0,
        // 2}.
        ctx.activeList[static_cast<size_t>(active)] = i;
        active += p.active[i] ? 1 : 0;
    }
    ctx.activeList.resize(static_cast<size_t>(active));
    ctx.stepStart.resize(n);
    ctx.solveInvMasses.resize(n);
    ctx.rotatingList.clear();
    ctx.anyExternalForce = false;
    bool anyForce = false;
    for (int i : ctx.activeList) {
        // Where EndStep puts the particle back if its state turns non-finite during the step.
        ctx.stepStart[i] = p.positions[i];
        // A copy for this step, so that held particles can be given zero below without losing
        // their real inverse mass.
        ctx.solveInvMasses[i] = p.invMasses[i];
        glm::vec3& f = p.externalForces[i];
        if (NonFiniteBit(f.x) | NonFiniteBit(f.y) | NonFiniteBit(f.z)) {
            Report(Fault::NonFiniteForce, "external force on particle " + std::to_string(i) + " dropped");
            f = glm::vec3(0.0f);
        }
        anyForce |= (f.x != 0.0f) | (f.y != 0.0f) | (f.z != 0.0f);
        if (p.invRotationalMasses[i] > 0.0f) ctx.rotatingList.push_back(i);
    }
    ctx.anyExternalForce = anyForce;
    // The runs are searched again only after a change of links. Code that edits the distances of a
    // chain actor must set linksChanged, or the solver goes on with the old runs.
    for (ActorSlot& a : actors_)
        if (a.used && a.constraints.distancesAsChains && a.constraints.linksChanged) {
            FindChainRuns(a);
            a.constraints.linksChanged = false;
        }

    // Bodies into solver space.
    Pose toSolver = transform.Inverse();
    // R turns solver directions into world directions and its transpose turns them back.
    // Velocities and accelerations take only the rotation; points also take the translation
    // through toSolver.
    glm::mat3 R = glm::mat3_cast(transform.rotation);
    glm::mat3 Rt = glm::transpose(R);
    ctx.proxies.resize(bodies_.size());
    for (size_t b = 0; b < bodies_.size(); ++b) {
        CoupledBodyProxy& x = ctx.proxies[b];
        // Starts from an empty proxy, so a body that is unused or refused below does not keep the
        // state of an earlier step.
        x = CoupledBodyProxy{};
        if (!bodies_[b].used) continue;
        CouplingBody& body = bodies_[b].body;
        // Cleared before the checks: a body that is left out of the step, or whose result is
        // dropped in EndStep, then shows the host no velocity change.
        body.deltaLinearVelocity = glm::vec3(0.0f);
        body.deltaAngularVelocity = glm::vec3(0.0f);
        // A negative inverse mass is refused along with non-finite values, since it would make the
        // body move against the impulses it receives.
        bool finite = Finite(body.centerOfMass) && Finite(body.rotation) && Finite(body.linearVelocity) &&
                      Finite(body.angularVelocity) && Finite(body.acceleration) && Finite(body.inverseInertiaWorld) &&
                      std::isfinite(body.inverseMass) && body.inverseMass >= 0.0f;
        if (!finite) {
            Report(Fault::NonFiniteBody, "body " + std::to_string(b) + " left out of the step");
            continue;
        }
        x.valid = true;
        // x0 and q0 keep the pose at the start of the step, from which EndStep takes the mean
        // velocities; x and q are moved by the solve.
        x.x = x.prevX = x.x0 = toSolver.TransformPoint(body.centerOfMass);
        x.q = x.prevQ = x.q0 = glm::normalize(glm::conjugate(transform.rotation) * body.rotation);
        // The solved pose starts as the present one and stays so for bodies that particles cannot
        // move, which EndStep passes over.
        body.solvedCenterOfMass = body.centerOfMass;
        body.solvedRotation = body.rotation;
        x.v = x.v0 = Rt * body.linearVelocity;
        x.w = x.w0 = Rt * body.angularVelocity;
        x.a = Rt * body.acceleration;
        x.invMass = body.inverseMass;
        // The tensor is turned on both sides: solver vector to world, world inertia applied,
        // result back to solver space.
        x.invInertia = Rt * body.inverseInertiaWorld * R;
        // Bodies that are not movable still carry their colliders and pins, but take no impulses
        // from particles.
        x.movable = !body.kinematicForParticles && body.inverseMass > 0.0f;
    }

    // Colliders into solver space; body colliders remember their pose relative to the body.
    size_t nc = colliders_.size();
    ctx.colliderStart.resize(nc);
    ctx.colliderEnd.resize(nc);
    ctx.colliderSub.resize(nc);
    ctx.colliderPrevSub.resize(nc);
    ctx.colliderRelative.resize(nc);
    // Live and still flags are reset for all colliders, while the arrays that are only resized may
    // hold old poses for skipped ones. Check colliderLive before reading those.
    ctx.colliderLive.assign(nc, 0);
    ctx.colliderStill.assign(nc, 0);
    ctx.colliderPlane.resize(nc);
    for (size_t c = 0; c < nc; ++c) {
        ColliderSlot& s = colliders_[c];
        if (!s.used) continue;
        if (!Finite(s.collider.pose.position) || !Finite(s.collider.pose.rotation)) {
            Report(Fault::NonFiniteCollider, "collider " + std::to_string(c) + " left out of the step");
            continue;
        }
        // EndStep stores the host's pose unchecked, so the last pose can be non-finite after a
        // step that left the collider out. The collider then starts at its present pose, without a
        // sweep.
        if (!Finite(s.lastPose.position) || !Finite(s.lastPose.rotation)) s.lastPose = s.collider.pose;
        ctx.colliderLive[c] = s.collider.enabled ? 1 : 2;  // 2: usable as a pin target only
        // A collider without a body sweeps from its pose at the end of the last step to the one
        // the host has set since.
        ctx.colliderStart[c] = toSolver * s.lastPose;
        ctx.colliderEnd[c] = toSolver * s.collider.pose;
        ctx.colliderSub[c] = ctx.colliderPrevSub[c] = ctx.colliderStart[c];
        if (const CoupledBodyProxy* b = ctx.Proxy(s.collider.body)) {
            Pose bodyPose{b->x, b->q};
            // The pose in the body's frame is all that is needed from here on: ColliderPose puts
            // it back on the moving proxy, so the collider follows each impulse the body receives
            // during the solve.
            ctx.colliderRelative[c] = bodyPose.Inverse() * ctx.colliderEnd[c];
            ctx.colliderSub[c] = ctx.colliderPrevSub[c] = ctx.colliderEnd[c];
        } else if (ctx.colliderStart[c].position == ctx.colliderEnd[c].position &&
                   ctx.colliderStart[c].rotation == ctx.colliderEnd[c].rotation) {
            // Only an exactly unchanged pose counts as still.
            ctx.colliderStill[c] = 1;
            const Pose& pose = ctx.colliderEnd[c];
            glm::vec3 up = pose.TransformVector(glm::vec3(0.0f, 1.0f, 0.0f));
            // The plane through the shape's centre across its local y axis, as normal and offset:
            // dot(up, p) minus w is the height of p. A centre at height 2 with up along y gives w
            // = 2. Filled for still colliders only.
            ctx.colliderPlane[c] = glm::vec4(up, glm::dot(up, pose.TransformPoint(s.collider.shape.center)));
        }
    }

    // Attachment targets into solver space.
    for (AttachmentSlot& a : attachments_) {
        if (!a.used) continue;
        if (!Finite(a.attachment.target.position) || !Finite(a.attachment.target.rotation)) {
            Report(Fault::NonFiniteCollider, "attachment target is not finite; attachment skipped");
            // Written to the attachment itself, so it stays off in later steps until it is enabled
            // again.
            a.attachment.enabled = false;
            continue;
        }
        // In its first step an attachment has no earlier target. Starting at the present one keeps
        // it from sweeping in from a default pose.
        if (!a.hasLast) {
            a.lastTarget = a.attachment.target;
            a.hasLast = true;
        }
        a.start = a.current = toSolver * a.lastTarget;
        a.end = toSolver * a.attachment.target;
    }

    // A particle pinned rigidly to something particles cannot move is infinitely heavy for the
    // other constraints of this step.
    for (ActorSlot& s : actors_) {
        if (!s.used) continue;
        for (PinBatch& batch : s.constraints.pinBatches)
            for (int k = 0; k < batch.activeConstraintCount; ++k) {
                const PinConstraint& pin = batch.constraints[k];
                // Slots are reused, so a valid index may by now belong to another collider. The
                // generation stored with the pin tells the two apart.
                bool stale =
                    !IsColliderValid(pin.collider) || colliders_[pin.collider].generation != pin.colliderGeneration;
                if (stale && IsValidParticle(pin.particle) && particles.active[pin.particle])
                    Report(Fault::StalePin, "pin of particle " + std::to_string(pin.particle) + " ignored");
                // Only pins without linear compliance count as rigid; a soft pin leaves its
                // particle the real mass, so the other constraints can still pull it.
                if (stale || !IsValidParticle(pin.particle) || pin.linearCompliance != 0.0f ||
                    !ctx.colliderLive[pin.collider])
                    continue;
                const CoupledBodyProxy* b = ctx.Proxy(colliders_[pin.collider].collider.body);
                // Distances, tethers and shape matching now treat the particle as fixed and move
                // its neighbours instead. The pin itself still moves it, because
                // SolvePointConstraint reads the real inverse mass.
                if (!b || !b->movable) ctx.solveInvMasses[pin.particle] = 0.0f;
            }
    }
    // The same for rigid attachments, whose targets are given by the host and take no reaction
    // from particles.
    for (AttachmentSlot& a : attachments_)
        if (a.used && a.attachment.enabled && a.attachment.compliance == 0.0f)
            for (int i : a.attachment.particles)
                if (IsValidParticle(i)) ctx.solveInvMasses[i] = 0.0f;
}

// Puts colliders and attachment targets at the fraction t of their way through the step. Called
// once per substep, before the constraints are solved.
void Solver::MoveColliders(StepContext& ctx, float t) {
    for (int c = 0; c < ColliderSlotCount(); ++c) {
        if (!ctx.colliderLive[c]) continue;
        if (ctx.Proxy(colliders_[c].collider.body)) continue;  // moves with its body's proxy (ColliderPose)
        // Must come before the new pose is written: the old one is what ColliderPreviousPose
        // returns for this substep.
        ctx.colliderPrevSub[c] = ctx.colliderSub[c];
        ctx.colliderSub[c] = Interpolate(ctx.colliderStart[c], ctx.colliderEnd[c], t);
    }
    for (AttachmentSlot& a : attachments_)
        if (a.used) a.current = Interpolate(a.start, a.end, t);
}

// The pose of a collider at this moment of the solve. For one on a body it is composed afresh from
// the proxy, so it can differ between two constraints of the same iteration; do not keep it across
// an impulse.
Pose Solver::ColliderPose(const StepContext& ctx, int c) const {
    if (const CoupledBodyProxy* b = ctx.Proxy(colliders_[c].collider.body))
        return Pose{b->x, b->q} * ctx.colliderRelative[c];
    return ctx.colliderSub[c];
}

// The counterpart of ColliderPose, built from the body's previous pose with the same relative
// pose, so the two differ only by the motion of the body.
Pose Solver::ColliderPreviousPose(const StepContext& ctx, int c) const {
    if (const CoupledBodyProxy* b = ctx.Proxy(colliders_[c].collider.body))
        return Pose{b->prevX, b->prevQ} * ctx.colliderRelative[c];
    return ctx.colliderPrevSub[c];
}

// Closes the step: clears what was meant for this step only, repairs non-finite results, hands the
// velocity changes to the bodies and stores the poses from which the next sweep starts.
void Solver::EndStep(StepContext& ctx, float dt) {
    ParticleData& p = particles;
    // Ramps last for one step. Left in place, they would run again from their start value in the
    // next one.
    for (ActorSlot& a : actors_) a.constraints.restLengthRamps.clear();
    for (int i : ctx.activeList) {
        // External forces act for one step, so a lasting force has to be set again before each
        // Step.
        p.externalForces[i] = glm::vec3(0.0f);
        if (!FiniteBits(p.positions[i], p.velocities[i], p.orientations[i], p.angularVelocities[i])) {
            Report(Fault::NonFiniteParticle, "particle " + std::to_string(i) + " put back to the start of the step");
            // The previous position is set as well, so that no velocity can be derived from the
            // lost state. Velocity and spin become zero and the orientation is reset to identity,
            // since only the start position was saved.
            p.positions[i] = p.previousPositions[i] = ctx.stepStart[i];
            p.velocities[i] = glm::vec3(0.0f);
            p.orientations[i] = p.previousOrientations[i] = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            p.angularVelocities[i] = glm::vec3(0.0f);
        }
    }
    // A contact with broken numbers is replaced by a very distant one with the same particle and
    // collider, so the list keeps its length and its readers get finite values.
    for (SolverContact& c : ctx.contacts)
        if (NonFiniteBit(c.distance) | NonFiniteBit(c.normal.x) | NonFiniteBit(c.normal.y) | NonFiniteBit(c.normal.z) |
            NonFiniteBit(c.point.x) | NonFiniteBit(c.point.y) | NonFiniteBit(c.point.z))
            c = SolverContact{1e9f, c.particle, c.collider, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f)};

    glm::mat3 R = glm::mat3_cast(transform.rotation);
    for (size_t b = 0; b < bodies_.size(); ++b) {
        // Only movable bodies can have received impulses from particles, so the others keep the
        // zero deltas and the pose set in BeginStep.
        if (!bodies_[b].used || !ctx.proxies[b].valid || !ctx.proxies[b].movable) continue;
        // The mean velocities over the step, (x_end - x_0) / dt, minus what the host adds itself.
        const CoupledBodyProxy& x = ctx.proxies[b];
        // The host applies the body's own velocity and acceleration itself, so both are taken out.
        // A body that moved 0.1 in dt = 0.02 had a mean speed of 5; with v0 = 4 and acceleration
        // 10 the delta is 5 - 4 - 0.2 = 0.8.
        glm::vec3 dv = R * ((x.x - x.x0) / dt - x.v0 - x.a * dt);
        // The proxy carries no angular acceleration, so only the starting spin is taken out.
        glm::vec3 dw = R * (AngularVelocity(x.q0, x.q, dt) - x.w0);
        if (!Finite(dv) || !Finite(dw)) {
            Report(Fault::NonFiniteBody, "velocity change of body " + std::to_string(b) + " dropped");
            continue;
        }
        bodies_[b].body.deltaLinearVelocity = dv;
        bodies_[b].body.deltaAngularVelocity = dw;
        bodies_[b].body.solvedCenterOfMass = SolverToWorldPoint(x.x);
        bodies_[b].body.solvedRotation = glm::normalize(transform.rotation * x.q);
    }
    // The poses reached now are the starting points of the next step. A collider that the host
    // leaves alone then has equal start and end poses and counts as still.
    for (ColliderSlot& c : colliders_)
        if (c.used) c.lastPose = c.collider.pose;
    for (AttachmentSlot& a : attachments_)
        if (a.used) a.lastTarget = a.attachment.target;
}

// ---- the registry ------------------------------------------------------------------------

int IterationCounts::Max() const {
    // A new constraint type must be listed here too, or its iterations beyond the largest other
    // count would never run.
    int counts[] = {pin,       attachment,    stitch, distance,          bending,  stretchShear,
                    bendTwist, shapeMatching, tether, particleCollision, collision};
    // Never less than 1, so SolveConstraints is entered at least once per substep even when all
    // counts are zero; the types then skip themselves.
    int m = 1;
    for (int c : counts) m = std::max(m, c);
    return m;
}

// Empties the lists but leaves the compliances and distancesAsChains as they are, so constraints
// can be rebuilt under the same settings.
void ActorConstraints::Clear() {
    distances.clear();
    distanceColours.clear();
    restLengthRamps.clear();
    bends.clear();
    bendingDistances.clear();
    bendingColours.clear();
    stretchShear.clear();
    bendTwist.clear();
    tethers.clear();
    clusters.clear();
    clusterParticles.clear();
    clusterRest.clear();
    clusterMasses.clear();
    pinBatches.clear();
    // Makes BeginStep search the chain runs again, since the stored ones describe the links just
    // removed.
    linksChanged = true;
}

// Adds to the list only. The pin does not act until activeConstraintCount covers it, and its
// collider generation is filled in by AddPinBatch.
void PinBatch::AddConstraint(int particle, int collider, glm::vec3 offset, glm::quat restOrientation,
                             float linearCompliance, float rotationalCompliance, float breakThreshold) {
    PinConstraint p;
    p.particle = particle;
    p.collider = collider;
    p.offset = offset;
    p.restOrientation = restOrientation;
    p.linearCompliance = linearCompliance;
    p.rotationalCompliance = rotationalCompliance;
    p.breakThreshold = breakThreshold;
    constraints.push_back(p);
}

void PinBatch::Clear() {
    constraints.clear();
    activeConstraintCount = 0;
}

// Active pins fill the front of the list, so the pin changes places with the last active one and
// the count shrinks. With 4 active, switching off pin 1 puts pin 3 in its place and leaves 3
// active. The order changes, so a loop over the pins must look at index i again, as SolvePins
// does.
void PinBatch::DeactivateConstraint(int i) {
    if (i < 0 || i >= activeConstraintCount) return;
    std::swap(constraints[i], constraints[activeConstraintCount - 1]);
    --activeConstraintCount;
}

Solver::Solver(const SolverParameters& params) : parameters(params) {}

// Each fault is counted, but only one whose count is still zero goes to the log, so a fault that
// returns in each step does not flood it. The count rises even when no log is set.
void Solver::Report(Fault fault, const std::string& message) {
    int& count = faultCounts_[static_cast<int>(fault)];
    if (count++ == 0 && log) log(std::string("particles: ") + FaultName(fault) + ": " + message);
}

// ---- particles, actors, colliders, bodies ---------------------------------------------------

int Solver::AllocateParticle() {
    // Takes the most recently freed slot first; otherwise each particle array grows by one entry.
    // They must grow together, because one index serves them all.
    int i;
    if (!freeParticles_.empty()) {
        i = freeParticles_.back();
        freeParticles_.pop_back();
    } else {
        i = particles.Size();
        particles.positions.emplace_back(0.0f);
        particles.previousPositions.emplace_back(0.0f);
        particles.velocities.emplace_back(0.0f);
        particles.externalForces.emplace_back(0.0f);
        particles.invMasses.push_back(0.0f);
        particles.radii.push_back(0.0f);
        particles.filters.push_back(kFilterDefault);
        particles.orientations.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        particles.previousOrientations.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        particles.angularVelocities.emplace_back(0.0f);
        particles.invRotationalMasses.push_back(0.0f);
        particles.active.push_back(0);
        particles.actorIds.push_back(-1);
        particles.actorIndices.push_back(-1);
    }
    // Written for new and reused slots alike, so nothing of a former particle survives.
    particles.positions[i] = particles.previousPositions[i] = particles.velocities[i] = glm::vec3(0.0f);
    particles.externalForces[i] = glm::vec3(0.0f);
    particles.invMasses[i] = 1.0f;
    particles.radii[i] = 0.05f;
    particles.filters[i] = kFilterDefault;
    particles.orientations[i] = particles.previousOrientations[i] = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    particles.angularVelocities[i] = glm::vec3(0.0f);
    particles.invRotationalMasses[i] = 0.0f;
    // The particle takes no part in a step until its owner makes it active.
    particles.active[i] = 0;
    particles.actorIds[i] = -1;
    particles.actorIndices[i] = -1;
    return i;
}

void Solver::FreeParticle(int index) {
    // A freed slot carries the owner -2, while -1 means allocated without an owner. The test makes
    // a second free harmless; otherwise the index would be in the free list twice and be handed
    // out to two owners.
    if (!IsValidParticle(index) || particles.actorIds[index] == -2) return;
    particles.active[index] = 0;
    particles.actorIds[index] = -2;  // marks a free slot
    particles.actorIndices[index] = -1;
    // Constraints that still name the index are not touched here; the caller has to remove them
    // before the slot is given out again.
    freeParticles_.push_back(index);
}

// Registers an actor and returns a handle made of slot and generation. The pointer is only stored,
// so the actor must outlive its registration or be removed first.
int Solver::AddActor(ActorKind kind, Actor* actor) {
    int id;
    if (!freeActors_.empty()) {
        id = freeActors_.back();
        freeActors_.pop_back();
    } else {
        id = static_cast<int>(actors_.size());
        actors_.emplace_back();
    }
    ActorSlot& s = actors_[id];
    s.actor = actor;
    s.kind = kind;
    s.used = true;
    // A reused slot starts with default constraints but keeps its generation, which RemoveActor
    // has already advanced.
    s.constraints = ActorConstraints{};
    return handle::Make(id, s.generation);
}

// Turns a handle into a slot index, or -1 if it is negative, out of range, unused or of an older
// generation. The last case catches a handle kept after its slot was given to something else.
template <typename Slot>
int Solver::LiveSlot(const std::vector<Slot>& slots, int id) {
    int slot = handle::Slot(id);
    if (id < 0 || slot >= static_cast<int>(slots.size()) || !slots[slot].used ||
        handle::Generation(id) != slots[slot].generation)
        return -1;
    return slot;
}

int Solver::ActorSlotOf(int actorId) const { return LiveSlot(actors_, actorId); }
int Solver::StitchSlotOf(int batch) const { return LiveSlot(stitches_, batch); }
int Solver::AttachmentSlotOf(int id) const { return LiveSlot(attachments_, id); }

// Drops the registration and the constraints of an actor. Its particles are not freed here.
void Solver::RemoveActor(int actorId) {
    int slot = ActorSlotOf(actorId);
    PARTICLES_CHECK(slot >= 0, "RemoveActor: actor id " + std::to_string(actorId) + " is stale or unknown");
    if (slot < 0) {
        Report(Fault::InvalidIndex, "RemoveActor: stale actor id " + std::to_string(actorId) + " ignored");
        return;
    }
    ActorSlot& s = actors_[slot];
    s.used = false;
    s.actor = nullptr;
    s.kind = ActorKind::None;
    s.constraints = ActorConstraints{};
    // From here on the old handle no longer matches, even after the slot is used again.
    s.generation = handle::Next(s.generation);
    freeActors_.push_back(slot);
}

// The reference points into the actor list and can become invalid when AddActor makes that list
// grow, so fetch it again instead of keeping it.
ActorConstraints& Solver::Constraints(int actorId) {
    int slot = ActorSlotOf(actorId);
    PARTICLES_CHECK(slot >= 0, "Constraints: actor id " + std::to_string(actorId) + " is stale or unknown");
    if (slot < 0) {
        Report(Fault::InvalidIndex, "constraints of stale actor id " + std::to_string(actorId) + " asked for");
        // A stale id gets a spare object that is emptied on each such call: the caller can write
        // to it without harm to a live actor, but the writes have no effect.
        staleConstraints_ = ActorConstraints{};
        return staleConstraints_;
    }
    return actors_[slot].constraints;
}

// Returns null for a stale id without a report, so it can be used to ask whether an actor still
// exists.
Actor* Solver::GetActor(int actorId) const {
    int slot = ActorSlotOf(actorId);
    return slot < 0 ? nullptr : actors_[slot].actor;
}

ActorKind Solver::GetActorKind(int actorId) const {
    int slot = ActorSlotOf(actorId);
    return slot < 0 ? ActorKind::None : actors_[slot].kind;
}

// Adds a copy of the batch to the actor and binds its pins to the colliders that exist now, so the
// colliders must be added first.
void Solver::AddPinBatch(int actorId, PinBatch batch) {
    if (GetActorKind(actorId) == ActorKind::None) {
        Report(Fault::InvalidIndex, "pin batch for an unknown actor");
        return;
    }
    // The count is set by the caller and later used as a loop bound, so it is held within the
    // list: 8 asked for with 5 constraints gives 5.
    batch.activeConstraintCount =
        std::clamp(batch.activeConstraintCount, 0, static_cast<int>(batch.constraints.size()));
    // Records which use of the collider slot is meant. An index out of range gets 0 and is
    // reported as stale in BeginStep.
    for (PinConstraint& p : batch.constraints)
        p.colliderGeneration =
            p.collider >= 0 && p.collider < ColliderSlotCount() ? colliders_[p.collider].generation : 0;
    actors_[ActorSlotOf(actorId)].constraints.pinBatches.push_back(std::move(batch));
}

// Returns a plain slot index without a generation. After RemoveCollider the same index may come
// back for another collider.
int Solver::AddCollider(const SimCollider& collider) {
    int i;
    if (!freeColliders_.empty()) {
        i = freeColliders_.back();
        freeColliders_.pop_back();
    } else {
        i = ColliderSlotCount();
        colliders_.emplace_back();
    }
    ColliderSlot& s = colliders_[i];
    s.collider = collider;
    // Equal poses mean that a new collider does not sweep in its first step, which matters in a
    // reused slot that holds the last pose of its former collider.
    s.lastPose = collider.pose;
    s.used = true;
    return i;
}

void Solver::RemoveCollider(int index) {
    if (!IsColliderValid(index)) return;
    colliders_[index].used = false;
    ++colliders_[index].generation;  // pins to it become stale
    freeColliders_.push_back(index);
}

bool Solver::IsColliderValid(int index) const {
    return index >= 0 && index < ColliderSlotCount() && colliders_[index].used;
}

// Makes the next step start at the present pose, so the jump is not taken for fast motion that
// drags particles along. Call it after setting the new pose and before Step.
void Solver::TeleportCollider(int index) {
    if (IsColliderValid(index)) colliders_[index].lastPose = colliders_[index].collider.pose;
}

// Returns a plain index, like AddCollider, but bodies have no generation at all: an index kept
// after RemoveBody may name a different body later.
int Solver::AddBody(const CouplingBody& body) {
    int i;
    if (!freeBodies_.empty()) {
        i = freeBodies_.back();
        freeBodies_.pop_back();
    } else {
        i = static_cast<int>(bodies_.size());
        bodies_.emplace_back();
    }
    bodies_[i].body = body;
    bodies_[i].used = true;
    return i;
}

// A second removal is ignored, which keeps the slot from entering the free list twice. Colliders
// that name the body are left unchanged.
void Solver::RemoveBody(int index) {
    if (index < 0 || index >= static_cast<int>(bodies_.size()) || !bodies_[index].used) return;
    bodies_[index].used = false;
    freeBodies_.push_back(index);
}

// Finds the first unused slot by a linear search instead of a free list. The fields are reset one
// by one so that the slot's generation survives.
int Solver::AddStitchBatch() {
    int i = 0;
    while (i < static_cast<int>(stitches_.size()) && stitches_[i].used) ++i;
    if (i == static_cast<int>(stitches_.size())) stitches_.emplace_back();
    StitchSlot& s = stitches_[i];
    s.stitches.clear();
    s.compliance = 0.0f;
    s.used = true;
    return handle::Make(i, s.generation);
}

// Replaces all stitches of the batch and its compliance. A stitch to an invalid particle is
// reported and left out, while the others are kept.
void Solver::SetStitches(int batchId, const std::vector<StitchConstraint>& stitches, float compliance) {
    int batch = StitchSlotOf(batchId);
    PARTICLES_CHECK(batch >= 0, "SetStitches: stitch batch " + std::to_string(batchId) + " is stale or unknown");
    if (batch < 0) {
        Report(Fault::InvalidIndex, "unknown stitch batch");
        return;
    }
    stitches_[batch].stitches.clear();
    for (const StitchConstraint& s : stitches) {
        // SolveStitches uses the indices without a range check, so they have to be valid when they
        // are stored.
        if (!IsValidParticle(s.p0) || !IsValidParticle(s.p1)) {
            Report(Fault::InvalidIndex, "stitch to an invalid particle");
            continue;
        }
        stitches_[batch].stitches.push_back(s);
    }
    stitches_[batch].compliance = compliance;
}

void Solver::RemoveStitchBatch(int batchId) {
    int batch = StitchSlotOf(batchId);
    PARTICLES_CHECK(batch >= 0, "RemoveStitchBatch: stitch batch " + std::to_string(batchId) + " is stale or unknown");
    if (batch < 0) {
        Report(Fault::InvalidIndex, "RemoveStitchBatch: stale stitch batch " + std::to_string(batchId) + " ignored");
        return;
    }
    // Taken before the slot is overwritten, since the reset would also put the generation back and
    // let old handles match again.
    uint32_t next = handle::Next(stitches_[batch].generation);
    stitches_[batch] = StitchSlot{};
    stitches_[batch].generation = next;
}

int Solver::AddAttachment(const Attachment& attachment) {
    int id = 0;
    while (id < static_cast<int>(attachments_.size()) && attachments_[id].used) ++id;
    if (id == static_cast<int>(attachments_.size())) attachments_.emplace_back();
    // Saved across the reset, which clears the last target of a former attachment, so that the new
    // one does not sweep from there.
    uint32_t generation = attachments_[id].generation;
    attachments_[id] = AttachmentSlot{};
    attachments_[id].attachment = attachment;
    attachments_[id].used = true;
    attachments_[id].generation = generation;
    return handle::Make(id, generation);
}

// Gives access for moving the target or changing settings between steps. The reference can become
// invalid when AddAttachment makes the list grow.
Attachment& Solver::GetAttachment(int id) {
    int slot = AttachmentSlotOf(id);
    PARTICLES_CHECK(slot >= 0, "GetAttachment: attachment " + std::to_string(id) + " is stale or unknown");
    if (slot < 0) {
        Report(Fault::InvalidIndex, "stale attachment id " + std::to_string(id) + " asked for");
        staleAttachment_ = Attachment{};
        // The stand-by object is disabled, so a caller that looks at the flag sees an attachment
        // that does nothing.
        staleAttachment_.enabled = false;
        return staleAttachment_;
    }
    return attachments_[slot].attachment;
}

void Solver::RemoveAttachment(int id) {
    int slot = AttachmentSlotOf(id);
    PARTICLES_CHECK(slot >= 0, "RemoveAttachment: attachment " + std::to_string(id) + " is stale or unknown");
    if (slot < 0) {
        Report(Fault::InvalidIndex, "RemoveAttachment: stale attachment id " + std::to_string(id) + " ignored");
        return;
    }
    // As with stitch batches, the advanced generation is carried over the reset so that old ids
    // stay stale.
    uint32_t next = handle::Next(attachments_[slot].generation);
    attachments_[slot] = AttachmentSlot{};
    attachments_[slot].generation = next;
}

// True if an enabled attachment or an active pin names the particle, whatever its compliance. Pins
// switched off by breaking lie behind activeConstraintCount and do not count. It searches all
// lists on each call, so the cost grows with the number of held particles.
bool Solver::IsParticleHeld(int index) const {
    for (const AttachmentSlot& a : attachments_)
        if (a.used && a.attachment.enabled)
            for (int p : a.attachment.particles)
                if (p == index) return true;
    for (const ActorSlot& s : actors_)
        if (s.used)
            for (const PinBatch& b : s.constraints.pinBatches)
                for (int k = 0; k < b.activeConstraintCount; ++k)
                    if (b.constraints[k].particle == index) return true;
    return false;
}

}  // namespace particles
