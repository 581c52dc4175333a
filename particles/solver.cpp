#include "particles/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "particles/actor.h"

namespace particles {

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const glm::quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool Finite(const glm::mat3& m) { return Finite(m[0]) && Finite(m[1]) && Finite(m[2]); }

const char* FaultName(Fault f)
{
    switch (f) {
    case Fault::BadStep: return "bad step arguments";
    case Fault::NonFiniteParticle: return "non-finite particle state";
    case Fault::NonFiniteForce: return "non-finite external force";
    case Fault::NonFiniteBody: return "non-finite coupled body";
    case Fault::NonFiniteCollider: return "non-finite collider pose";
    case Fault::StalePin: return "pin to a removed collider";
    case Fault::InvalidIndex: return "invalid index";
    case Fault::PoolEmpty: return "particle pool empty";
    case Fault::Count: break;
    }
    return "fault";
}

// Integrates q by angular velocity w over h: q += h/2 (w, 0) q.
glm::quat IntegrateRotation(const glm::quat& q, const glm::vec3& w, float h)
{
    glm::quat dq = glm::quat(0.0f, w.x, w.y, w.z) * q;
    glm::quat r = q + dq * (0.5f * h);
    float len = glm::length(r);
    return len > 1e-12f ? r / len : q;
}

// Angular velocity that turns q0 into q1 over h: w = 2 vec(q1 q0*) / h, on the short way round.
glm::vec3 AngularVelocity(const glm::quat& q0, const glm::quat& q1, float h)
{
    glm::quat d = q1 * glm::conjugate(q0);
    glm::vec3 w = glm::vec3(d.x, d.y, d.z) * (2.0f / h);
    return d.w >= 0.0f ? w : -w;
}

} // namespace

int IterationCounts::Max() const
{
    int counts[] = {pin, attachment, stitch, distance, bending, stretchShear, bendTwist, shapeMatching, tether,
                    particleCollision, collision};
    int m = 1;
    for (int c : counts)
        m = std::max(m, c);
    return m;
}

void ActorConstraints::Clear()
{
    distances.clear();
    restLengthRamps.clear();
    bends.clear();
    bendingDistances.clear();
    stretchShear.clear();
    bendTwist.clear();
    tethers.clear();
    clusters.clear();
    clusterParticles.clear();
    clusterRest.clear();
    pinBatches.clear();
}

