// SolveConstraints: every constraint type of a substep in its order, and the projections that
// act on coupled bodies (pins, attachments, stitches, shape matching).
#include "particles/solver.h"

#include <algorithm>
#include <cmath>

#include "particles/actor.h"
#include "particles/step_kernels.h"

namespace particles {

using namespace detail;

void Solver::SolveConstraints(StepContext& ctx, float h, int it, bool lastSubstep) {
    const IterationCounts& n = parameters.iterations;
    ParticleData& p = particles;
    glm::vec3* x = p.positions.data();
    glm::quat* q = p.orientations.data();
    const float* w = ctx.solveInvMasses.data();
    const float* wq = p.invRotationalMasses.data();
    float a = ctx.substepAlpha;

    for (ActorSlot& s : actors_)
        if (s.used && it < n.pin) SolvePins(ctx, s.constraints, h, false);
    if (it < n.attachment) SolveAttachments(ctx);
    if (it < n.stitch) SolveStitches(ctx);
    for (ActorSlot& s : actors_) {
        if (!s.used) continue;
        ActorConstraints& c = s.constraints;
        // Coloured runs (and then the tethers, when nothing else of the actor comes between)
        // work on the actor's particles packed with their inverse masses.
        bool packed = false;
        auto pack = [&] {
            if (!packed) PackActorParticles(ctx, *s.actor);
            packed = true;
        };
        auto unpack = [&] {
            if (packed) UnpackActorParticles(ctx, *s.actor);
            packed = false;
        };
        if (it < n.distance) {
            float alpha = c.distanceCompliance * a;
            if (c.distancesAsChains) {
                SolveChains(ctx, s, alpha);
            } else if (HasColourRuns(c.distances, c.distanceColours)) {
                pack();
                SolveDistanceRuns(ctx.packed.data(), c.distances, c.distanceColours, alpha);
            } else {
                for (const DistanceConstraint& d : c.distances)
                    SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
            }
        }
        if (it < n.bending) {
            float alpha = c.bendCompliance * a;
            if (!c.bends.empty()) unpack();
            for (const BendConstraint& b : c.bends)
                SolveBend(x[b.p0], x[b.p1], x[b.p2], w[b.p0], w[b.p1], w[b.p2], b.restHeight, alpha);
            if (HasColourRuns(c.bendingDistances, c.bendingColours)) {
                pack();
                SolveDistanceRuns(ctx.packed.data(), c.bendingDistances, c.bendingColours, alpha);
            } else if (!c.bendingDistances.empty()) {
                unpack();
                for (const DistanceConstraint& d : c.bendingDistances)
                    SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
            }
        }
        bool tethersPacked =
            packed && c.stretchShear.empty() && c.bendTwist.empty() && c.clusters.empty() && c.pinBatches.empty();
        if (it < n.tether && tethersPacked) SolveTethers(ctx.packed.data(), c.tethers);
        unpack();
        if (it < n.stretchShear) {
            float alpha = c.stretchShearCompliance * a;
            for (const StretchShearConstraint& d : c.stretchShear)
                SolveStretchShear(x[d.p0], x[d.p1], q[d.p0], w[d.p0], w[d.p1], wq[d.p0], d.restLength, alpha);
        }
        if (it < n.bendTwist) {
            float alpha = c.bendTwistCompliance * a;
            for (const BendTwistConstraint& b : c.bendTwist)
                SolveBendTwist(q[b.q0], q[b.q1], wq[b.q0], wq[b.q1], b.restDarboux, alpha);
        }
        if (it < n.shapeMatching && !c.clusters.empty()) SolveShapeMatching(ctx, c);
        if (it < n.pin) SolvePins(ctx, c, h, true);
        if (it < n.tether && !tethersPacked)
            for (const TetherConstraint& t : c.tethers)
                if (w[t.particle] > 0.0f) SolveTether(x[t.particle], x[t.anchor], t.maxDistance);
    }
    if (it < n.particleCollision && !ctx.pairs.empty()) SolveParticleCollisions(ctx);
    if (it < n.collision) SolveContacts(ctx, lastSubstep && it + 1 == n.collision);
}

float Solver::GeneralisedInverseMass(const CoupledBodyProxy& b, const glm::vec3& point, const glm::vec3& n) const {
    if (!b.movable) return 0.0f;
    glm::vec3 rn = glm::cross(point - b.x, n);
    return b.invMass + glm::dot(rn, b.invInertia * rn);
}

void Solver::ApplyBodyImpulse(CoupledBodyProxy& b, const glm::vec3& point, const glm::vec3& impulse) {
    if (!b.movable) return;
    b.x += impulse * b.invMass;
    glm::vec3 dw = b.invInertia * glm::cross(point - b.x, impulse);
    b.q = IntegrateRotation(b.q, dw, 1.0f);
}

float Solver::SolvePointConstraint(StepContext& ctx, int i, const glm::vec3& target, int body, float alphaTilde) {
    // C = |x - t|, n = (x - t) / |x - t|; dlambda = -C / (w_p + w_body(n) + alphaTilde);
    // x += w_p dlambda n and the body receives the positional impulse -dlambda n at t.
    glm::vec3& x = particles.positions[i];
    glm::vec3 d = x - target;
    float len = glm::length(d);
    if (len < 1e-9f) return 0.0f;
    glm::vec3 n = d / len;
    float wp = particles.invMasses[i];
    CoupledBodyProxy* b = ctx.Proxy(body);
    float wb = b ? GeneralisedInverseMass(*b, target, n) : 0.0f;
    float denom = wp + wb + alphaTilde;
    if (denom <= 0.0f) return 0.0f;
    float dl = -len / denom;
    x += n * (wp * dl);
    if (b && wb > 0.0f) ApplyBodyImpulse(*b, target, n * -dl);
    return dl;
}

void Solver::SolvePins(StepContext& ctx, ActorConstraints& c, float h, bool movableTargets) {
    for (PinBatch& batch : c.pinBatches) {
        for (int k = 0; k < batch.activeConstraintCount; ++k) {
            PinConstraint& pin = batch.constraints[k];
            if (!IsValidParticle(pin.particle) || !particles.active[pin.particle]) continue;
            if (!IsColliderValid(pin.collider) || colliders_[pin.collider].generation != pin.colliderGeneration)
                continue;  // reported once per step in BeginStep
            if (!ctx.colliderLive[pin.collider]) continue;
            int body = colliders_[pin.collider].collider.body;
            const CoupledBodyProxy* proxy = ctx.Proxy(body);
            bool movable = proxy && proxy->movable;
            if (movable != movableTargets) continue;
            Pose pose = ColliderPose(ctx, pin.collider);
            glm::vec3 target = pose.TransformPoint(pin.offset);
            float dl = SolvePointConstraint(ctx, pin.particle, target, body, pin.linearCompliance * ctx.substepAlpha);
            if (std::fabs(dl) / (h * h) > pin.breakThreshold) {
                batch.DeactivateConstraint(k);
                --k;
                continue;
            }
            // Rotational part for particles with orientation: slerp towards the target by the
            // share that the rotational compliance leaves (body rotation is not driven back).
            float wq = particles.invRotationalMasses[pin.particle];
            if (wq > 0.0f) {
                glm::quat goal = glm::normalize(pose.rotation * pin.restOrientation);
                float share = wq / (wq + pin.rotationalCompliance * ctx.substepAlpha);
                glm::quat& q = particles.orientations[pin.particle];
                q = glm::normalize(glm::slerp(q, glm::dot(q, goal) < 0.0f ? -goal : goal, share));
            }
        }
    }
}

void Solver::SolveAttachments(StepContext& ctx) {
    for (AttachmentSlot& a : attachments_) {
        if (!a.used || !a.attachment.enabled) continue;
        float alpha = a.attachment.compliance * ctx.substepAlpha;
        size_t n = std::min(a.attachment.particles.size(), a.attachment.offsets.size());
        for (size_t k = 0; k < n; ++k) {
            int i = a.attachment.particles[k];
            if (IsValidParticle(i) && particles.active[i])
                SolvePointConstraint(ctx, i, a.current.TransformPoint(a.attachment.offsets[k]), -1, alpha);
        }
    }
}

void Solver::SolveStitches(StepContext& ctx) {
    glm::vec3* x = particles.positions.data();
    const float* w = ctx.solveInvMasses.data();
    for (StitchSlot& s : stitches_) {
        if (!s.used) continue;
        float alpha = s.compliance * ctx.substepAlpha;
        for (const StitchConstraint& st : s.stitches)
            if (particles.active[st.p0] && particles.active[st.p1])
                SolveDistance(x[st.p0], x[st.p1], w[st.p0], w[st.p1], 0.0f, alpha);
    }
}

void Solver::SolveShapeMatching(StepContext& ctx, ActorConstraints& c) {
    // Mueller et al. 2005: goal g_i = c + R (x0_i - c0), R the rotation of
    // A = sum m_i (x_i - c)(x0_i - c0)^T; particles move by stiffness (g_i - x_i).
    // One pass over the members gathers both the centre and A: with offsets d_i = x_i - o from the
    // first member o, c = o + s, s = sum m_i d_i / M, and A = sum m_i d_i q_i^T - s (sum m_i q_i)^T
    // (the last sum is fixed at load). Offsets from a member keep the sums as small as the
    // cluster. The members' masses are fixed at load too (a soft body's masses do not change).
    glm::vec3* x = particles.positions.data();
    const float* w = ctx.solveInvMasses.data();
    const int* members = c.clusterParticles.data();
    const glm::vec3* rest = c.clusterRest.data();
    const float* mass = c.clusterMasses.data();
    for (ShapeMatchingCluster& cl : c.clusters) {
        if (cl.count == 0 || !(cl.mass > 0.0f)) continue;
        const int end = cl.first + cl.count;
        const glm::vec3 origin = x[members[cl.first]];
        glm::vec3 sum(0.0f);
        glm::mat3 A(0.0f);
        for (int k = cl.first; k < end; ++k) {
            const glm::vec3 d = (x[members[k]] - origin) * mass[k];
            const glm::vec3 q = rest[k];
            sum += d;
            A[0] += d * q.x;
            A[1] += d * q.y;
            A[2] += d * q.z;
        }
        const glm::vec3 shift = sum / cl.mass;
        const glm::vec3 com = origin + shift;
        A[0] -= shift * cl.restMoment.x;
        A[1] -= shift * cl.restMoment.y;
        A[2] -= shift * cl.restMoment.z;
        // Warm-started from the last substep: three steps of the rotation's iteration keep up
        // with a fast turn (fewer lag behind it, and the lagging goals brake the spin).
        cl.rotation = ExtractRotation(A, cl.rotation, 3);
        const glm::mat3 G = cl.beta > 0.0f ? LinearShapeMatchingGoal(cl, A) : glm::mat3_cast(cl.rotation);
        const float stiffness = cl.stiffness;
        for (int k = cl.first; k < end; ++k) {
            const int i = members[k];
            if (w[i] <= 0.0f) continue;
            const glm::vec3 q = rest[k];
            const glm::vec3 goal = com + (G[0] * q.x + G[1] * q.y + G[2] * q.z);
            x[i] += (goal - x[i]) * stiffness;
        }
    }
}

glm::mat3 Solver::LinearShapeMatchingGoal(const ShapeMatchingCluster& cl, const glm::mat3& Apq) {
    // Linear deformations (Mueller et al. 2005, 4.2): the best linear map of the rest offsets,
    // A = Apq Aqq, scaled to det(A) = 1 so the cluster keeps its volume, blended with the rotation:
    // g_i = c + (beta A + (1 - beta) R) q_i. A flat, degenerate or inverted A (det <= 0, or a
    // scale far from 1) falls back to R, so a crushed cluster is restored as a rigid one.
    // The linear part's departure from R is held within kMaxLinearDeparture (Frobenius norm, about
    // a stretch of 1.25 along one axis), so even beta near 1 keeps a body.
    constexpr float kMaxLinearDeparture = 0.3f;
    glm::mat3 R = glm::mat3_cast(cl.rotation);
    glm::mat3 L = Apq * cl.restInverse;
    float det = glm::determinant(L);
    if (std::isfinite(det) && det > 1e-6f) {
        float s = std::cbrt(det);
        if (s > 0.05f && s < 20.0f) {
            glm::mat3 D = L * (1.0f / s) - R;
            float d = std::sqrt(glm::dot(D[0], D[0]) + glm::dot(D[1], D[1]) + glm::dot(D[2], D[2]));
            float share = d > kMaxLinearDeparture ? cl.beta * kMaxLinearDeparture / d : cl.beta;
            return R + D * share;
        }
    }
    return R;
}

}  // namespace particles
