// Contacts: particle-collider candidates and particle-particle pairs, found once per step, and
// their projection with friction in every substep (a lean four-lane loop for still planes).
#include "particles/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "particles/lanes.h"
#include "particles/step_kernels.h"

namespace particles {

using namespace detail;

Solver::Penetration Solver::DeepestStaticPenetration(int actorId) const {
    Penetration worst;
    const Pose toSolver = transform.Inverse();
    for (int c = 0; c < ColliderSlotCount(); ++c) {
        const ColliderSlot& s = colliders_[c];
        const SimCollider& col = s.collider;
        if (!s.used || !col.enabled || col.sensor || col.body >= 0) continue;
        const Pose pose = toSolver * col.pose;
        for (int i = 0; i < particles.Size(); ++i) {
            const float r = particles.radii[i];
            if (!particles.active[i] || !(r > 0.0f) || !FiltersCollide(particles.filters[i], col.filter) ||
                (actorId >= 0 && particles.actorIds[i] != actorId))
                continue;
            // A particle held in place (pinned rigidly, or of no inverse mass) is where its holder
            // puts it, not where contacts left it.
            bool held = !(particles.invMasses[i] > 0.0f) ||
                        (static_cast<size_t>(i) < step_.solveInvMasses.size() && !(step_.solveInvMasses[i] > 0.0f));
            if (held) continue;
            const float depth =
                (r + col.thickness - ClosestPoint(col.shape, pose, particles.positions[i]).distance) / r;
            if (depth > worst.depth) worst = Penetration{depth, i, c};
        }
    }
    return worst;
}

void Solver::FindContacts(StepContext& ctx, float dt) {
    ParticleData& p = particles;
    ctx.contacts.clear();
    float maxRadius = 0.0f;
    float maxSpeed2 = 0.0f;  // the square root is monotonic: the largest speed is the root of the largest square
    for (int i : ctx.activeList) {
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
    int blocks = (static_cast<int>(ctx.activeList.size()) + kBlock - 1) / kBlock;
    ctx.blockBounds.resize(2 * static_cast<size_t>(blocks));
    ctx.blockFilters.resize(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        uint32_t filters = 0;
        int end = std::min(static_cast<int>(ctx.activeList.size()), (b + 1) * kBlock);
        for (int k = b * kBlock; k < end; ++k) {
            lo = glm::min(lo, p.positions[ctx.activeList[k]]);
            hi = glm::max(hi, p.positions[ctx.activeList[k]]);
            filters |= p.filters[ctx.activeList[k]];
        }
        ctx.blockBounds[2 * b] = lo;
        ctx.blockBounds[2 * b + 1] = hi;
        ctx.blockFilters[b] = filters;
    }

    for (int c = 0; c < ColliderSlotCount(); ++c) {
        if (ctx.colliderLive[c] != 1) continue;
        const SimCollider& col = colliders_[c].collider;
        if (FilterMask(col.filter) == 0 || FilterCategories(col.filter) == 0) continue;  // collides with nothing
        glm::vec3 lo0, hi0, lo1, hi1;
        ShapeBounds(col.shape, ctx.colliderStart[c], lo0, hi0);
        ShapeBounds(col.shape, ctx.colliderEnd[c], lo1, hi1);
        float bodyReach = 0.0f;
        if (const CoupledBodyProxy* b = ctx.Proxy(col.body))
            bodyReach = glm::length(b->v) * dt + glm::length(b->w) * dt * 2.0f;
        float reach = particleReach + col.thickness + bodyReach;
        glm::vec3 lo = glm::min(lo0, lo1) - glm::vec3(reach);
        glm::vec3 hi = glm::max(hi0, hi1) + glm::vec3(reach);
        float sweep = glm::length(ctx.colliderEnd[c].position - ctx.colliderStart[c].position);
        bool stillPlane = ctx.colliderStill[c] && col.shape.type == ShapeType::Plane;
        const glm::vec4 plane = ctx.colliderPlane[c];
        // The largest margin any particle of the step can have: a block of particles all farther
        // above a still plane (a cloth hung high) finds no contact there and is skipped whole. The
        // slack covers the rounding of the block's corner against each particle's own distance.
        float widestMargin = maxSpeed * dt + parameters.collisionMargin + bodyReach + sweep;
        for (int b = 0; b < blocks; ++b) {
            const glm::vec3& blo = ctx.blockBounds[2 * b];
            const glm::vec3& bhi = ctx.blockBounds[2 * b + 1];
            if (bhi.x < lo.x || bhi.y < lo.y || bhi.z < lo.z || blo.x > hi.x || blo.y > hi.y || blo.z > hi.z) continue;
            if (!FiltersCollide(ctx.blockFilters[b], col.filter)) continue;
            if (stillPlane) {
                glm::vec3 low(plane.x > 0.0f ? blo.x : bhi.x, plane.y > 0.0f ? blo.y : bhi.y,
                              plane.z > 0.0f ? blo.z : bhi.z);
                float lowest = glm::dot(glm::vec3(plane), low) - plane.w;
                glm::vec3 far = glm::max(glm::abs(blo), glm::abs(bhi));
                float scale = 1.0f + std::fabs(plane.w) + std::max(far.x, std::max(far.y, far.z));
                float slack = 1e-4f * scale;
                if (lowest - maxRadius - col.thickness - slack > widestMargin) continue;
            }
            int end = std::min(static_cast<int>(ctx.activeList.size()), (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                int i = ctx.activeList[k];
                const glm::vec3& x = p.positions[i];
                if (x.x < lo.x || x.y < lo.y || x.z < lo.z || x.x > hi.x || x.y > hi.y || x.z > hi.z) continue;
                if (!FiltersCollide(p.filters[i], col.filter)) continue;
                SurfacePoint sp;
                if (stillPlane) {
                    sp.distance = glm::dot(glm::vec3(plane), x) - plane.w;
                    sp.normal = glm::vec3(plane);
                    sp.point = x - sp.normal * sp.distance;
                } else {
                    sp = ClosestPoint(col.shape, ctx.colliderEnd[c], x);
                }
                float gap = sp.distance - p.radii[i] - col.thickness;
                // The speed's length is taken here, for a candidate only: worked out for every
                // particle once per step instead, it cost more than it saved (in the shipped levels
                // a particle is a candidate of about one collider).
                float margin = glm::length(p.velocities[i]) * dt + parameters.collisionMargin + bodyReach + sweep;
                if (gap < margin) ctx.contacts.push_back(SolverContact{gap, i, c, sp.normal, sp.point});
            }
        }
    }
    ctx.pairs.clear();
    if (parameters.particleCollisions) FindParticlePairs(ctx, dt, maxRadius);
}

void Solver::FindParticlePairs(StepContext& ctx, float dt, float maxRadius) {
    // Hashed uniform grid with a counting sort: cell size is the largest particle diameter plus
    // the reach of one step, so neighbours within reach lie in the 27 cells around a particle.
    ParticleData& p = particles;
    float cell = std::max(2.0f * maxRadius + parameters.collisionMargin, 1e-3f);
    uint32_t tableSize = 1;
    while (tableSize < 2u * ctx.activeList.size() + 1u) tableSize <<= 1;
    uint32_t mask = tableSize - 1u;
    auto hash = [mask](glm::ivec3 c) {
        return (static_cast<uint32_t>(c.x) * 92837111u ^ static_cast<uint32_t>(c.y) * 689287499u ^
                static_cast<uint32_t>(c.z) * 283923481u) &
               mask;
    };
    int n = p.Size();
    ctx.cellOf.resize(n);
    ctx.cellCoord.resize(n);
    ctx.cellStart.assign(tableSize + 1u, 0u);
    ctx.cellParticles.resize(ctx.activeList.size());
    for (int i : ctx.activeList) {
        glm::vec3 g = glm::floor(p.positions[i] / cell);
        glm::ivec3 c(static_cast<int>(std::clamp(g.x, -1e6f, 1e6f)), static_cast<int>(std::clamp(g.y, -1e6f, 1e6f)),
                     static_cast<int>(std::clamp(g.z, -1e6f, 1e6f)));
        ctx.cellCoord[i] = c;
        ctx.cellOf[i] = hash(c);
        ++ctx.cellStart[ctx.cellOf[i] + 1u];
    }
    for (uint32_t k = 0; k < tableSize; ++k) ctx.cellStart[k + 1u] += ctx.cellStart[k];
    for (int i : ctx.activeList)  // stable: particles keep index order inside a cell
        ctx.cellParticles[ctx.cellStart[ctx.cellOf[i]]++] = i;
    for (uint32_t k = tableSize; k > 0; --k) ctx.cellStart[k] = ctx.cellStart[k - 1u];
    ctx.cellStart[0] = 0;

    for (int i : ctx.activeList) {
        // Whether i meets the particles of its own actor, looked up once for all its neighbours.
        int ai = p.actorIds[i];
        int slot = ai < 0 ? -1 : ActorSlotOf(ai);
        bool selfCollides = slot >= 0 && actors_[slot].constraints.selfCollisions;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    glm::ivec3 c = ctx.cellCoord[i] + glm::ivec3(dx, dy, dz);
                    uint32_t hcell = hash(c);
                    for (uint32_t k = ctx.cellStart[hcell]; k < ctx.cellStart[hcell + 1u]; ++k) {
                        int j = ctx.cellParticles[k];
                        if (j <= i || ctx.cellCoord[j] != c) continue;
                        if (ai == p.actorIds[j] && !selfCollides) continue;
                        if (!FiltersCollide(p.filters[i], p.filters[j])) continue;
                        float reach = p.radii[i] + p.radii[j] + parameters.collisionMargin +
                                      glm::length(p.velocities[i] - p.velocities[j]) * dt;
                        glm::vec3 d = p.positions[i] - p.positions[j];
                        if (glm::dot(d, d) < reach * reach) ctx.pairs.push_back(ParticlePair{i, j});
                    }
                }
    }
}

void Solver::SolveParticleCollisions(StepContext& ctx) {
    // C = |xa - xb| - (ra + rb) when negative; split by inverse mass, with a little friction on
    // the relative tangential motion of the substep.
    ParticleData& p = particles;
    const float* w = ctx.solveInvMasses.data();
    float mu = parameters.particleFriction;
    for (const ParticlePair& pr : ctx.pairs) {
        glm::vec3& xa = p.positions[pr.a];
        glm::vec3& xb = p.positions[pr.b];
        float wa = w[pr.a], wb = w[pr.b], ws = wa + wb;
        if (ws <= 0.0f) continue;
        glm::vec3 d = xa - xb;
        float len = glm::length(d);
        float pen = p.radii[pr.a] + p.radii[pr.b] - len;
        if (pen <= 0.0f || len < 1e-9f) continue;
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

void Solver::SolveContacts(StepContext& ctx, bool report) {
    // Contacts come collider by collider: a run against a still plane takes the lean loop.
    size_t n = ctx.contacts.size();
    for (size_t k = 0; k < n;) {
        int c = ctx.contacts[k].collider;
        size_t end = k + 1;
        while (end < n && ctx.contacts[end].collider == c) ++end;
        const SimCollider& col = colliders_[c].collider;
        if (ctx.colliderStill[c] && col.shape.type == ShapeType::Plane && !col.sensor)
            SolveStillPlaneContacts(ctx, k, end, report);
        else
            for (; k < end; ++k) SolveContact(ctx, ctx.contacts[k]);
        k = end;
    }
}

void Solver::SolveContact(StepContext& ctx, SolverContact& ct) {
    // Non-penetration C = d - r - thickness >= 0 along the collider normal, then position-based
    // friction: the tangential slip of the substep relative to the collider is removed when below
    // staticFriction x penetration, otherwise reduced by friction x penetration.
    ParticleData& p = particles;
    int i = ct.particle;
    int c = ct.collider;
    const SimCollider& col = colliders_[c].collider;
    glm::vec3& x = p.positions[i];
    const glm::vec3& prevX = p.previousPositions[i];
    float wp = p.invMasses[i];
    if (col.sensor) {
        // Reported with its distance at the end of the substep; nothing is pushed.
        SurfacePoint sp = ClosestPoint(col.shape, ColliderPose(ctx, c), x);
        ct.distance = sp.distance - p.radii[i] - col.thickness;
        ct.normal = sp.normal;
        ct.point = sp.point;
        return;
    }
    if (ctx.colliderStill[c]) {
        // No body and no motion of the surface point.
        const Pose& pose = ctx.colliderEnd[c];
        SurfacePoint sp = ClosestPoint(col.shape, pose, x);
        float C = sp.distance - p.radii[i] - col.thickness;
        // Swept: a particle whose path of this substep (from where it began it, outside) has
        // entered the solid is held on the face it came through. Its closest point would be on the
        // far face once it is past the middle of a thin wall, or beyond it: it would be pushed
        // (or left) through the wall.
        float t;
        SurfacePoint entry;
        if (wp > 0.0f && SegmentEntry(col.shape, pose, prevX, x, t, entry)) {
            sp = entry;
            sp.distance = glm::dot(x - entry.point, entry.normal);
            C = sp.distance - p.radii[i] - col.thickness;
        }
        ct.distance = C;
        ct.normal = sp.normal;
        ct.point = sp.point;
        if (C >= 0.0f || wp <= 0.0f) return;
        x -= sp.normal * C;
        ApplyStillFriction(x, prevX, sp.normal, -C, col);
        return;
    }
    Pose pose = ColliderPose(ctx, c);
    SurfacePoint sp = ClosestPoint(col.shape, pose, x);
    float C = sp.distance - p.radii[i] - col.thickness;
    ct.distance = C;
    ct.normal = sp.normal;
    ct.point = sp.point;
    if (C >= 0.0f) return;
    CoupledBodyProxy* b = ctx.Proxy(col.body);
    float wb = b ? GeneralisedInverseMass(*b, sp.point, sp.normal) : 0.0f;
    if (wp + wb <= 0.0f) return;
    float dl = -C / (wp + wb);
    x += sp.normal * (wp * dl);
    if (b && wb > 0.0f) ApplyBodyImpulse(*b, sp.point, sp.normal * -dl);

    Pose prev = ColliderPreviousPose(ctx, c);
    glm::vec3 pointMotion = sp.point - prev.TransformPoint(pose.InverseTransformPoint(sp.point));
    glm::vec3 rel = (x - prevX) - pointMotion;
    glm::vec3 t = rel - sp.normal * glm::dot(rel, sp.normal);
    float tl = glm::length(t);
    if (tl < 1e-9f) return;
    float depth = -C;
    glm::vec3 tn = t / tl;
    float wbt = b ? GeneralisedInverseMass(*b, sp.point, tn) : 0.0f;
    float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
    float dlt = slip / (wp + wbt);
    x -= tn * (wp * dlt);
    if (b && wbt > 0.0f) ApplyBodyImpulse(*b, sp.point, tn * dlt);
}

void Solver::ApplyStillFriction(glm::vec3& x, const glm::vec3& prev, const glm::vec3& normal, float depth,
                                const SimCollider& col) {
    glm::vec3 rel = x - prev;
    glm::vec3 t = rel - normal * glm::dot(rel, normal);
    float tl2 = glm::dot(t, t);
    if (tl2 < 1e-18f) return;
    float tl = std::sqrt(tl2);
    float slip = tl < col.staticFriction * depth ? tl : std::min(col.friction * depth, tl);
    x -= t * (slip / tl);
}

void Solver::SolveStillPlaneContacts(StepContext& ctx, size_t first, size_t end, bool report) {
    // The contact and friction of SolveContact against a plane that does not move: its normal and
    // offset in solver space, no pose transform; four contacts at a time (a collider's contacts
    // are of distinct particles), without a branch on any value. The report is written on the
    // step's last pass only.
    using namespace lanes;
    ParticleData& p = particles;
    int c = ctx.contacts[first].collider;
    const SimCollider& col = colliders_[c].collider;
    const glm::vec4& pl = ctx.colliderPlane[c];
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
        SolverContact* ct = &ctx.contacts[k];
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
        SolverContact& ct = ctx.contacts[k];
        int i = ct.particle;
        glm::vec3& x = xs[i];
        float distance = glm::dot(n, x) - pl.w;
        float C = distance - radii[i] - col.thickness;
        if (report) {
            ct.distance = C;
            ct.normal = n;
            ct.point = x - n * distance;
        }
        if (C >= 0.0f || w[i] <= 0.0f) continue;
        x -= n * C;
        ApplyStillFriction(x, prevs[i], n, -C, col);
    }
}

}  // namespace particles