void PinConstraintBatch::AddConstraint(int particle, int collider, glm::vec3 offset, glm::quat restOrientation,
                                       float linearCompliance, float rotationalCompliance, float breakThreshold)
{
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

void PinConstraintBatch::Clear()
{
    constraints.clear();
    activeConstraintCount = 0;
}

void PinConstraintBatch::DeactivateConstraint(int i)
{
    if (i < 0 || i >= activeConstraintCount)
        return;
    std::swap(constraints[i], constraints[activeConstraintCount - 1]);
    --activeConstraintCount;
}

Solver::Solver(const SolverParameters& params) : parameters(params) {}

void Solver::Report(Fault fault, const std::string& message)
{
    int& count = faultCounts_[static_cast<int>(fault)];
    if (count++ == 0 && log)
        log(std::string("particles: ") + FaultName(fault) + ": " + message);
}

// ---- particles, actors, colliders, bodies ---------------------------------------------------

int Solver::AllocateParticle()
{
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
    particles.positions[i] = particles.previousPositions[i] = particles.velocities[i] = glm::vec3(0.0f);
    particles.externalForces[i] = glm::vec3(0.0f);
    particles.invMasses[i] = 1.0f;
    particles.radii[i] = 0.05f;
    particles.filters[i] = kFilterDefault;
    particles.orientations[i] = particles.previousOrientations[i] = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    particles.angularVelocities[i] = glm::vec3(0.0f);
    particles.invRotationalMasses[i] = 0.0f;
    particles.active[i] = 0;
    particles.actorIds[i] = -1;
    particles.actorIndices[i] = -1;
    return i;
}

void Solver::FreeParticle(int index)
{
    if (!IsValidParticle(index) || particles.actorIds[index] == -2)
        return;
    particles.active[index] = 0;
    particles.actorIds[index] = -2; // marks a free slot
    particles.actorIndices[index] = -1;
    freeParticles_.push_back(index);
}

int Solver::AddActor(ActorKind kind, Actor* actor)
{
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
    s.constraints = ActorConstraints{};
    return id;
}

void Solver::RemoveActor(int actorId)
{
    if (actorId < 0 || actorId >= static_cast<int>(actors_.size()) || !actors_[actorId].used)
        return;
    ActorSlot& s = actors_[actorId];
    s.used = false;
    s.actor = nullptr;
    s.kind = ActorKind::None;
    s.constraints = ActorConstraints{};
    freeActors_.push_back(actorId);
}

Actor* Solver::GetActor(int actorId) const
{
    if (actorId < 0 || actorId >= static_cast<int>(actors_.size()) || !actors_[actorId].used)
        return nullptr;
    return actors_[actorId].actor;
}

ActorKind Solver::GetActorKind(int actorId) const
{
    if (actorId < 0 || actorId >= static_cast<int>(actors_.size()) || !actors_[actorId].used)
        return ActorKind::None;
    return actors_[actorId].kind;
}

void Solver::AddPinBatch(int actorId, PinConstraintBatch batch)
{
    if (GetActorKind(actorId) == ActorKind::None) {
        Report(Fault::InvalidIndex, "pin batch for an unknown actor");
        return;
    }
    batch.activeConstraintCount = std::clamp(batch.activeConstraintCount, 0, static_cast<int>(batch.constraints.size()));
    for (PinConstraint& p : batch.constraints)
        p.colliderGeneration = p.collider >= 0 && p.collider < ColliderSlotCount() ? colliders_[p.collider].generation : 0;
    actors_[actorId].constraints.pinBatches.push_back(std::move(batch));
}

int Solver::AddCollider(const Collider& collider)
{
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
    s.lastPose = collider.pose;
    s.used = true;
    return i;
}

void Solver::RemoveCollider(int index)
{
    if (!IsColliderValid(index))
        return;
    colliders_[index].used = false;
    ++colliders_[index].generation; // pins to it become stale
    freeColliders_.push_back(index);
}

bool Solver::IsColliderValid(int index) const
{
    return index >= 0 && index < ColliderSlotCount() && colliders_[index].used;
}

void Solver::TeleportCollider(int index)
{
    if (IsColliderValid(index))
        colliders_[index].lastPose = colliders_[index].collider.pose;
}

int Solver::AddBody(const CouplingBody& body)
{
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

void Solver::RemoveBody(int index)
{
    if (index < 0 || index >= static_cast<int>(bodies_.size()) || !bodies_[index].used)
        return;
    bodies_[index].used = false;
    freeBodies_.push_back(index);
}

int Solver::AddStitchBatch()
{
    for (int i = 0; i < static_cast<int>(stitches_.size()); ++i)
        if (!stitches_[i].used) {
            stitches_[i] = StitchSlot{{}, 0.0f, true};
            return i;
        }
    stitches_.push_back(StitchSlot{{}, 0.0f, true});
    return static_cast<int>(stitches_.size()) - 1;
}

void Solver::SetStitches(int batch, const std::vector<StitchConstraint>& stitches, float compliance)
{
    if (batch < 0 || batch >= static_cast<int>(stitches_.size()) || !stitches_[batch].used) {
        Report(Fault::InvalidIndex, "unknown stitch batch");
        return;
    }
    stitches_[batch].stitches.clear();
    for (const StitchConstraint& s : stitches) {
        if (!IsValidParticle(s.p0) || !IsValidParticle(s.p1)) {
            Report(Fault::InvalidIndex, "stitch to an invalid particle");
            continue;
        }
        stitches_[batch].stitches.push_back(s);
    }
    stitches_[batch].compliance = compliance;
}

void Solver::RemoveStitchBatch(int batch)
{
    if (batch >= 0 && batch < static_cast<int>(stitches_.size()))
        stitches_[batch] = StitchSlot{};
}

int Solver::AddAttachment(const Attachment& attachment)
{
    int id = -1;
    for (int i = 0; i < static_cast<int>(attachments_.size()); ++i)
        if (!attachments_[i].used) {
            id = i;
            break;
        }
    if (id < 0) {
        id = static_cast<int>(attachments_.size());
        attachments_.emplace_back();
    }
    attachments_[id] = AttachmentSlot{};
    attachments_[id].attachment = attachment;
    attachments_[id].used = true;
    return id;
}

void Solver::RemoveAttachment(int id)
{
    if (id >= 0 && id < static_cast<int>(attachments_.size()))
        attachments_[id] = AttachmentSlot{};
}

bool Solver::IsParticleHeld(int index) const
{
    for (const AttachmentSlot& a : attachments_)
        if (a.used && a.attachment.enabled)
            for (int p : a.attachment.particles)
                if (p == index)
                    return true;
    for (const ActorSlot& s : actors_)
        if (s.used)
            for (const PinConstraintBatch& b : s.constraints.pinBatches)
                for (int k = 0; k < b.activeConstraintCount; ++k)
                    if (b.constraints[k].particle == index)
                        return true;
    return false;
}

// ---- the step ------------------------------------------------------------------------------

void Solver::Step(float dt, int substeps)
{
    if (!(dt > 0.0f) || !std::isfinite(dt) || substeps < 1) {
        Report(Fault::BadStep, "Step needs dt > 0 and substeps >= 1");
        return;
    }
    float h = dt / static_cast<float>(substeps);
    substepAlpha_ = 1.0f / (h * h);
    BeginStep();
    FindContacts(dt);
    int iterations = parameters.iterations.Max();
    for (int s = 0; s < substeps; ++s) {
        MoveColliders(static_cast<float>(s + 1) / static_cast<float>(substeps));
        RampRestLengths(static_cast<float>(s + 1) / static_cast<float>(substeps));
        Predict(h);
        for (int it = 0; it < iterations; ++it)
            SolveConstraints(h, it);
        UpdateVelocities(h);
    }
    EndStep(dt);
}

void Solver::RampRestLengths(float t)
{
    for (ActorSlot& a : actors_) {
        if (!a.used)
            continue;
        for (const RestLengthRamp& r : a.constraints.restLengthRamps) {
            if (r.link < 0 || r.link >= static_cast<int>(a.constraints.distances.size()))
                continue;
            DistanceConstraint& d = a.constraints.distances[r.link];
            if (d.p0 == r.p0 && d.p1 == r.p1)
                d.restLength = r.from + (r.to - r.from) * t;
        }
    }
}

void Solver::BeginStep()
{
    ParticleData& p = particles;
    int n = p.Size();
    activeList_.clear();
    for (int i = 0; i < n; ++i)
        if (p.active[i])
            activeList_.push_back(i);
    stepStart_.resize(n);
    solveInvMasses_.resize(n);
    for (int i : activeList_) {
        stepStart_[i] = p.positions[i];
        solveInvMasses_[i] = p.invMasses[i];
        if (!Finite(p.externalForces[i])) {
            Report(Fault::NonFiniteForce, "external force on particle " + std::to_string(i) + " dropped");
            p.externalForces[i] = glm::vec3(0.0f);
        }
    }

    // Bodies into solver space.
    Pose toSolver = transform.Inverse();
    glm::mat3 R = glm::mat3_cast(transform.rotation);
    glm::mat3 Rt = glm::transpose(R);
    proxies_.resize(bodies_.size());
    for (size_t b = 0; b < bodies_.size(); ++b) {
        BodyProxy& x = proxies_[b];
        x = BodyProxy{};
        if (!bodies_[b].used)
            continue;
        CouplingBody& body = bodies_[b].body;
        body.deltaLinearVelocity = glm::vec3(0.0f);
        body.deltaAngularVelocity = glm::vec3(0.0f);
        bool finite = Finite(body.centerOfMass) && Finite(body.rotation) && Finite(body.linearVelocity) &&
                      Finite(body.angularVelocity) && Finite(body.acceleration) && Finite(body.inverseInertiaWorld) &&
                      std::isfinite(body.inverseMass) && body.inverseMass >= 0.0f;
        if (!finite) {
            Report(Fault::NonFiniteBody, "body " + std::to_string(b) + " left out of the step");
            continue;
        }
        x.valid = true;
        x.x = x.prevX = x.x0 = toSolver.TransformPoint(body.centerOfMass);
        x.q = x.prevQ = x.q0 = glm::normalize(glm::conjugate(transform.rotation) * body.rotation);
        body.solvedCenterOfMass = body.centerOfMass;
        body.solvedRotation = body.rotation;
        x.v = x.v0 = Rt * body.linearVelocity;
        x.w = x.w0 = Rt * body.angularVelocity;
        x.a = Rt * body.acceleration;
        x.invMass = body.inverseMass;
        x.invInertia = Rt * body.inverseInertiaWorld * R;
        x.movable = !body.kinematicForParticles && body.inverseMass > 0.0f;
    }

    // Colliders into solver space; body colliders remember their pose relative to the body.
    size_t nc = colliders_.size();
    colliderStart_.resize(nc);
    colliderEnd_.resize(nc);
    colliderSub_.resize(nc);
    colliderPrevSub_.resize(nc);
    colliderRelative_.resize(nc);
    colliderLive_.assign(nc, 0);
    colliderStill_.assign(nc, 0);
    colliderPlane_.resize(nc);
    for (size_t c = 0; c < nc; ++c) {
        ColliderSlot& s = colliders_[c];
        if (!s.used)
            continue;
        if (!Finite(s.collider.pose.position) || !Finite(s.collider.pose.rotation)) {
            Report(Fault::NonFiniteCollider, "collider " + std::to_string(c) + " left out of the step");
            continue;
        }
        if (!Finite(s.lastPose.position) || !Finite(s.lastPose.rotation))
            s.lastPose = s.collider.pose;
        colliderLive_[c] = s.collider.enabled ? 1 : 2; // 2: usable as a pin target only
        colliderStart_[c] = toSolver * s.lastPose;
        colliderEnd_[c] = toSolver * s.collider.pose;
        colliderSub_[c] = colliderPrevSub_[c] = colliderStart_[c];
        int b = s.collider.body;
        if (b >= 0 && b < static_cast<int>(proxies_.size()) && proxies_[b].valid) {
            Pose bodyPose{proxies_[b].x, proxies_[b].q};
            colliderRelative_[c] = bodyPose.Inverse() * colliderEnd_[c];
            colliderSub_[c] = colliderPrevSub_[c] = colliderEnd_[c];
        } else if (colliderStart_[c].position == colliderEnd_[c].position &&
                   colliderStart_[c].rotation == colliderEnd_[c].rotation) {
            colliderStill_[c] = 1;
            const Pose& pose = colliderEnd_[c];
            glm::vec3 n = pose.TransformVector(glm::vec3(0.0f, 1.0f, 0.0f));
            colliderPlane_[c] = glm::vec4(n, glm::dot(n, pose.TransformPoint(s.collider.shape.center)));
        }
    }

    // Attachment targets into solver space.
    for (AttachmentSlot& a : attachments_) {
        if (!a.used)
            continue;
        if (!Finite(a.attachment.target.position) || !Finite(a.attachment.target.rotation)) {
            Report(Fault::NonFiniteCollider, "attachment target is not finite; attachment skipped");
            a.attachment.enabled = false;
            continue;
        }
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
        if (!s.used)
            continue;
        for (PinConstraintBatch& batch : s.constraints.pinBatches)
            for (int k = 0; k < batch.activeConstraintCount; ++k) {
                const PinConstraint& pin = batch.constraints[k];
                bool stale = !IsColliderValid(pin.collider) || colliders_[pin.collider].generation != pin.colliderGeneration;
                if (stale && IsValidParticle(pin.particle) && particles.active[pin.particle])
                    Report(Fault::StalePin, "pin of particle " + std::to_string(pin.particle) + " ignored");
                if (stale || !IsValidParticle(pin.particle) || pin.linearCompliance != 0.0f || !colliderLive_[pin.collider])
                    continue;
                int b = colliders_[pin.collider].collider.body;
                bool immovable = b < 0 || b >= static_cast<int>(proxies_.size()) || !proxies_[b].valid || !proxies_[b].movable;
                if (immovable)
                    solveInvMasses_[pin.particle] = 0.0f;
            }
    }
    for (AttachmentSlot& a : attachments_)
        if (a.used && a.attachment.enabled && a.attachment.compliance == 0.0f)
            for (int i : a.attachment.particles)
                if (IsValidParticle(i))
                    solveInvMasses_[i] = 0.0f;
}

void Solver::FindContacts(float dt)
{
    ParticleData& p = particles;
    contacts_.clear();
    float maxRadius = 0.0f;
    float maxSpeed = 0.0f;
    for (int i : activeList_) {
        maxRadius = std::max(maxRadius, p.radii[i]);
        maxSpeed = std::max(maxSpeed, glm::length(p.velocities[i]));
    }
    float particleReach = maxRadius + std::min(maxSpeed, parameters.maxVelocity) * dt + parameters.collisionMargin;

    // Bounds of blocks of consecutive active particles (actors are allocated together, so the
    // blocks are compact): a collider is tested against a block's particles only when it reaches
    // the block.
    constexpr int kBlock = 64;
    int blocks = (static_cast<int>(activeList_.size()) + kBlock - 1) / kBlock;
    blockBounds_.resize(2 * static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        int end = std::min(static_cast<int>(activeList_.size()), (b + 1) * kBlock);
        for (int k = b * kBlock; k < end; ++k) {
            lo = glm::min(lo, p.positions[activeList_[k]]);
            hi = glm::max(hi, p.positions[activeList_[k]]);
        }
        blockBounds_[2 * b] = lo;
        blockBounds_[2 * b + 1] = hi;
    }

    for (int c = 0; c < ColliderSlotCount(); ++c) {
        if (colliderLive_[c] != 1)
            continue;
        const Collider& col = colliders_[c].collider;
        if (FilterMask(col.filter) == 0 || FilterCategories(col.filter) == 0)
            continue; // collides with nothing
        glm::vec3 lo0, hi0, lo1, hi1;
        ShapeBounds(col.shape, colliderStart_[c], lo0, hi0);
        ShapeBounds(col.shape, colliderEnd_[c], lo1, hi1);
        float bodyReach = 0.0f;
        if (col.body >= 0 && col.body < static_cast<int>(proxies_.size()) && proxies_[col.body].valid)
            bodyReach = glm::length(proxies_[col.body].v) * dt + glm::length(proxies_[col.body].w) * dt * 2.0f;
        float reach = particleReach + col.thickness + bodyReach;
        glm::vec3 lo = glm::min(lo0, lo1) - glm::vec3(reach);
        glm::vec3 hi = glm::max(hi0, hi1) + glm::vec3(reach);
        float sweep = glm::length(colliderEnd_[c].position - colliderStart_[c].position);
        for (int b = 0; b < blocks; ++b) {
            const glm::vec3& blo = blockBounds_[2 * b];
            const glm::vec3& bhi = blockBounds_[2 * b + 1];
            if (bhi.x < lo.x || bhi.y < lo.y || bhi.z < lo.z || blo.x > hi.x || blo.y > hi.y || blo.z > hi.z)
                continue;
            int end = std::min(static_cast<int>(activeList_.size()), (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                int i = activeList_[k];
                const glm::vec3& x = p.positions[i];
                if (x.x < lo.x || x.y < lo.y || x.z < lo.z || x.x > hi.x || x.y > hi.y || x.z > hi.z)
                    continue;
                if (!FiltersCollide(p.filters[i], col.filter))
                    continue;
                SurfacePoint sp = ClosestPoint(col.shape, colliderEnd_[c], x);
                float gap = sp.distance - p.radii[i] - col.thickness;
                float margin = glm::length(p.velocities[i]) * dt + parameters.collisionMargin + bodyReach + sweep;
                if (gap < margin)
                    contacts_.push_back(SolverContact{gap, i, c, sp.normal, sp.point});
            }
        }
    }
    pairs_.clear();
    if (parameters.particleCollisions)
        FindParticlePairs(dt);
}

void Solver::FindParticlePairs(float dt)
{
    // Hashed uniform grid with a counting sort: cell size is the largest particle diameter plus
    // the reach of one step, so neighbours within reach lie in the 27 cells around a particle.
    ParticleData& p = particles;
    float maxRadius = 0.0f;
    for (int i : activeList_)
        maxRadius = std::max(maxRadius, p.radii[i]);
    float cell = std::max(2.0f * maxRadius + parameters.collisionMargin, 1e-3f);
    uint32_t tableSize = 1;
    while (tableSize < 2u * activeList_.size() + 1u)
        tableSize <<= 1;
    uint32_t mask = tableSize - 1u;
    auto hash = [mask](glm::ivec3 c) {
        return (static_cast<uint32_t>(c.x) * 92837111u ^ static_cast<uint32_t>(c.y) * 689287499u ^
                static_cast<uint32_t>(c.z) * 283923481u) & mask;
    };
    int n = p.Size();
    cellOf_.resize(n);
    cellCoord_.resize(n);
    cellStart_.assign(tableSize + 1u, 0u);
    cellParticles_.resize(activeList_.size());
    for (int i : activeList_) {
        glm::vec3 g = glm::floor(p.positions[i] / cell);
        glm::ivec3 c(static_cast<int>(std::clamp(g.x, -1e6f, 1e6f)), static_cast<int>(std::clamp(g.y, -1e6f, 1e6f)),
                     static_cast<int>(std::clamp(g.z, -1e6f, 1e6f)));
        cellCoord_[i] = c;
        cellOf_[i] = hash(c);
        ++cellStart_[cellOf_[i] + 1u];
    }
    for (uint32_t k = 0; k < tableSize; ++k)
        cellStart_[k + 1u] += cellStart_[k];
    for (int i : activeList_) // stable: particles keep index order inside a cell
        cellParticles_[cellStart_[cellOf_[i]]++] = i;
    for (uint32_t k = tableSize; k > 0; --k)
        cellStart_[k] = cellStart_[k - 1u];
    cellStart_[0] = 0;

    for (int i : activeList_) {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    glm::ivec3 c = cellCoord_[i] + glm::ivec3(dx, dy, dz);
                    uint32_t hcell = hash(c);
                    for (uint32_t k = cellStart_[hcell]; k < cellStart_[hcell + 1u]; ++k) {
                        int j = cellParticles_[k];
                        if (j <= i || cellCoord_[j] != c)
                            continue;
                        int ai = p.actorIds[i];
                        if (ai == p.actorIds[j] && (ai < 0 || !actors_[ai].constraints.selfCollisions))
                            continue;
                        if (!FiltersCollide(p.filters[i], p.filters[j]))
                            continue;
                        float reach = p.radii[i] + p.radii[j] + parameters.collisionMargin +
                                      glm::length(p.velocities[i] - p.velocities[j]) * dt;
                        glm::vec3 d = p.positions[i] - p.positions[j];
                        if (glm::dot(d, d) < reach * reach)
                            pairs_.push_back(ParticlePair{i, j});
                    }
                }
    }
}

void Solver::MoveColliders(float t)
{
    for (int c = 0; c < ColliderSlotCount(); ++c) {
        if (!colliderLive_[c])
            continue;
        colliderPrevSub_[c] = colliderSub_[c];
        colliderSub_[c] = Interpolate(colliderStart_[c], colliderEnd_[c], t);
    }
    for (AttachmentSlot& a : attachments_)
        if (a.used)
            a.current = Interpolate(a.start, a.end, t);
}

Pose Solver::ColliderPose(int c) const
{
    int b = colliders_[c].collider.body;
    if (b >= 0 && b < static_cast<int>(proxies_.size()) && proxies_[b].valid)
        return Pose{proxies_[b].x, proxies_[b].q} * colliderRelative_[c];
    return colliderSub_[c];
}

Pose Solver::ColliderPreviousPose(int c) const
{
    int b = colliders_[c].collider.body;
    if (b >= 0 && b < static_cast<int>(proxies_.size()) && proxies_[b].valid)
        return Pose{proxies_[b].prevX, proxies_[b].prevQ} * colliderRelative_[c];
    return colliderPrevSub_[c];
}

void Solver::Predict(float h)
{
    ParticleData& p = particles;
    glm::vec3 g = WorldToSolverVector(parameters.gravity);
    float damp = 1.0f / (1.0f + parameters.damping * h); // Pade approximation of exp(-c h)
    float vmax = parameters.maxVelocity;
    for (int i : activeList_) {
        p.previousPositions[i] = p.positions[i];
        float w = p.invMasses[i];
        if (w > 0.0f) {
            glm::vec3 v = (p.velocities[i] + (g + p.externalForces[i] * w) * h) * damp;
            float speed2 = glm::dot(v, v);
            if (speed2 > vmax * vmax)
                v *= vmax / std::sqrt(speed2);
            p.velocities[i] = v;
            p.positions[i] += v * h;
        }
        if (p.invRotationalMasses[i] > 0.0f) {
            p.previousOrientations[i] = p.orientations[i];
            p.angularVelocities[i] *= damp;
            p.orientations[i] = IntegrateRotation(p.orientations[i], p.angularVelocities[i], h);
        }
    }
    for (BodyProxy& b : proxies_) {
        if (!b.valid)
            continue;
        b.v += b.a * h;
        b.prevX = b.x;
        b.prevQ = b.q;
        b.x += b.v * h;
        b.q = IntegrateRotation(b.q, b.w, h);
    }
}

void Solver::SolveConstraints(float h, int it)
{
    const IterationCounts& n = parameters.iterations;
    ParticleData& p = particles;
    glm::vec3* x = p.positions.data();
    glm::quat* q = p.orientations.data();
    const float* w = solveInvMasses_.data();
    const float* wq = p.invRotationalMasses.data();
    float a = substepAlpha_;

    for (ActorSlot& s : actors_)
        if (s.used && it < n.pin)
            SolvePins(s.constraints, h, false);
    if (it < n.attachment)
        SolveAttachments();
    if (it < n.stitch)
        SolveStitches();
    for (ActorSlot& s : actors_) {
        if (!s.used)
            continue;
        ActorConstraints& c = s.constraints;
        if (it < n.distance) {
            float alpha = c.distanceCompliance * a;
            if (c.distancesAsChains)
                SolveChains(c, alpha);
            else
                for (const DistanceConstraint& d : c.distances)
                    SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
        }
        if (it < n.bending) {
            float alpha = c.bendCompliance * a;
            for (const BendConstraint& b : c.bends)
                SolveBend(x[b.p0], x[b.p1], x[b.p2], w[b.p0], w[b.p1], w[b.p2], b.restHeight, alpha);
            for (const DistanceConstraint& d : c.bendingDistances)
                SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
        }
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
        if (it < n.shapeMatching && !c.clusters.empty())
            SolveShapeMatching(c);
        if (it < n.pin)
            SolvePins(c, h, true);
        if (it < n.tether)
            for (const TetherConstraint& t : c.tethers)
                if (w[t.particle] > 0.0f)
                    SolveTether(x[t.particle], x[t.anchor], t.maxDistance);
    }
    if (it < n.particleCollision && !pairs_.empty())
        SolveParticleCollisions();
    if (it < n.collision)
        SolveContacts();
}

void Solver::SolveChains(const ActorConstraints& c, float alphaTilde)
{
    const DistanceConstraint* links = c.distances.data();
    int n = static_cast<int>(c.distances.size());
    int start = 0;
    for (int k = 1; k <= n; ++k)
        if (k == n || links[k].p0 != links[k - 1].p1) {
            SolveChainRun(links + start, k - start, alphaTilde);
            start = k;
        }
}

void Solver::SolveChainRun(const DistanceConstraint* links, int m, float alphaTilde)
{
    // Links k = 0..m-1 join x_k and x_k+1: C_k = |x_k+1 - x_k| - l_k, n_k the unit link direction,
    // grad_x_k C_k = -n_k, grad_x_k+1 C_k = n_k. The system A lambda = -C has
    //   A_kk = (w_k + w_k+1)(1 + eps) + alphaTilde,   A_k,k+1 = A_k+1,k = -w_k+1 (n_k . n_k+1),
    // solved by forward elimination and back substitution; then
    //   x_k += w_k (n_k-1 lambda_k-1 - n_k lambda_k).
    // A straight chain between two fixed ends makes J W J^T singular (a uniform tension moves
    // nothing); the small relative regularisation eps keeps that case bounded.
    constexpr float eps = 1e-4f;
    if (static_cast<int>(chainUpper_.size()) < m) {
        chainUpper_.resize(m);
        chainRhs_.resize(m);
        chainNormal_.resize(m);
    }
    glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    float* cp = chainUpper_.data();
    float* dp = chainRhs_.data();
    glm::vec3* nrm = chainNormal_.data();
    for (int k = 0; k < m; ++k) {
        glm::vec3 d = x[links[k].p1] - x[links[k].p0];
        float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        bool valid = len > 1e-9f;
        nrm[k] = valid ? d / len : glm::vec3(0.0f);
        dp[k] = valid ? links[k].restLength - len : 0.0f;
    }
    float prevUpper = 0.0f; // c'_k-1
    float prevOff = 0.0f;   // A_k,k-1
    for (int k = 0; k < m; ++k) {
        float w0 = w[links[k].p0], w1 = w[links[k].p1];
        float diag = (w0 + w1) * (1.0f + eps) + alphaTilde;
        float upper = k + 1 < m ? -w1 * glm::dot(nrm[k], nrm[k + 1]) : 0.0f;
        float den = diag - prevOff * prevUpper;
        if (den < 1e-12f) { // both ends fixed: the link is decoupled and left alone
            cp[k] = 0.0f;
            dp[k] = 0.0f;
            upper = 0.0f;
        } else {
            cp[k] = upper / den;
            dp[k] = (dp[k] - prevOff * (k > 0 ? dp[k - 1] : 0.0f)) / den;
        }
        prevUpper = cp[k];
        prevOff = upper;
    }
    for (int k = m - 2; k >= 0; --k)
        dp[k] -= cp[k] * dp[k + 1];
    for (int k = 0; k < m; ++k) {
        glm::vec3 corr = nrm[k] * dp[k];
        x[links[k].p0] -= corr * w[links[k].p0];
        x[links[k].p1] += corr * w[links[k].p1];
    }
}

float Solver::GeneralisedInverseMass(const BodyProxy& b, const glm::vec3& point, const glm::vec3& n) const
{
    if (!b.movable)
        return 0.0f;
    glm::vec3 rn = glm::cross(point - b.x, n);
    return b.invMass + glm::dot(rn, b.invInertia * rn);
}

void Solver::ApplyBodyImpulse(BodyProxy& b, const glm::vec3& point, const glm::vec3& impulse)
{
    if (!b.movable)
        return;
    b.x += impulse * b.invMass;
    glm::vec3 dw = b.invInertia * glm::cross(point - b.x, impulse);
    b.q = IntegrateRotation(b.q, dw, 1.0f);
}

float Solver::SolvePointConstraint(int i, const glm::vec3& target, int body, float alphaTilde)
{
    // C = |x - t|, n = (x - t) / |x - t|; dlambda = -C / (w_p + w_body(n) + alphaTilde);
    // x += w_p dlambda n and the body receives the positional impulse -dlambda n at t.
    glm::vec3& x = particles.positions[i];
    glm::vec3 d = x - target;
    float len = glm::length(d);
    if (len < 1e-9f)
        return 0.0f;
    glm::vec3 n = d / len;
    float wp = particles.invMasses[i];
    BodyProxy* b = body >= 0 && body < static_cast<int>(proxies_.size()) && proxies_[body].valid ? &proxies_[body] : nullptr;
    float wb = b ? GeneralisedInverseMass(*b, target, n) : 0.0f;
    float denom = wp + wb + alphaTilde;
    if (denom <= 0.0f)
        return 0.0f;
    float dl = -len / denom;
    x += n * (wp * dl);
    if (b && wb > 0.0f)
        ApplyBodyImpulse(*b, target, n * -dl);
    return dl;
}

void Solver::SolvePins(ActorConstraints& c, float h, bool movableTargets)
{
    for (PinConstraintBatch& batch : c.pinBatches) {
        for (int k = 0; k < batch.activeConstraintCount; ++k) {
            PinConstraint& pin = batch.constraints[k];
            if (!IsValidParticle(pin.particle) || !particles.active[pin.particle])
                continue;
            if (!IsColliderValid(pin.collider) || colliders_[pin.collider].generation != pin.colliderGeneration)
                continue; // reported once per step in BeginStep
            if (!colliderLive_[pin.collider])
                continue;
            int body = colliders_[pin.collider].collider.body;
            bool movable = body >= 0 && body < static_cast<int>(proxies_.size()) && proxies_[body].valid &&
                           proxies_[body].movable;
            if (movable != movableTargets)
                continue;
            Pose pose = ColliderPose(pin.collider);
            glm::vec3 target = pose.TransformPoint(pin.offset);
            float dl = SolvePointConstraint(pin.particle, target, body, pin.linearCompliance * substepAlpha_);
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
                float share = wq / (wq + pin.rotationalCompliance * substepAlpha_);
                glm::quat& q = particles.orientations[pin.particle];
                q = glm::normalize(glm::slerp(q, glm::dot(q, goal) < 0.0f ? -goal : goal, share));
            }
        }
    }
}

void Solver::SolveAttachments()
{
    for (AttachmentSlot& a : attachments_) {
        if (!a.used || !a.attachment.enabled)
            continue;
        float alpha = a.attachment.compliance * substepAlpha_;
        size_t n = std::min(a.attachment.particles.size(), a.attachment.offsets.size());
        for (size_t k = 0; k < n; ++k) {
            int i = a.attachment.particles[k];
            if (IsValidParticle(i) && particles.active[i])
                SolvePointConstraint(i, a.current.TransformPoint(a.attachment.offsets[k]), -1, alpha);
        }
    }
}

void Solver::SolveStitches()
{
    glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    for (StitchSlot& s : stitches_) {
        if (!s.used)
            continue;
        float alpha = s.compliance * substepAlpha_;
        for (const StitchConstraint& st : s.stitches)
            if (particles.active[st.p0] && particles.active[st.p1])
                SolveDistance(x[st.p0], x[st.p1], w[st.p0], w[st.p1], 0.0f, alpha);
    }
}

void Solver::SolveShapeMatching(ActorConstraints& c)
{
    // Mueller et al. 2005: goal g_i = c + R (x0_i - c0), R the rotation of
    // A = sum m_i (x_i - c)(x0_i - c0)^T; particles move by stiffness (g_i - x_i).
    glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    const float* im = particles.invMasses.data();
    for (ShapeMatchingCluster& cl : c.clusters) {
        glm::vec3 com(0.0f);
        float mass = 0.0f;
        for (int k = cl.first; k < cl.first + cl.count; ++k) {
            int i = c.clusterParticles[k];
            float m = im[i] > 0.0f ? 1.0f / im[i] : 1e6f;
            com += x[i] * m;
            mass += m;
        }
        if (mass <= 0.0f)
            continue;
        com /= mass;
        glm::mat3 A(0.0f);
        for (int k = cl.first; k < cl.first + cl.count; ++k) {
            int i = c.clusterParticles[k];
            float m = im[i] > 0.0f ? 1.0f / im[i] : 1e6f;
            A += glm::outerProduct((x[i] - com) * m, c.clusterRest[k]);
        }
        cl.rotation = ExtractRotation(A, cl.rotation, 3);
        for (int k = cl.first; k < cl.first + cl.count; ++k) {
            int i = c.clusterParticles[k];
            if (w[i] <= 0.0f)
                continue;
            glm::vec3 goal = com + cl.rotation * c.clusterRest[k];
            x[i] += (goal - x[i]) * cl.stiffness;
        }
    }
}

void Solver::SolveParticleCollisions()
{
    // C = |xa - xb| - (ra + rb) when negative; split by inverse mass, with a little friction on
    // the relative tangential motion of the substep.
    ParticleData& p = particles;
    const float* w = solveInvMasses_.data();
    float mu = parameters.particleFriction;
    for (const ParticlePair& pr : pairs_) {
        glm::vec3& xa = p.positions[pr.a];
        glm::vec3& xb = p.positions[pr.b];
        float wa = w[pr.a], wb = w[pr.b], ws = wa + wb;
        if (ws <= 0.0f)
            continue;
        glm::vec3 d = xa - xb;
        float len = glm::length(d);
        float pen = p.radii[pr.a] + p.radii[pr.b] - len;
        if (pen <= 0.0f || len < 1e-9f)
            continue;
        glm::vec3 n = d / len;
        xa += n * (pen * wa / ws);
        xb -= n * (pen * wb / ws);
        glm::vec3 rel = (xa - p.previousPositions[pr.a]) - (xb - p.previousPositions[pr.b]);
        glm::vec3 t = rel - n * glm::dot(rel, n);
        float tl = glm::length(t);
        if (tl > 1e-9f) {
            glm::vec3 corr = t * std::min(mu * pen / tl, 1.0f);
            xa -= corr * (wa / ws);
            xb += corr * (wb / ws);
        }
    }
}

void Solver::SolveContacts()
{
    // Non-penetration C = d - r - thickness >= 0 along the collider normal, then position-based
    // friction: the tangential slip of the substep relative to the collider is removed when below
    // staticFriction x penetration, otherwise reduced by friction x penetration.
    ParticleData& p = particles;
    for (SolverContact& ct : contacts_) {
        int i = ct.particle;
        int c = ct.collider;
        const Collider& col = colliders_[c].collider;
        glm::vec3& x = p.positions[i];
        if (col.sensor) {
            // Reported with its distance at the end of the substep; nothing is pushed.
            SurfacePoint sp = ClosestPoint(col.shape, ColliderPose(c), x);
            ct.distance = sp.distance - p.radii[i] - col.thickness;
            ct.normal = sp.normal;
            ct.point = sp.point;
            continue;
        }
        if (colliderStill_[c]) {
            SolveStillContact(ct, col, x, p.previousPositions[i], p.radii[i], p.invMasses[i]);
            continue;
        }
        Pose pose = ColliderPose(c);
        SurfacePoint sp = ClosestPoint(col.shape, pose, x);
        float C = sp.distance - p.radii[i] - col.thickness;
        ct.distance = C;
        ct.normal = sp.normal;
        ct.point = sp.point;
        if (C >= 0.0f)
            continue;
        float wp = p.invMasses[i];
        BodyProxy* b = col.body >= 0 && col.body < static_cast<int>(proxies_.size()) && proxies_[col.body].valid
                           ? &proxies_[col.body] : nullptr;
        float wb = b ? GeneralisedInverseMass(*b, sp.point, sp.normal) : 0.0f;
        if (wp + wb <= 0.0f)
            continue;
        float dl = -C / (wp + wb);
        x += sp.normal * (wp * dl);
        if (b && wb > 0.0f)
            ApplyBodyImpulse(*b, sp.point, sp.normal * -dl);

        Pose prev = ColliderPreviousPose(c);
        glm::vec3 pointMotion = sp.point - prev.TransformPoint(pose.InverseTransformPoint(sp.point));
        glm::vec3 rel = (x - p.previousPositions[i]) - pointMotion;
        glm::vec3 t = rel - sp.normal * glm::dot(rel, sp.normal);
        float tl = glm::length(t);
        if (tl < 1e-9f)
            continue;
        float depth = -C;
        glm::vec3 tn = t / tl;
        float wbt = b ? GeneralisedInverseMass(*b, sp.point, tn) : 0.0f;
        float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
        float dlt = slip / (wp + wbt);
        x -= tn * (wp * dlt);
        if (b && wbt > 0.0f)
            ApplyBodyImpulse(*b, sp.point, tn * dlt);
    }
}

void Solver::SolveStillContact(SolverContact& ct, const Collider& col, glm::vec3& x, const glm::vec3& prev, float radius,
                               float wp)
{
    // The same contact and friction as SolveContacts for a collider that does not move: no body,
    // no motion of the surface point, and planes without any pose transform.
    SurfacePoint sp;
    if (col.shape.type == ShapeType::Plane) {
        const glm::vec4& pl = colliderPlane_[ct.collider];
        glm::vec3 n(pl);
        sp.distance = glm::dot(n, x) - pl.w;
        sp.normal = n;
        sp.point = x - n * sp.distance;
    } else {
        sp = ClosestPoint(col.shape, colliderEnd_[ct.collider], x);
    }
    float C = sp.distance - radius - col.thickness;
    ct.distance = C;
    ct.normal = sp.normal;
    ct.point = sp.point;
    if (C >= 0.0f || wp <= 0.0f)
        return;
    x -= sp.normal * C;
    glm::vec3 rel = x - prev;
    glm::vec3 t = rel - sp.normal * glm::dot(rel, sp.normal);
    float tl2 = glm::dot(t, t);
    if (tl2 < 1e-18f)
        return;
    float tl = std::sqrt(tl2);
    float depth = -C;
    float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
    x -= t * (slip / tl);
}

void Solver::UpdateVelocities(float h)
{
    ParticleData& p = particles;
    float inv = 1.0f / h;
    float sleep2 = parameters.sleepThreshold * parameters.sleepThreshold;
    for (int i : activeList_) {
        if (p.invMasses[i] > 0.0f) {
            glm::vec3 v = (p.positions[i] - p.previousPositions[i]) * inv;
            if (glm::dot(v, v) < sleep2) {
                v = glm::vec3(0.0f);
                p.positions[i] = p.previousPositions[i];
            }
            p.velocities[i] = v;
        } else {
            p.velocities[i] = glm::vec3(0.0f);
        }
        if (p.invRotationalMasses[i] > 0.0f)
            p.angularVelocities[i] = AngularVelocity(p.previousOrientations[i], p.orientations[i], h);
    }
    for (BodyProxy& b : proxies_) {
        if (!b.valid || !b.movable)
            continue;
        b.v = (b.x - b.prevX) * inv;
        b.w = AngularVelocity(b.prevQ, b.q, h);
    }
}

void Solver::EndStep(float dt)
{
    ParticleData& p = particles;
    for (ActorSlot& a : actors_)
        a.constraints.restLengthRamps.clear();
    for (int i : activeList_) {
        p.externalForces[i] = glm::vec3(0.0f);
        if (!Finite(p.positions[i]) || !Finite(p.velocities[i]) || !Finite(p.orientations[i]) ||
            !Finite(p.angularVelocities[i])) {
            Report(Fault::NonFiniteParticle, "particle " + std::to_string(i) + " put back to the start of the step");
            p.positions[i] = p.previousPositions[i] = stepStart_[i];
            p.velocities[i] = glm::vec3(0.0f);
            p.orientations[i] = p.previousOrientations[i] = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            p.angularVelocities[i] = glm::vec3(0.0f);
        }
    }
    for (SolverContact& c : contacts_)
        if (!std::isfinite(c.distance) || !Finite(c.normal) || !Finite(c.point))
            c = SolverContact{1e9f, c.particle, c.collider, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f)};

    glm::mat3 R = glm::mat3_cast(transform.rotation);
    for (size_t b = 0; b < bodies_.size(); ++b) {
        if (!bodies_[b].used || !proxies_[b].valid || !proxies_[b].movable)
            continue;
        // The mean velocities over the step, (x_end - x_0) / dt, minus what the host adds itself.
        const BodyProxy& x = proxies_[b];
        glm::vec3 dv = R * ((x.x - x.x0) / dt - x.v0 - x.a * dt);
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
    for (ColliderSlot& c : colliders_)
        if (c.used)
            c.lastPose = c.collider.pose;
    for (AttachmentSlot& a : attachments_)
        if (a.used)
            a.lastTarget = a.attachment.target;
}

} // namespace particles
