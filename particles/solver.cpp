#include "particles/solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "particles/actor.h"
#include "particles/lanes.h"

namespace particles {

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const glm::quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool Finite(const glm::mat3& m) { return Finite(m[0]) && Finite(m[1]) && Finite(m[2]); }

// A float is finite unless its exponent bits are all set; adding one to the exponent carries into
// the sign bit for those only. One test for a particle's whole state, without a branch per value.
uint32_t NonFiniteBit(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return ((b & 0x7f800000u) + 0x00800000u) & 0x80000000u;
}

bool FiniteBits(const glm::vec3& x, const glm::vec3& v, const glm::quat& q, const glm::vec3& w)
{
    uint32_t bad = NonFiniteBit(x.x) | NonFiniteBit(x.y) | NonFiniteBit(x.z) | NonFiniteBit(v.x) | NonFiniteBit(v.y) |
                   NonFiniteBit(v.z) | NonFiniteBit(q.x) | NonFiniteBit(q.y) | NonFiniteBit(q.z) | NonFiniteBit(q.w) |
                   NonFiniteBit(w.x) | NonFiniteBit(w.y) | NonFiniteBit(w.z);
    return bad == 0;
}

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

// SolveDistance on four constraints that share no particle, over packed particles (x, y, z and
// the inverse mass w in one 16-byte slot): the same operations lane by lane, and a lane that the
// scalar kernel would skip keeps its positions.
void SolveDistance4(glm::vec4* xw, const DistanceConstraint* d, float alphaTilde)
{
    using namespace lanes;
    const int i0[4] = {d[0].p0, d[1].p0, d[2].p0, d[3].p0};
    const int i1[4] = {d[0].p1, d[1].p1, d[2].p1, d[3].p1};
    F4 x0, y0, z0, w0, x1, y1, z1, w1;
    GatherPacked(xw, i0, x0, y0, z0, w0);
    GatherPacked(xw, i1, x1, y1, z1, w1);
    F4 rest = Set(d[0].restLength, d[1].restLength, d[2].restLength, d[3].restLength);
    F4 wSum = w0 + w1 + Splat(alphaTilde);
    F4 dx = x0 - x1, dy = y0 - y1, dz = z0 - z1;
    F4 len = Sqrt(dx * dx + dy * dy + dz * dz);
    Mask4 act = NotLessEqual(wSum, Splat(0.0f)) & NotLess(len, Splat(1e-9f));
    F4 s = (len - rest) / (len * wSum);
    F4 s0 = s * w0, s1 = s * w1;
    ScatterPacked(xw, i0, Select(act, x0 - dx * s0, x0), Select(act, y0 - dy * s0, y0), Select(act, z0 - dz * s0, z0), w0);
    ScatterPacked(xw, i1, Select(act, x1 + dx * s1, x1), Select(act, y1 + dy * s1, y1), Select(act, z1 + dz * s1, z1), w1);
}

#if PARTICLES_LANES8
// SolveDistance4 on eight constraints at a time (AVX, chosen at run time): twice the constraints
// per instruction, so twice as many in flight around the square root and the division. The same
// operations lane by lane, so the same bits. Split into gather, projection and scatter so that
// the run loop can put two blocks of eight side by side.
struct Distance8 {
    lanes8::F8 x0, y0, z0, w0, x1, y1, z1, w1;
};

constexpr int kDistanceStride = sizeof(DistanceConstraint) / sizeof(int); // the particle indices of constraint l
static_assert(sizeof(DistanceConstraint) == 3 * sizeof(int), "p0, p1, restLength");

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline Distance8 GatherDistance8(const glm::vec4* xw, const DistanceConstraint* d)
{
    Distance8 e;
    lanes8::GatherPacked(xw, &d[0].p0, kDistanceStride, e.x0, e.y0, e.z0, e.w0);
    lanes8::GatherPacked(xw, &d[0].p1, kDistanceStride, e.x1, e.y1, e.z1, e.w1);
    return e;
}

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline void ProjectDistance8(Distance8& e, const DistanceConstraint* d, float alphaTilde)
{
    using namespace lanes8;
    F8 rest = {_mm256_setr_ps(d[0].restLength, d[1].restLength, d[2].restLength, d[3].restLength, d[4].restLength,
                              d[5].restLength, d[6].restLength, d[7].restLength)};
    F8 wSum = e.w0 + e.w1 + Splat(alphaTilde);
    F8 dx = e.x0 - e.x1, dy = e.y0 - e.y1, dz = e.z0 - e.z1;
    F8 len = Sqrt(dx * dx + dy * dy + dz * dz);
    Mask8 act = NotLessEqual(wSum, Splat(0.0f)) & NotLess(len, Splat(1e-9f));
    F8 s = (len - rest) / (len * wSum);
    F8 s0 = s * e.w0, s1 = s * e.w1;
    e.x0 = Select(act, e.x0 - dx * s0, e.x0);
    e.y0 = Select(act, e.y0 - dy * s0, e.y0);
    e.z0 = Select(act, e.z0 - dz * s0, e.z0);
    e.x1 = Select(act, e.x1 + dx * s1, e.x1);
    e.y1 = Select(act, e.y1 + dy * s1, e.y1);
    e.z1 = Select(act, e.z1 + dz * s1, e.z1);
}

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline void ScatterDistance8(glm::vec4* xw, const DistanceConstraint* d, const Distance8& e)
{
    lanes8::ScatterPacked(xw, &d[0].p0, kDistanceStride, e.x0, e.y0, e.z0, e.w0);
    lanes8::ScatterPacked(xw, &d[0].p1, kDistanceStride, e.x1, e.y1, e.z1, e.w1);
}

// Within a colour no two constraints share a particle, so two blocks of eight are gathered, solved
// and scattered side by side: the second block's loads and square root run while the first one
// waits on its own (one block alone kept the processor waiting on each block's square root and
// division in turn). The functions are inlined into this loop: a call per block paid a stack
// realignment and a vzeroupper each.
PARTICLES_TARGET_AVX int SolveDistanceRun8(glm::vec4* xw, const DistanceConstraint* d, int k, int end, float alphaTilde)
{
    for (; k + 16 <= end; k += 16) {
        Distance8 a = GatherDistance8(xw, d + k), b = GatherDistance8(xw, d + k + 8);
        ProjectDistance8(a, d + k, alphaTilde);
        ProjectDistance8(b, d + k + 8, alphaTilde);
        ScatterDistance8(xw, d + k, a);
        ScatterDistance8(xw, d + k + 8, b);
    }
    for (; k + 8 <= end; k += 8) {
        Distance8 a = GatherDistance8(xw, d + k);
        ProjectDistance8(a, d + k, alphaTilde);
        ScatterDistance8(xw, d + k, a);
    }
    return k;
}
#endif

// Distances in colour runs over packed particles, eight or four at a time; the rest of each run
// one by one.
void SolveDistanceRuns(glm::vec4* xw, const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds,
                       float alphaTilde)
{
    const DistanceConstraint* d = ds.data();
#if PARTICLES_LANES8
    const bool wide = lanes8::Enabled();
#endif
    int start = 0;
    for (int end : colourEnds) {
        int k = start;
#if PARTICLES_LANES8
        if (wide)
            k = SolveDistanceRun8(xw, d, k, end, alphaTilde);
#endif
        for (; k + 4 <= end; k += 4)
            SolveDistance4(xw, d + k, alphaTilde);
        for (; k < end; ++k) {
            glm::vec4 &a = xw[d[k].p0], &b = xw[d[k].p1];
            glm::vec3 pa(a), pb(b);
            SolveDistance(pa, pb, a.w, b.w, d[k].restLength, alphaTilde);
            a = glm::vec4(pa, a.w);
            b = glm::vec4(pb, b.w);
        }
        start = end;
    }
}

bool HasColourRuns(const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds)
{
    return !colourEnds.empty() && colourEnds.back() == static_cast<int>(ds.size());
}

// SolveTether on four tethers of distinct particles whose anchors no tether moves, over packed
// particles (w > 0: the particle may move).
void SolveTether4(glm::vec4* xw, const TetherConstraint* t)
{
    using namespace lanes;
    const int ip[4] = {t[0].particle, t[1].particle, t[2].particle, t[3].particle};
    const int ia[4] = {t[0].anchor, t[1].anchor, t[2].anchor, t[3].anchor};
    F4 px, py, pz, pw, ax, ay, az, aw;
    GatherPacked(xw, ip, px, py, pz, pw);
    GatherPacked(xw, ia, ax, ay, az, aw);
    F4 maxDistance = Set(t[0].maxDistance, t[1].maxDistance, t[2].maxDistance, t[3].maxDistance);
    F4 dx = px - ax, dy = py - ay, dz = pz - az;
    F4 len2 = dx * dx + dy * dy + dz * dz;
    Mask4 act = Greater(pw, Splat(0.0f)) & NotLessEqual(len2, maxDistance * maxDistance);
    if (!Any(act))
        return; // all four within reach: nothing to write (most of a hanging cloth, most of the time)
    F4 len = Sqrt(len2);
    F4 s = (len - maxDistance) / len;
    ScatterPacked(xw, ip, Select(act, px - dx * s, px), Select(act, py - dy * s, py), Select(act, pz - dz * s, pz), pw);
}

#if PARTICLES_LANES8
// SolveTether4 on eight tethers at a time (AVX, chosen at run time), the same operations lane by lane.
PARTICLES_TARGET_AVX int SolveTetherRun8(glm::vec4* xw, const TetherConstraint* t, int n)
{
    using namespace lanes8;
    constexpr int stride = sizeof(TetherConstraint) / sizeof(int);
    static_assert(sizeof(TetherConstraint) == 3 * sizeof(int), "particle, anchor, maxDistance");
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const TetherConstraint* e = t + k;
        F8 px, py, pz, pw, ax, ay, az, aw;
        GatherPacked(xw, &e[0].particle, stride, px, py, pz, pw);
        GatherPacked(xw, &e[0].anchor, stride, ax, ay, az, aw);
        F8 maxDistance = {_mm256_setr_ps(e[0].maxDistance, e[1].maxDistance, e[2].maxDistance, e[3].maxDistance,
                                         e[4].maxDistance, e[5].maxDistance, e[6].maxDistance, e[7].maxDistance)};
        F8 dx = px - ax, dy = py - ay, dz = pz - az;
        F8 len2 = dx * dx + dy * dy + dz * dz;
        Mask8 act = Greater(pw, Splat(0.0f)) & NotLessEqual(len2, maxDistance * maxDistance);
        if (!Any(act))
            continue; // all eight within reach: nothing to write
        F8 len = Sqrt(len2);
        F8 s = (len - maxDistance) / len;
        ScatterPacked(xw, &e[0].particle, stride, Select(act, px - dx * s, px), Select(act, py - dy * s, py),
                      Select(act, pz - dz * s, pz), pw);
    }
    return k;
}
#endif

