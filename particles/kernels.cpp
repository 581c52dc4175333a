// Batched kernels over an actor's particles packed as (x, y, z, inverse mass): coloured distance
// runs and tethers four at a time (eight with AVX), and the packing itself. Every lane does the
// scalar kernel's IEEE operations, so the bits are those of one by one.
#include "particles/solver.h"

#include <algorithm>
#include <cmath>

#include "particles/actor.h"
#include "particles/lanes.h"
#include "particles/step_kernels.h"

namespace particles {

namespace detail {

namespace {

// SolveDistance on four constraints that share no particle, over packed particles (x, y, z and
// the inverse mass w in one 16-byte slot): the same operations lane by lane, and a lane that the
// scalar kernel would skip keeps its positions.
void SolveDistance4(glm::vec4* xw, const DistanceConstraint* d, float alphaTilde) {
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
    ScatterPacked(xw, i0, Select(act, x0 - dx * s0, x0), Select(act, y0 - dy * s0, y0), Select(act, z0 - dz * s0, z0),
                  w0);
    ScatterPacked(xw, i1, Select(act, x1 + dx * s1, x1), Select(act, y1 + dy * s1, y1), Select(act, z1 + dz * s1, z1),
                  w1);
}

#if PARTICLES_LANES8
// SolveDistance4 on eight constraints at a time (AVX, chosen at run time): twice the constraints
// per instruction, so twice as many in flight around the square root and the division. The same
// operations lane by lane, so the same bits. Split into gather, projection and scatter so that
// the run loop can put two blocks of eight side by side.
struct Distance8 {
    lanes8::F8 x0, y0, z0, w0, x1, y1, z1, w1;
};

constexpr int kDistanceStride = sizeof(DistanceConstraint) / sizeof(int);  // the particle indices of constraint l
static_assert(sizeof(DistanceConstraint) == 3 * sizeof(int), "p0, p1, restLength");

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline Distance8 GatherDistance8(const glm::vec4* xw,
                                                                             const DistanceConstraint* d) {
    Distance8 e;
    lanes8::GatherPacked(xw, &d[0].p0, kDistanceStride, e.x0, e.y0, e.z0, e.w0);
    lanes8::GatherPacked(xw, &d[0].p1, kDistanceStride, e.x1, e.y1, e.z1, e.w1);
    return e;
}

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline void ProjectDistance8(Distance8& e, const DistanceConstraint* d,
                                                                         float alphaTilde) {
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

[[gnu::always_inline]] PARTICLES_TARGET_AVX inline void ScatterDistance8(glm::vec4* xw, const DistanceConstraint* d,
                                                                         const Distance8& e) {
    lanes8::ScatterPacked(xw, &d[0].p0, kDistanceStride, e.x0, e.y0, e.z0, e.w0);
    lanes8::ScatterPacked(xw, &d[0].p1, kDistanceStride, e.x1, e.y1, e.z1, e.w1);
}

// Within a colour no two constraints share a particle, so two blocks of eight are gathered, solved
// and scattered side by side: the second block's loads and square root run while the first one
// waits on its own (one block alone kept the processor waiting on each block's square root and
// division in turn). The functions are inlined into this loop: a call per block paid a stack
// realignment and a vzeroupper each.
PARTICLES_TARGET_AVX int SolveDistanceRun8(glm::vec4* xw, const DistanceConstraint* d, int k, int end,
                                           float alphaTilde) {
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

}  // namespace

// Distances in colour runs over packed particles, eight or four at a time; the rest of each run
// one by one.
void SolveDistanceRuns(glm::vec4* xw, const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds,
                       float alphaTilde) {
    const DistanceConstraint* d = ds.data();
#if PARTICLES_LANES8
    const bool wide = lanes8::Enabled();
#endif
    int start = 0;
    for (int end : colourEnds) {
        int k = start;
#if PARTICLES_LANES8
        if (wide) k = SolveDistanceRun8(xw, d, k, end, alphaTilde);
#endif
        for (; k + 4 <= end; k += 4) SolveDistance4(xw, d + k, alphaTilde);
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

bool HasColourRuns(const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds) {
    return !colourEnds.empty() && colourEnds.back() == static_cast<int>(ds.size());
}

namespace {

// SolveTether on four tethers of distinct particles whose anchors no tether moves, over packed
// particles (w > 0: the particle may move).
void SolveTether4(glm::vec4* xw, const TetherConstraint* t) {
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
    if (!Any(act)) return;  // all four within reach: nothing to write (most of a hanging cloth, most of the time)
    F4 len = Sqrt(len2);
    F4 s = (len - maxDistance) / len;
    ScatterPacked(xw, ip, Select(act, px - dx * s, px), Select(act, py - dy * s, py), Select(act, pz - dz * s, pz), pw);
}

#if PARTICLES_LANES8
// SolveTether4 on eight tethers at a time (AVX, chosen at run time), the same operations lane by lane.
PARTICLES_TARGET_AVX int SolveTetherRun8(glm::vec4* xw, const TetherConstraint* t, int n) {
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
        if (!Any(act)) continue;  // all eight within reach: nothing to write
        F8 len = Sqrt(len2);
        F8 s = (len - maxDistance) / len;
        ScatterPacked(xw, &e[0].particle, stride, Select(act, px - dx * s, px), Select(act, py - dy * s, py),
                      Select(act, pz - dz * s, pz), pw);
    }
    return k;
}
#endif

}  // namespace

void SolveTethers(glm::vec4* xw, const std::vector<TetherConstraint>& tethers) {
    const TetherConstraint* t = tethers.data();
    int n = static_cast<int>(tethers.size()), k = 0;
#if PARTICLES_LANES8
    const bool wide = lanes8::Enabled();
    if (wide) k = SolveTetherRun8(xw, t, n);
#endif
    for (; k + 4 <= n; k += 4) SolveTether4(xw, t + k);
    for (; k < n; ++k) {
        glm::vec4& p = xw[t[k].particle];
        if (p.w > 0.0f) {
            glm::vec3 x(p);
            SolveTether(x, glm::vec3(xw[t[k].anchor]), t[k].maxDistance);
            p = glm::vec4(x, p.w);
        }
    }
}

}  // namespace detail

void Solver::PackActorParticles(StepContext& ctx, const Actor& actor) {
    // Coloured runs read and write (x, y, z, w) as one 16-byte slot per particle: one load and one
    // store per particle instead of three (or four) each. Pure data movement, bit for bit.
    // Four at a time: an actor's particles usually sit in a row, so each four are three loads and
    // a transpose.
    using namespace lanes;
    ctx.packed.resize(particles.positions.size());
    const glm::vec3* x = particles.positions.data();
    const float* w = ctx.solveInvMasses.data();
    const int* idx = actor.SolverIndices().data();
    const int n = actor.ActiveParticleCount();
    int k = 0;
    auto block = [&](const int* i, auto run) {
        V4 xk = Gather(x, i, run);
        ScatterPacked(ctx.packed.data(), i, xk.x, xk.y, xk.z, Gather(w, i, run));
    };
    for (; k + 4 <= n; k += 4) {
        if (Consecutive(idx + k))
            block(idx + k, std::true_type{});
        else
            block(idx + k, std::false_type{});
    }
    for (; k < n; ++k) {
        int i = idx[k];
        ctx.packed[i] = glm::vec4(x[i], w[i]);
    }
}

void Solver::UnpackActorParticles(StepContext& ctx, const Actor& actor) {
    using namespace lanes;
    glm::vec3* x = particles.positions.data();
    const int* idx = actor.SolverIndices().data();
    const int n = actor.ActiveParticleCount();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        F4 px, py, pz, pw;
        GatherPacked(ctx.packed.data(), idx + k, px, py, pz, pw);
        Scatter({px, py, pz}, x, idx + k);
    }
    for (; k < n; ++k) {
        int i = idx[k];
        x[i] = glm::vec3(ctx.packed[i]);
    }
}

}  // namespace particles
