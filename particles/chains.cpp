// Ropes' links solved as chains: each run of links is one tridiagonal system, solved by the
// Thomas algorithm from both ends at once (see SolveChainRun).
#include "particles/solver.h"

#include <algorithm>
#include <cmath>

#include "particles/lanes.h"
#include "particles/step_kernels.h"

namespace particles {

using namespace detail;

void Solver::FindChainRuns(ActorSlot& slot) {
    // A run of links goes on while each link starts where the one before ended. Only rest lengths
    // change from step to step (they ramp), so the runs are found again only when the links do
    // (ActorConstraints::linksChanged).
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

void Solver::SolveChains(StepContext& ctx, const ActorSlot& slot, float alphaTilde) {
    const DistanceConstraint* links = slot.constraints.distances.data();
    const int* runParticles = slot.chainParticles.data();
    int start = 0;
    for (int end : slot.chainRunEnds) {
        SolveChainRun(ctx, links + start, runParticles, end - start, alphaTilde);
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
    const float* off;  // off[j]: between rows j and j + 1
    const float* offSq;
    float* r;
    float* ce;
    int dir;
    int row;
    float den;             // the pivot of `row`
    float d = 0.0f;        // d of the row before
    float prevOff = 0.0f;  // the off-diagonal between the row before and `row`

    int Between(int k) const { return dir > 0 ? k : k - 1; }  // off index between rows k and k + dir

    void TwoRows() {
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

    void OneRow()  // the sweep's last row
    {
        const float inv = 1.0f / den;
        ce[row] = off[Between(row)] * inv;
        r[row] = (r[row] - prevOff * d) * inv;
    }
};

}  // namespace

void Solver::SolveChainRun(StepContext& ctx, const DistanceConstraint* links, const int* idx, int m, float alphaTilde) {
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
    const size_t lanesNeeded = static_cast<size_t>(m) + 5;  // m + 1 particles, and room for a last group of four
    if (ctx.chainX.size() < lanesNeeded) {
        for (std::vector<float>* v : {&ctx.chainX, &ctx.chainY, &ctx.chainZ, &ctx.chainW, &ctx.chainRest, &ctx.chainNx,
                                      &ctx.chainNy, &ctx.chainNz, &ctx.chainUpper, &ctx.chainRhs, &ctx.chainDiag,
                                      &ctx.chainOff, &ctx.chainOffSq, &ctx.chainBound})
            v->resize(lanesNeeded);
    }
    glm::vec3* x = particles.positions.data();
    const float* w = ctx.solveInvMasses.data();
    float *px = ctx.chainX.data(), *py = ctx.chainY.data(), *pz = ctx.chainZ.data(), *pw = ctx.chainW.data();
    float* rest = ctx.chainRest.data();
    float *nx = ctx.chainNx.data(), *ny = ctx.chainNy.data(), *nz = ctx.chainNz.data();
    float* ce = ctx.chainUpper.data();  // c_k above the meeting, e_k below
    float* r = ctx.chainRhs.data();     // -C_k, then d_k / f_k, then lambda_k
    float* diag = ctx.chainDiag.data();
    float* off = ctx.chainOff.data();      // A_k,k+1
    float* offSq = ctx.chainOffSq.data();  // A_k,k+1 squared
    float* bound = ctx.chainBound.data();  // l_k + |C_k|: how far a link's ends may move apart in one step

    // Gather: particle j of the run (idx[j]) is link j's first end, particle m the last link's
    // second end. A rope's particles usually sit in a row in the solver, so four of them are three
    // loads.
    for (int k = 0; k < m; ++k) rest[k] = links[k].restLength;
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
    for (j = m + 1; j < m + 5; ++j) {  // the last group's spare lanes: harmless values, never used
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
        F4 dx = Load(px + k + 1) - Load(px + k), dy = Load(py + k + 1) - Load(py + k),
           dz = Load(pz + k + 1) - Load(pz + k);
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
        Store(Select(Greater(d, minPivot), d, one), diag + k);  // a decoupled link: a row of its own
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
    ChainSweep top{diag, off, offSq, r, ce, 1, 0, diag[0]};              // rows 0..p, downwards
    ChainSweep bottom{diag, off, offSq, r, ce, -1, m - 1, diag[m - 1]};  // rows m-1..p+1, upwards
    int topRows = p + 1, bottomRows = m - 1 - p;
    for (; topRows >= 2 && bottomRows >= 2; topRows -= 2, bottomRows -= 2) {
        top.TwoRows();
        bottom.TwoRows();
    }
    for (; topRows >= 2; topRows -= 2) top.TwoRows();
    for (; bottomRows >= 2; bottomRows -= 2) bottom.TwoRows();
    if (topRows == 1) top.OneRow();
    if (bottomRows == 1) bottom.OneRow();
    float lambdaUp = r[p], lambdaDown = p + 1 < m ? r[p + 1] : 0.0f;
    if (p + 1 < m) {  // the meeting: lambda_p = d_p - c_p lambda_p+1, lambda_p+1 = f_p+1 - e_p+1 lambda_p
        lambdaUp = (r[p] - ce[p] * r[p + 1]) / (1.0f - ce[p] * ce[p + 1]);
        lambdaDown = r[p + 1] - ce[p + 1] * lambdaUp;
        r[p + 1] = lambdaDown;
        r[p] = lambdaUp;
    }
    for (int step = 1; step <= p; ++step) {
        int k = p - step;
        lambdaUp = r[k] - ce[k] * lambdaUp;
        r[k] = lambdaUp;
        int q = p + 1 + step;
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
    for (int k = 0; k < m; k += 4) {  // n_k lambda_k, kept in the direction lanes
        F4 lambda = Load(r + k);
        Store(Load(nx + k) * lambda, nx + k);
        Store(Load(ny + k) * lambda, ny + k);
        Store(Load(nz + k) * lambda, nz + k);
        tooFar = tooFar | Greater(Abs(lambda) * (Load(pw + k) + Load(pw + k + 1)), Load(bound + k));
    }
    if (Any(tooFar)) {
        float worst = 1.0f;
        for (int k = 0; k < m; ++k) worst = std::max(worst, std::fabs(r[k]) * (pw[k] + pw[k + 1]) / bound[k]);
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
    bool closed = idx[m] == idx[0];  // a loop: its last particle is its first, pushed by both end links
    px[m] = (closed ? px[0] : px[m]) + nx[m - 1] * pw[m];
    py[m] = (closed ? py[0] : py[m]) + ny[m - 1] * pw[m];
    pz[m] = (closed ? pz[0] : pz[m]) + nz[m - 1] * pw[m];
    // Scatter in chain order (a loop's shared particle takes its last value).
    for (j = 0; j + 4 <= m + 1; j += 4) Scatter({Load(px + j), Load(py + j), Load(pz + j)}, x, idx + j);
    for (; j <= m; ++j) x[idx[j]] = glm::vec3(px[j], py[j], pz[j]);
}

}  // namespace particles