void SolveTethers(glm::vec4* xw, const std::vector<TetherConstraint>& tethers)
{
    const TetherConstraint* t = tethers.data();
    int n = static_cast<int>(tethers.size()), k = 0;
#if PARTICLES_LANES8
    const bool wide = lanes8::Enabled();
    if (wide)
        k = SolveTetherRun8(xw, t, n);
#endif
    for (; k + 4 <= n; k += 4)
        SolveTether4(xw, t + k);
    for (; k < n; ++k) {
        glm::vec4& p = xw[t[k].particle];
        if (p.w > 0.0f) {
            glm::vec3 x(p);
            SolveTether(x, glm::vec3(xw[t[k].anchor]), t[k].maxDistance);
            p = glm::vec4(x, p.w);
        }
    }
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
    Predict(h);
    for (int s = 0; s < substeps; ++s) {
        MoveColliders(static_cast<float>(s + 1) / static_cast<float>(substeps));
        RampRestLengths(static_cast<float>(s + 1) / static_cast<float>(substeps));
        for (int it = 0; it < iterations; ++it)
            SolveConstraints(h, it, s + 1 == substeps);
        if (s + 1 < substeps)
            UpdateVelocitiesAndPredict(h); // this substep's velocities, the next one's prediction
        else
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
    activeList_.resize(static_cast<size_t>(n));
    int active = 0;
    for (int i = 0; i < n; ++i) { // without a branch: every index is written, only active ones are kept
        activeList_[static_cast<size_t>(active)] = i;
        active += p.active[i] ? 1 : 0;
    }
    activeList_.resize(static_cast<size_t>(active));
    stepStart_.resize(n);
    solveInvMasses_.resize(n);
    rotatingList_.clear();
    anyExternalForce_ = false;
    bool anyForce = false;
    for (int i : activeList_) {
        stepStart_[i] = p.positions[i];
        solveInvMasses_[i] = p.invMasses[i];
        glm::vec3& f = p.externalForces[i];
        if (NonFiniteBit(f.x) | NonFiniteBit(f.y) | NonFiniteBit(f.z)) {
            Report(Fault::NonFiniteForce, "external force on particle " + std::to_string(i) + " dropped");
            f = glm::vec3(0.0f);
        }
        anyForce |= (f.x != 0.0f) | (f.y != 0.0f) | (f.z != 0.0f);
        if (p.invRotationalMasses[i] > 0.0f)
            rotatingList_.push_back(i);
    }
    anyExternalForce_ = anyForce;
    for (ActorSlot& a : actors_)
        if (a.used && a.constraints.distancesAsChains)
            FindChainRuns(a);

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
    float maxSpeed2 = 0.0f; // the square root is monotonic: the largest speed is the root of the largest square
    for (int i : activeList_) {
        maxRadius = std::max(maxRadius, p.radii[i]);
        maxSpeed2 = std::max(maxSpeed2, glm::dot(p.velocities[i], p.velocities[i]));
    }
    float maxSpeed = std::sqrt(maxSpeed2);
    float particleReach = maxRadius + std::min(maxSpeed, parameters.maxVelocity) * dt + parameters.collisionMargin;

    // Bounds of blocks of consecutive active particles (actors are allocated together, so the
    // blocks are compact): a collider is tested against a block's particles only when it reaches
    // the block and some particle of the block may collide with it (the union of the block's
    // filter masks meets the collider's categories and the other way round).
    constexpr int kBlock = 64;
    int blocks = (static_cast<int>(activeList_.size()) + kBlock - 1) / kBlock;
    blockBounds_.resize(2 * static_cast<size_t>(blocks));
    blockFilters_.resize(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        uint32_t filters = 0;
        int end = std::min(static_cast<int>(activeList_.size()), (b + 1) * kBlock);
        for (int k = b * kBlock; k < end; ++k) {
            lo = glm::min(lo, p.positions[activeList_[k]]);
            hi = glm::max(hi, p.positions[activeList_[k]]);
            filters |= p.filters[activeList_[k]];
        }
        blockBounds_[2 * b] = lo;
        blockBounds_[2 * b + 1] = hi;
        blockFilters_[b] = filters;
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
        bool stillPlane = colliderStill_[c] && col.shape.type == ShapeType::Plane;
        const glm::vec4 plane = colliderPlane_[c];
        // The largest margin any particle of the step can have: a block of particles all farther
        // above a still plane (a cloth hung high) finds no contact there and is skipped whole. The
        // slack covers the rounding of the block's corner against each particle's own distance.
        float widestMargin = maxSpeed * dt + parameters.collisionMargin + bodyReach + sweep;
        for (int b = 0; b < blocks; ++b) {
            const glm::vec3& blo = blockBounds_[2 * b];
            const glm::vec3& bhi = blockBounds_[2 * b + 1];
            if (bhi.x < lo.x || bhi.y < lo.y || bhi.z < lo.z || blo.x > hi.x || blo.y > hi.y || blo.z > hi.z)
                continue;
            if (!FiltersCollide(blockFilters_[b], col.filter))
                continue;
            if (stillPlane) {
                glm::vec3 low(plane.x > 0.0f ? blo.x : bhi.x, plane.y > 0.0f ? blo.y : bhi.y, plane.z > 0.0f ? blo.z : bhi.z);
                float lowest = glm::dot(glm::vec3(plane), low) - plane.w;
                glm::vec3 far = glm::max(glm::abs(blo), glm::abs(bhi));
                float scale = 1.0f + std::fabs(plane.w) + std::max(far.x, std::max(far.y, far.z));
                float slack = 1e-4f * scale;
                if (lowest - maxRadius - col.thickness - slack > widestMargin)
                    continue;
            }
            int end = std::min(static_cast<int>(activeList_.size()), (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                int i = activeList_[k];
                const glm::vec3& x = p.positions[i];
                if (x.x < lo.x || x.y < lo.y || x.z < lo.z || x.x > hi.x || x.y > hi.y || x.z > hi.z)
                    continue;
                if (!FiltersCollide(p.filters[i], col.filter))
                    continue;
                SurfacePoint sp;
                if (stillPlane) {
                    sp.distance = glm::dot(glm::vec3(plane), x) - plane.w;
                    sp.normal = glm::vec3(plane);
                    sp.point = x - sp.normal * sp.distance;
                } else {
                    sp = ClosestPoint(col.shape, colliderEnd_[c], x);
                }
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
        int b = colliders_[c].collider.body;
        if (b >= 0 && b < static_cast<int>(proxies_.size()) && proxies_[b].valid)
            continue; // moves with its body's proxy (ColliderPose)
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
    float damp = 1.0f / (1.0f + parameters.damping * h); // Pade approximation of exp(-c h)
    IntegrateParticles<false, true>(h);
    for (int i : rotatingList_) {
        p.previousOrientations[i] = p.orientations[i];
        p.angularVelocities[i] *= damp;
        p.orientations[i] = IntegrateRotation(p.orientations[i], p.angularVelocities[i], h);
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

void Solver::SolveConstraints(float h, int it, bool lastSubstep)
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
        // Coloured runs (and then the tethers, when nothing else of the actor comes between)
        // work on the actor's particles packed with their inverse masses.
        bool packed = false;
        auto pack = [&] {
            if (!packed)
                PackActorParticles(*s.actor);
            packed = true;
        };
        auto unpack = [&] {
            if (packed)
                UnpackActorParticles(*s.actor);
            packed = false;
        };
        if (it < n.distance) {
            float alpha = c.distanceCompliance * a;
            if (c.distancesAsChains) {
                SolveChains(s, alpha);
            } else if (HasColourRuns(c.distances, c.distanceColours)) {
                pack();
                SolveDistanceRuns(packed_.data(), c.distances, c.distanceColours, alpha);
            } else {
                for (const DistanceConstraint& d : c.distances)
                    SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
            }
        }
        if (it < n.bending) {
            float alpha = c.bendCompliance * a;
            if (!c.bends.empty())
                unpack();
            for (const BendConstraint& b : c.bends)
                SolveBend(x[b.p0], x[b.p1], x[b.p2], w[b.p0], w[b.p1], w[b.p2], b.restHeight, alpha);
            if (HasColourRuns(c.bendingDistances, c.bendingColours)) {
                pack();
                SolveDistanceRuns(packed_.data(), c.bendingDistances, c.bendingColours, alpha);
            } else if (!c.bendingDistances.empty()) {
                unpack();
                for (const DistanceConstraint& d : c.bendingDistances)
                    SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, alpha);
            }
        }
        bool tethersPacked = packed && c.stretchShear.empty() && c.bendTwist.empty() && c.clusters.empty() &&
                             c.pinBatches.empty();
        if (it < n.tether && tethersPacked)
            SolveTethers(packed_.data(), c.tethers);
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
        if (it < n.shapeMatching && !c.clusters.empty())
            SolveShapeMatching(c);
        if (it < n.pin)
            SolvePins(c, h, true);
        if (it < n.tether && !tethersPacked)
            for (const TetherConstraint& t : c.tethers)
                if (w[t.particle] > 0.0f)
                    SolveTether(x[t.particle], x[t.anchor], t.maxDistance);
    }
    if (it < n.particleCollision && !pairs_.empty())
        SolveParticleCollisions();
    if (it < n.collision)
        SolveContacts(lastSubstep && it + 1 == n.collision);
}

void Solver::PackActorParticles(const Actor& actor)
{
    // Coloured runs read and write (x, y, z, w) as one 16-byte slot per particle: one load and one
    // store per particle instead of three (or four) each. Pure data movement, bit for bit.
    // Four at a time: an actor's particles usually sit in a row, so each four are three loads and
    // a transpose.
    using namespace lanes;
    packed_.resize(particles.positions.size());
    const glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    const int* idx = actor.SolverIndices().data();
    const int n = actor.ActiveParticleCount();
    int k = 0;
    auto block = [&](const int* i, auto run) {
        V4 xk = Gather(x, i, run);
        ScatterPacked(packed_.data(), i, xk.x, xk.y, xk.z, Gather(w, i, run));
    };
    for (; k + 4 <= n; k += 4) {
        if (Consecutive(idx + k))
            block(idx + k, std::true_type{});
        else
            block(idx + k, std::false_type{});
    }
    for (; k < n; ++k) {
        int i = idx[k];
        packed_[i] = glm::vec4(x[i], w[i]);
    }
}

void Solver::UnpackActorParticles(const Actor& actor)
{
    using namespace lanes;
    glm::vec3* x = particles.positions.data();
    const int* idx = actor.SolverIndices().data();
    const int n = actor.ActiveParticleCount();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        F4 px, py, pz, pw;
        GatherPacked(packed_.data(), idx + k, px, py, pz, pw);
        Scatter({px, py, pz}, x, idx + k);
    }
    for (; k < n; ++k) {
        int i = idx[k];
        x[i] = glm::vec3(packed_[i]);
    }
}

void Solver::FindChainRuns(ActorSlot& slot)
{
    // A run of links goes on while each link starts where the one before ended. The links do not
    // change within a step (only rest lengths ramp), so the runs are found once, not per substep.
    const std::vector<DistanceConstraint>& links = slot.constraints.distances;
    int n = static_cast<int>(links.size());
    slot.chainRunEnds.clear();
    slot.chainParticles.clear();
    for (int k = 0; k < n; ++k) {
        slot.chainParticles.push_back(links[k].p0);
        if (k + 1 == n || links[k + 1].p0 != links[k].p1) {
            slot.chainParticles.push_back(links[k].p1);
            slot.chainRunEnds.push_back(k + 1);
        }
    }
}

void Solver::SolveChains(const ActorSlot& slot, float alphaTilde)
{
    const DistanceConstraint* links = slot.constraints.distances.data();
    const int* runParticles = slot.chainParticles.data();
    int start = 0;
    for (int end : slot.chainRunEnds) {
        SolveChainRun(links + start, runParticles, end - start, alphaTilde);
        runParticles += end - start + 1;
        start = end;
    }
}

namespace {

// One half of a chain's elimination: rows visited from one end (dir = +1 from row 0, -1 from the
// last row), each row's c (the factor of the next row's lambda) written over ce and its d over r.
// For rows k, k+1 = k + dir, k+2 along the sweep, with a the off-diagonal between k and k+1 and b
// the one between k+1 and k+2:
//   den_k+1 = diag_k+1 - a^2 / den_k,   so   den_k+1 den_k = diag_k+1 den_k - a^2 = num,
//   den_k+2 = diag_k+2 - b^2 / den_k+1 = (diag_k+2 num - b^2 den_k) / num;
// one division (1 / num) stands between den_k and den_k+2. Then 1/den_k+1 = den_k / num, and
//   c_k = a / den_k,   d_k = (r_k - a_prev d_k-1) / den_k   (a_prev: between k-1 and k).
// The pivot and d of the row the sweep stands on ride in registers from step to step.
struct ChainSweep {
    const float* diag;
    const float* off; // off[j]: between rows j and j + 1
    const float* offSq;
    float* r;
    float* ce;
    int dir;
    int row;
    float den;            // the pivot of `row`
    float d = 0.0f;       // d of the row before
    float prevOff = 0.0f; // the off-diagonal between the row before and `row`

    int Between(int k) const { return dir > 0 ? k : k - 1; } // off index between rows k and k + dir

    void TwoRows()
    {
        const int k = row, k1 = row + dir, k2 = row + 2 * dir;
        const float a = off[Between(k)], b = off[Between(k1)];
        const float num = diag[k1] * den - offSq[Between(k)];
        const float rnum = 1.0f / num;
        const float inv0 = 1.0f / den, inv1 = den * rnum;
        const float nextDen = (diag[k2] * num - offSq[Between(k1)] * den) * rnum;
        ce[k] = a * inv0;
        d = (r[k] - prevOff * d) * inv0;
        r[k] = d;
        ce[k1] = b * inv1;
        d = (r[k1] - a * d) * inv1;
        r[k1] = d;
        prevOff = b;
        den = nextDen;
        row = k2;
    }

    void OneRow() // the sweep's last row
    {
        const float inv = 1.0f / den;
        ce[row] = off[Between(row)] * inv;
        r[row] = (r[row] - prevOff * d) * inv;
    }
};

} // namespace

void Solver::SolveChainRun(const DistanceConstraint* links, const int* idx, int m, float alphaTilde)
{
    // Links k = 0..m-1 join x_k and x_k+1: C_k = |x_k+1 - x_k| - l_k, n_k the unit link direction,
    // grad_x_k C_k = -n_k, grad_x_k+1 C_k = n_k. The system A lambda = -C has
    //   A_kk = (w_k + w_k+1)(1 + eps) + alphaTilde,   A_k,k+1 = A_k+1,k = -w_k+1 (n_k . n_k+1);
    // then x_k += w_k (n_k-1 lambda_k-1 - n_k lambda_k).
    // A straight chain between two fixed ends makes J W J^T singular (a uniform tension moves
    // nothing); the small relative regularisation eps keeps that case bounded (and A diagonally
    // dominant). A link whose both ends are fixed is decoupled (its off-diagonals are zero): its
    // diagonal is taken as 1, so it solves on its own and moves nothing.
    //
    // The run's particles are copied in chain order into flat lanes (x, y, z, w), so that the
    // set-up (lengths, directions, the matrix) and the corrections run four links at a time, and
    // written back once. The elimination is burnt at both ends: links 0..p are eliminated
    // downwards from the top (lambda_k = d_k - c_k lambda_k+1), links p+1..m-1 upwards from the
    // bottom (lambda_k = f_k - e_k lambda_k-1); the two meet at p, p+1, and the substitutions run
    // back out to both ends. The two halves are independent chains of divisions, so the processor
    // runs them side by side: each half is as long as the whole was; and each half eliminates two
    // rows per step with one division between a pivot and the one two rows on (ChainSweep).
    using namespace lanes;
    constexpr float eps = 1e-4f;
    const size_t lanesNeeded = static_cast<size_t>(m) + 5; // m + 1 particles, and room for a last group of four
    if (chainX_.size() < lanesNeeded) {
        for (std::vector<float>* v : {&chainX_, &chainY_, &chainZ_, &chainW_, &chainRest_, &chainNx_, &chainNy_,
                                      &chainNz_, &chainUpper_, &chainRhs_, &chainDiag_, &chainOff_, &chainOffSq_, &chainBound_})
            v->resize(lanesNeeded);
    }
    glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    float *px = chainX_.data(), *py = chainY_.data(), *pz = chainZ_.data(), *pw = chainW_.data();
    float* rest = chainRest_.data();
    float *nx = chainNx_.data(), *ny = chainNy_.data(), *nz = chainNz_.data();
    float* ce = chainUpper_.data(); // c_k above the meeting, e_k below
    float* r = chainRhs_.data();    // -C_k, then d_k / f_k, then lambda_k
    float* diag = chainDiag_.data();
    float* off = chainOff_.data();  // A_k,k+1
    float* offSq = chainOffSq_.data(); // A_k,k+1 squared
    float* bound = chainBound_.data(); // l_k + |C_k|: how far a link's ends may move apart in one step

    // Gather: particle j of the run (idx[j]) is link j's first end, particle m the last link's
    // second end. A rope's particles usually sit in a row in the solver, so four of them are three
    // loads.
    for (int k = 0; k < m; ++k)
        rest[k] = links[k].restLength;
    int j = 0;
    for (; j + 4 <= m + 1; j += 4) {
        V4 xj = Gather(x, idx + j);
        Store(xj.x, px + j);
        Store(xj.y, py + j);
        Store(xj.z, pz + j);
        Store(Gather(w, idx + j), pw + j);
    }
    for (; j <= m; ++j) {
        px[j] = x[idx[j]].x;
        py[j] = x[idx[j]].y;
        pz[j] = x[idx[j]].z;
        pw[j] = w[idx[j]];
    }
    rest[m] = 0.0f;
    for (j = m + 1; j < m + 5; ++j) { // the last group's spare lanes: harmless values, never used
        px[j] = px[m];
        py[j] = py[m];
        pz[j] = pz[m];
        pw[j] = 0.0f;
        rest[j] = 0.0f;
    }

    // Set-up, four links at a time: lengths, unit directions, -C and the diagonal.
    const F4 zero = Splat(0.0f), one = Splat(1.0f), minLength = Splat(1e-9f), minPivot = Splat(1e-12f);
    const F4 diagScale = Splat(1.0f + eps), alpha = Splat(alphaTilde);
    for (int k = 0; k < m; k += 4) {
        F4 dx = Load(px + k + 1) - Load(px + k), dy = Load(py + k + 1) - Load(py + k), dz = Load(pz + k + 1) - Load(pz + k);
        F4 len = Sqrt(dx * dx + dy * dy + dz * dz);
        Mask4 valid = Greater(len, minLength);
        F4 inv = one / len;
        Store(Select(valid, dx * inv, zero), nx + k);
        Store(Select(valid, dy * inv, zero), ny + k);
        Store(Select(valid, dz * inv, zero), nz + k);
        F4 c = Select(valid, Load(rest + k) - len, zero);
        Store(c, r + k);
        Store(Load(rest + k) + Abs(c), bound + k);
        F4 d = (Load(pw + k) + Load(pw + k + 1)) * diagScale + alpha;
        Store(Select(Greater(d, minPivot), d, one), diag + k); // a decoupled link: a row of its own
    }
    for (int k = 0; k + 1 < m; k += 4) {
        F4 dot = Load(nx + k) * Load(nx + k + 1) + Load(ny + k) * Load(ny + k + 1) + Load(nz + k) * Load(nz + k + 1);
        F4 o = Neg(Load(pw + k + 1)) * dot;
        Store(o, off + k);
        Store(o * o, offSq + k);
    }
    off[m - 1] = offSq[m - 1] = 0.0f;

    // Elimination, two rows per step in each half (ChainSweep): the pivot two rows on comes from
    // this one by one division, so the chain of dependent divisions is half as long.
    int p = (m - 1) / 2;
    ChainSweep top{diag, off, offSq, r, ce, 1, 0, diag[0]};          // rows 0..p, downwards
    ChainSweep bottom{diag, off, offSq, r, ce, -1, m - 1, diag[m - 1]}; // rows m-1..p+1, upwards
    int topRows = p + 1, bottomRows = m - 1 - p;
    for (; topRows >= 2 && bottomRows >= 2; topRows -= 2, bottomRows -= 2) {
        top.TwoRows();
        bottom.TwoRows();
    }
    for (; topRows >= 2; topRows -= 2)
        top.TwoRows();
    for (; bottomRows >= 2; bottomRows -= 2)
        bottom.TwoRows();
    if (topRows == 1)
        top.OneRow();
    if (bottomRows == 1)
        bottom.OneRow();
    float lambdaUp = r[p], lambdaDown = p + 1 < m ? r[p + 1] : 0.0f;
    if (p + 1 < m) { // the meeting: lambda_p = d_p - c_p lambda_p+1, lambda_p+1 = f_p+1 - e_p+1 lambda_p
        lambdaUp = (r[p] - ce[p] * r[p + 1]) / (1.0f - ce[p] * ce[p + 1]);
        lambdaDown = r[p + 1] - ce[p + 1] * lambdaUp;
        r[p + 1] = lambdaDown;
        r[p] = lambdaUp;
    }
    for (int j = 1; j <= p; ++j) {
        int k = p - j;
        lambdaUp = r[k] - ce[k] * lambdaUp;
        r[k] = lambdaUp;
        int q = p + 1 + j;
        if (q < m) {
            lambdaDown = r[q] - ce[q] * lambdaDown;
            r[q] = lambdaDown;
        }
    }

    // Corrections: link k moves its ends by -/+ (n_k lambda_k) w. Particle j takes link j-1's
    // push first, then link j's, as a sweep over the links in order would.
    //
    // A Newton step on a chain that lies folded (links nearly reversed, as slack rope piles up at
    // a reeling post) can be far larger than the rope: the linearisation does not hold there, and
    // taken whole the step throws the particles and whatever is pinned to them. A step that moves
    // some link's ends apart by more than its rest length plus its error is scaled down until none
    // does (a damped Newton step); everywhere else it is taken as it is.
    Mask4 tooFar = Less(one, zero);
    for (int k = 0; k < m; k += 4) { // n_k lambda_k, kept in the direction lanes
        F4 lambda = Load(r + k);
        Store(Load(nx + k) * lambda, nx + k);
        Store(Load(ny + k) * lambda, ny + k);
        Store(Load(nz + k) * lambda, nz + k);
        tooFar = tooFar | Greater(Abs(lambda) * (Load(pw + k) + Load(pw + k + 1)), Load(bound + k));
    }
    if (Any(tooFar)) {
        float worst = 1.0f;
        for (int k = 0; k < m; ++k)
            worst = std::max(worst, std::fabs(r[k]) * (pw[k] + pw[k + 1]) / bound[k]);
        float scale = 1.0f / worst;
        for (int k = 0; k < m; ++k) {
            nx[k] *= scale;
            ny[k] *= scale;
            nz[k] *= scale;
        }
    }
    const float x0 = px[0], y0 = py[0], z0 = pz[0];
    for (j = 1; j + 4 <= m; j += 4) {
        F4 wj = Load(pw + j);
        Store((Load(px + j) + Load(nx + j - 1) * wj) - Load(nx + j) * wj, px + j);
        Store((Load(py + j) + Load(ny + j - 1) * wj) - Load(ny + j) * wj, py + j);
        Store((Load(pz + j) + Load(nz + j - 1) * wj) - Load(nz + j) * wj, pz + j);
    }
    for (; j < m; ++j) {
        px[j] = (px[j] + nx[j - 1] * pw[j]) - nx[j] * pw[j];
        py[j] = (py[j] + ny[j - 1] * pw[j]) - ny[j] * pw[j];
        pz[j] = (pz[j] + nz[j - 1] * pw[j]) - nz[j] * pw[j];
    }
    px[0] = x0 - nx[0] * pw[0];
    py[0] = y0 - ny[0] * pw[0];
    pz[0] = z0 - nz[0] * pw[0];
    bool closed = idx[m] == idx[0]; // a loop: its last particle is its first, pushed by both end links
    px[m] = (closed ? px[0] : px[m]) + nx[m - 1] * pw[m];
    py[m] = (closed ? py[0] : py[m]) + ny[m - 1] * pw[m];
    pz[m] = (closed ? pz[0] : pz[m]) + nz[m - 1] * pw[m];
    // Scatter in chain order (a loop's shared particle takes its last value).
    for (j = 0; j + 4 <= m + 1; j += 4)
        Scatter({Load(px + j), Load(py + j), Load(pz + j)}, x, idx + j);
    for (; j <= m; ++j)
        x[idx[j]] = glm::vec3(px[j], py[j], pz[j]);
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
        if (cl.beta > 0.0f) {
            SolveLinearShapeMatching(c, cl, A, com);
            continue;
        }
        for (int k = cl.first; k < cl.first + cl.count; ++k) {
            int i = c.clusterParticles[k];
            if (w[i] <= 0.0f)
                continue;
            glm::vec3 goal = com + cl.rotation * c.clusterRest[k];
            x[i] += (goal - x[i]) * cl.stiffness;
        }
    }
}

void Solver::SolveLinearShapeMatching(ActorConstraints& c, const ShapeMatchingCluster& cl, const glm::mat3& Apq,
                                      const glm::vec3& com)
{
    // Linear deformations (Mueller et al. 2005, 4.2): the best linear map of the rest offsets,
    // A = Apq Aqq, scaled to det(A) = 1 so the cluster keeps its volume, blended with the rotation:
    // g_i = c + (beta A + (1 - beta) R) q_i. A flat, degenerate or inverted A (det <= 0, or a
    // scale far from 1) falls back to R, so a crushed cluster is restored as a rigid one.
    glm::vec3* x = particles.positions.data();
    const float* w = solveInvMasses_.data();
    // The linear part's departure from R is held within kMaxLinearDeparture (Frobenius norm, about
    // a stretch of 1.25 along one axis), so even beta near 1 keeps a body.
    constexpr float kMaxLinearDeparture = 0.3f;
    glm::mat3 R = glm::mat3_cast(cl.rotation);
    glm::mat3 G = R;
    glm::mat3 L = Apq * cl.restInverse;
    float det = glm::determinant(L);
    if (std::isfinite(det) && det > 1e-6f) {
        float s = std::cbrt(det);
        if (s > 0.05f && s < 20.0f) {
            glm::mat3 D = L * (1.0f / s) - R;
            float d = std::sqrt(glm::dot(D[0], D[0]) + glm::dot(D[1], D[1]) + glm::dot(D[2], D[2]));
            float share = d > kMaxLinearDeparture ? cl.beta * kMaxLinearDeparture / d : cl.beta;
            G = R + D * share;
        }
    }
    for (int k = cl.first; k < cl.first + cl.count; ++k) {
        int i = c.clusterParticles[k];
        if (w[i] <= 0.0f)
            continue;
        glm::vec3 goal = com + G * c.clusterRest[k];
        x[i] += (goal - x[i]) * cl.stiffness;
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

void Solver::SolveContacts(bool report)
{
    // Contacts come collider by collider: a run against a still plane takes the lean loop.
    size_t n = contacts_.size();
    for (size_t k = 0; k < n;) {
        int c = contacts_[k].collider;
        size_t end = k + 1;
        while (end < n && contacts_[end].collider == c)
            ++end;
        const Collider& col = colliders_[c].collider;
        if (colliderStill_[c] && col.shape.type == ShapeType::Plane && !col.sensor)
            SolveStillPlaneContacts(k, end, report);
        else
            for (; k < end; ++k)
                SolveContact(contacts_[k]);
        k = end;
    }
}

void Solver::SolveContact(SolverContact& ct)
{
    // Non-penetration C = d - r - thickness >= 0 along the collider normal, then position-based
    // friction: the tangential slip of the substep relative to the collider is removed when below
    // staticFriction x penetration, otherwise reduced by friction x penetration.
    ParticleData& p = particles;
    int i = ct.particle;
    int c = ct.collider;
    const Collider& col = colliders_[c].collider;
    glm::vec3& x = p.positions[i];
    const glm::vec3& prevX = p.previousPositions[i];
    float wp = p.invMasses[i];
    if (col.sensor) {
        // Reported with its distance at the end of the substep; nothing is pushed.
        SurfacePoint sp = ClosestPoint(col.shape, ColliderPose(c), x);
        ct.distance = sp.distance - p.radii[i] - col.thickness;
        ct.normal = sp.normal;
        ct.point = sp.point;
        return;
    }
    if (colliderStill_[c]) {
        // No body and no motion of the surface point.
        SurfacePoint sp = ClosestPoint(col.shape, colliderEnd_[c], x);
        float C = sp.distance - p.radii[i] - col.thickness;
        ct.distance = C;
        ct.normal = sp.normal;
        ct.point = sp.point;
        if (C >= 0.0f || wp <= 0.0f)
            return;
        x -= sp.normal * C;
        ApplyStillFriction(x, prevX, sp.normal, -C, col);
        return;
    }
    Pose pose = ColliderPose(c);
    SurfacePoint sp = ClosestPoint(col.shape, pose, x);
    float C = sp.distance - p.radii[i] - col.thickness;
    ct.distance = C;
    ct.normal = sp.normal;
    ct.point = sp.point;
    if (C >= 0.0f)
        return;
    BodyProxy* b = col.body >= 0 && col.body < static_cast<int>(proxies_.size()) && proxies_[col.body].valid
                       ? &proxies_[col.body] : nullptr;
    float wb = b ? GeneralisedInverseMass(*b, sp.point, sp.normal) : 0.0f;
    if (wp + wb <= 0.0f)
        return;
    float dl = -C / (wp + wb);
    x += sp.normal * (wp * dl);
    if (b && wb > 0.0f)
        ApplyBodyImpulse(*b, sp.point, sp.normal * -dl);

    Pose prev = ColliderPreviousPose(c);
    glm::vec3 pointMotion = sp.point - prev.TransformPoint(pose.InverseTransformPoint(sp.point));
    glm::vec3 rel = (x - prevX) - pointMotion;
    glm::vec3 t = rel - sp.normal * glm::dot(rel, sp.normal);
    float tl = glm::length(t);
    if (tl < 1e-9f)
        return;
    float depth = -C;
    glm::vec3 tn = t / tl;
    float wbt = b ? GeneralisedInverseMass(*b, sp.point, tn) : 0.0f;
    float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
    float dlt = slip / (wp + wbt);
    x -= tn * (wp * dlt);
    if (b && wbt > 0.0f)
        ApplyBodyImpulse(*b, sp.point, tn * dlt);
}

void Solver::ApplyStillFriction(glm::vec3& x, const glm::vec3& prev, const glm::vec3& normal, float depth,
                                const Collider& col)
{
    glm::vec3 rel = x - prev;
    glm::vec3 t = rel - normal * glm::dot(rel, normal);
    float tl2 = glm::dot(t, t);
    if (tl2 < 1e-18f)
        return;
    float tl = std::sqrt(tl2);
    float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
    x -= t * (slip / tl);
}

void Solver::SolveStillPlaneContacts(size_t first, size_t end, bool report)
{
    // The contact and friction of SolveContact against a plane that does not move: its normal and
    // offset in solver space, no pose transform; four contacts at a time (a collider's contacts
    // are of distinct particles), without a branch on any value. The report is written on the
    // step's last pass only.
    using namespace lanes;
    ParticleData& p = particles;
    int c = contacts_[first].collider;
    const Collider& col = colliders_[c].collider;
    const glm::vec4& pl = colliderPlane_[c];
    const glm::vec3 n(pl);
    glm::vec3* xs = p.positions.data();
    const glm::vec3* prevs = p.previousPositions.data();
    const float* radii = p.radii.data();
    const float* w = p.invMasses.data();
    const F4 nx = Splat(n.x), ny = Splat(n.y), nz = Splat(n.z), zero = Splat(0.0f);
    const F4 offset = Splat(pl.w), thickness = Splat(col.thickness);
    const F4 staticFriction = Splat(col.staticFriction), friction = Splat(col.friction);
    size_t k = first;
    for (; k + 4 <= end; k += 4) {
        SolverContact* ct = &contacts_[k];
        const int i[4] = {ct[0].particle, ct[1].particle, ct[2].particle, ct[3].particle};
        V4 x = Gather(xs, i), prev = Gather(prevs, i);
        F4 distance = nx * x.x + ny * x.y + nz * x.z - offset;
        F4 C = distance - Gather(radii, i) - thickness;
        if (report) {
            float cs[4], ds[4];
            Store(C, cs);
            Store(distance, ds);
            for (int l = 0; l < 4; ++l) {
                glm::vec3 xl = xs[i[l]];
                ct[l].distance = cs[l];
                ct[l].normal = n;
                ct[l].point = xl - n * ds[l];
            }
        }
        Mask4 push = Less(C, zero) & Greater(Gather(w, i), zero);
        V4 y = {x.x - nx * C, x.y - ny * C, x.z - nz * C};
        // Friction on the slip of the substep: all of it below static friction x depth, otherwise
        // friction x depth of it.
        V4 rel = {y.x - prev.x, y.y - prev.y, y.z - prev.z};
        F4 along = rel.x * nx + rel.y * ny + rel.z * nz;
        V4 t = {rel.x - nx * along, rel.y - ny * along, rel.z - nz * along};
        F4 tl2 = t.x * t.x + t.y * t.y + t.z * t.z;
        F4 tl = Sqrt(tl2), depth = zero - C;
        F4 kinetic = friction * depth;
        kinetic = Select(Less(tl, kinetic), tl, kinetic);
        F4 slip = Select(Less(tl, staticFriction * depth), tl, kinetic);
        Mask4 slips = push & NotLess(tl2, Splat(1e-18f));
        F4 s = slip / tl;
        y = {Select(slips, y.x - t.x * s, y.x), Select(slips, y.y - t.y * s, y.y), Select(slips, y.z - t.z * s, y.z)};
        Scatter({Select(push, y.x, x.x), Select(push, y.y, x.y), Select(push, y.z, x.z)}, xs, i);
    }
    for (; k < end; ++k) {
        SolverContact& ct = contacts_[k];
        int i = ct.particle;
        glm::vec3& x = xs[i];
        float distance = glm::dot(n, x) - pl.w;
        float C = distance - radii[i] - col.thickness;
        if (report) {
            ct.distance = C;
            ct.normal = n;
            ct.point = x - n * distance;
        }
        if (C >= 0.0f || w[i] <= 0.0f)
            continue;
        x -= n * C;
        ApplyStillFriction(x, prevs[i], n, -C, col);
    }
}

void Solver::UpdateVelocities(float h)
{
    ParticleData& p = particles;
    float inv = 1.0f / h;
    IntegrateParticles<true, false>(h);
    for (int i : rotatingList_)
        p.angularVelocities[i] = AngularVelocity(p.previousOrientations[i], p.orientations[i], h);
    for (BodyProxy& b : proxies_) {
        if (!b.valid || !b.movable)
            continue;
        b.v = (b.x - b.prevX) * inv;
        b.w = AngularVelocity(b.prevQ, b.q, h);
    }
}

template <bool Update, bool Predict>
void Solver::IntegrateParticles(float h)
{
    // Update: v = (x - x_prev) / h, and a particle slower than the sleep threshold goes back to
    // x_prev. Predict: x_prev = x, v += (g + f w) h, damping, speed clamp, x += v h. A particle
    // that does not move (w = 0) keeps its place; its velocity is zeroed by Update.
    //
    // Four particles at a time with the scalar loop's operations lane by lane, and without a
    // branch on any value: a rope at rest on the ground flips between sleeping and moving from
    // substep to substep, which no branch predictor follows. The rest one by one, alike.
    using namespace lanes;
    ParticleData& p = particles;
    const float inv = 1.0f / h;
    const float sleep2 = parameters.sleepThreshold * parameters.sleepThreshold;
    const glm::vec3 g = WorldToSolverVector(parameters.gravity);
    const float damp = 1.0f / (1.0f + parameters.damping * h); // Pade approximation of exp(-c h)
    const float vmax = parameters.maxVelocity, vmax2 = vmax * vmax;
    const bool forces = anyExternalForce_;
    glm::vec3* x = p.positions.data();
    glm::vec3* prev = p.previousPositions.data();
    glm::vec3* v = p.velocities.data();
    const glm::vec3* f = p.externalForces.data();
    const float* w = p.invMasses.data();
    const int* list = activeList_.data();
    const int n = static_cast<int>(activeList_.size());
    const F4 zero = Splat(0.0f), invH = Splat(inv), hL = Splat(h), sleepL = Splat(sleep2), dampL = Splat(damp);
    const F4 vmax2L = Splat(vmax2), vmaxL = Splat(vmax);
    const glm::vec3 gh = g * h; // without external forces g + f w is g, bit for bit: the lean form skips the loads
    const F4 gx = Splat(g.x), gy = Splat(g.y), gz = Splat(g.z), ghx = Splat(gh.x), ghy = Splat(gh.y), ghz = Splat(gh.z);
    int k = 0;
    // A block's indices are tested once (an actor's particles are consecutive in the active list)
    // and every array of the block is then read and written without testing them again.
    auto block = [&](const int* i, auto run) {
        V4 xi = Gather(x, i, run);
        Mask4 moves = Greater(Gather(w, i, run), zero);
        V4 start = xi, vi;
        if (Update) {
            V4 pi = Gather(prev, i, run);
            vi = {(xi.x - pi.x) * invH, (xi.y - pi.y) * invH, (xi.z - pi.z) * invH};
            Mask4 asleep = Less(vi.x * vi.x + vi.y * vi.y + vi.z * vi.z, sleepL);
            vi = {Select(asleep, zero, vi.x), Select(asleep, zero, vi.y), Select(asleep, zero, vi.z)};
            start = {Select(asleep, pi.x, xi.x), Select(asleep, pi.y, xi.y), Select(asleep, pi.z, xi.z)};
        } else {
            vi = Gather(v, i, run);
        }
        V4 end = start;
        if (Predict) {
            if (forces) {
                V4 fi = Gather(f, i, run);
                F4 wi = Gather(w, i, run);
                vi = {(vi.x + (gx + fi.x * wi) * hL) * dampL, (vi.y + (gy + fi.y * wi) * hL) * dampL,
                      (vi.z + (gz + fi.z * wi) * hL) * dampL};
            } else {
                vi = {(vi.x + ghx) * dampL, (vi.y + ghy) * dampL, (vi.z + ghz) * dampL};
            }
            F4 speed2 = vi.x * vi.x + vi.y * vi.y + vi.z * vi.z;
            Mask4 fast = Greater(speed2, vmax2L);
            if (Any(fast)) { // rare: the clamp's square root and division only when some lane needs them
                F4 scale = vmaxL / Sqrt(speed2);
                vi = {Select(fast, vi.x * scale, vi.x), Select(fast, vi.y * scale, vi.y), Select(fast, vi.z * scale, vi.z)};
            }
            end = {start.x + vi.x * hL, start.y + vi.y * hL, start.z + vi.z * hL};
            Scatter({Select(moves, start.x, xi.x), Select(moves, start.y, xi.y), Select(moves, start.z, xi.z)}, prev, i, run);
        }
        if (Update) {
            Scatter({Select(moves, vi.x, zero), Select(moves, vi.y, zero), Select(moves, vi.z, zero)}, v, i, run);
        } else {
            V4 v0 = Gather(v, i, run);
            Scatter({Select(moves, vi.x, v0.x), Select(moves, vi.y, v0.y), Select(moves, vi.z, v0.z)}, v, i, run);
        }
        Scatter({Select(moves, end.x, xi.x), Select(moves, end.y, xi.y), Select(moves, end.z, xi.z)}, x, i, run);
    };
    for (; k + 4 <= n; k += 4) {
        const int* i = list + k;
        if (Consecutive(i))
            block(i, std::true_type{});
        else
            block(i, std::false_type{});
    }
    for (; k < n; ++k) {
        int i = list[k];
        if (!(w[i] > 0.0f)) {
            if (Predict)
                prev[i] = x[i];
            if (Update)
                v[i] = glm::vec3(0.0f);
            continue;
        }
        glm::vec3 xi = x[i], vi = v[i];
        if (Update) {
            vi = (xi - prev[i]) * inv;
            if (glm::dot(vi, vi) < sleep2) {
                vi = glm::vec3(0.0f);
                xi = prev[i];
            }
        }
        if (Predict) {
            prev[i] = xi;
            vi = (forces ? vi + (g + f[i] * w[i]) * h : vi + g * h) * damp;
            float speed2 = glm::dot(vi, vi);
            if (speed2 > vmax2)
                vi *= vmax / std::sqrt(speed2);
            xi += vi * h;
        }
        v[i] = vi;
        x[i] = xi;
    }
}

void Solver::UpdateVelocitiesAndPredict(float h)
{
    // UpdateVelocities(h) then Predict(h), particle by particle in one pass (neither reads what
    // the other writes for another particle), so each particle is loaded and stored once.
    ParticleData& p = particles;
    float inv = 1.0f / h;
    float damp = 1.0f / (1.0f + parameters.damping * h);
    IntegrateParticles<true, true>(h);
    for (int i : rotatingList_) {
        p.angularVelocities[i] = AngularVelocity(p.previousOrientations[i], p.orientations[i], h);
        p.previousOrientations[i] = p.orientations[i];
        p.angularVelocities[i] *= damp;
        p.orientations[i] = IntegrateRotation(p.orientations[i], p.angularVelocities[i], h);
    }
    for (BodyProxy& b : proxies_) {
        if (!b.valid)
            continue;
        if (b.movable) {
            b.v = (b.x - b.prevX) * inv;
            b.w = AngularVelocity(b.prevQ, b.q, h);
        }
        b.v += b.a * h;
        b.prevX = b.x;
        b.prevQ = b.q;
        b.x += b.v * h;
        b.q = IntegrateRotation(b.q, b.w, h);
    }
}

void Solver::EndStep(float dt)
{
    ParticleData& p = particles;
    for (ActorSlot& a : actors_)
        a.constraints.restLengthRamps.clear();
    for (int i : activeList_) {
        p.externalForces[i] = glm::vec3(0.0f);
        if (!FiniteBits(p.positions[i], p.velocities[i], p.orientations[i], p.angularVelocities[i])) {
            Report(Fault::NonFiniteParticle, "particle " + std::to_string(i) + " put back to the start of the step");
            p.positions[i] = p.previousPositions[i] = stepStart_[i];
            p.velocities[i] = glm::vec3(0.0f);
            p.orientations[i] = p.previousOrientations[i] = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            p.angularVelocities[i] = glm::vec3(0.0f);
        }
    }
    for (SolverContact& c : contacts_)
        if (NonFiniteBit(c.distance) | NonFiniteBit(c.normal.x) | NonFiniteBit(c.normal.y) | NonFiniteBit(c.normal.z) |
            NonFiniteBit(c.point.x) | NonFiniteBit(c.point.y) | NonFiniteBit(c.point.z))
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
