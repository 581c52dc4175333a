// Integration: prediction (gravity, forces, damping, speed clamp) and the velocity update, four
// particles at a time without a branch on any value, and the body proxies beside them.
#include "particles/solver.h"

#include <algorithm>
#include <cmath>

#include "particles/lanes.h"
#include "particles/step_kernels.h"

namespace particles {

using namespace detail;

namespace {

// The rotation of a particle with orientation, and a coupled body's proxy: the velocity update of
// a substep, and the next substep's prediction.
void UpdateRotation(ParticleData& p, int i, float h) {
    p.angularVelocities[i] = AngularVelocity(p.previousOrientations[i], p.orientations[i], h);
}

void PredictRotation(ParticleData& p, int i, float h, float damp) {
    p.previousOrientations[i] = p.orientations[i];
    p.angularVelocities[i] *= damp;
    p.orientations[i] = IntegrateRotation(p.orientations[i], p.angularVelocities[i], h);
}

void UpdateProxy(CoupledBodyProxy& b, float h, float inv) {
    b.v = (b.x - b.prevX) * inv;
    b.w = AngularVelocity(b.prevQ, b.q, h);
}

void PredictProxy(CoupledBodyProxy& b, float h) {
    b.v += b.a * h;
    b.prevX = b.x;
    b.prevQ = b.q;
    b.x += b.v * h;
    b.q = IntegrateRotation(b.q, b.w, h);
}

}  // namespace

void Solver::Predict(StepContext& ctx, float h) {
    float damp = 1.0f / (1.0f + parameters.damping * h);  // Pade approximation of exp(-c h)
    IntegrateParticles<false, true>(ctx, h);
    for (int i : ctx.rotatingList) PredictRotation(particles, i, h, damp);
    for (CoupledBodyProxy& b : ctx.proxies)
        if (b.valid) PredictProxy(b, h);
}

void Solver::UpdateVelocities(StepContext& ctx, float h) {
    float inv = 1.0f / h;
    IntegrateParticles<true, false>(ctx, h);
    for (int i : ctx.rotatingList) UpdateRotation(particles, i, h);
    for (CoupledBodyProxy& b : ctx.proxies)
        if (b.valid && b.movable) UpdateProxy(b, h, inv);
}

template <bool Update, bool Predict>
void Solver::IntegrateParticles(StepContext& ctx, float h) {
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
    const float damp = 1.0f / (1.0f + parameters.damping * h);  // Pade approximation of exp(-c h)
    const float vmax = parameters.maxVelocity, vmax2 = vmax * vmax;
    const bool forces = ctx.anyExternalForce;
    glm::vec3* x = p.positions.data();
    glm::vec3* prev = p.previousPositions.data();
    glm::vec3* v = p.velocities.data();
    const glm::vec3* f = p.externalForces.data();
    const float* w = p.invMasses.data();
    const int* list = ctx.activeList.data();
    const int n = static_cast<int>(ctx.activeList.size());
    const F4 zero = Splat(0.0f), invH = Splat(inv), hL = Splat(h), sleepL = Splat(sleep2), dampL = Splat(damp);
    const F4 vmax2L = Splat(vmax2), vmaxL = Splat(vmax);
    const glm::vec3 gh = g * h;  // without external forces g + f w is g, bit for bit: the lean form skips the loads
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
            if (Any(fast)) {  // rare: the clamp's square root and division only when some lane needs them
                F4 scale = vmaxL / Sqrt(speed2);
                vi = {Select(fast, vi.x * scale, vi.x), Select(fast, vi.y * scale, vi.y),
                      Select(fast, vi.z * scale, vi.z)};
            }
            end = {start.x + vi.x * hL, start.y + vi.y * hL, start.z + vi.z * hL};
            Scatter({Select(moves, start.x, xi.x), Select(moves, start.y, xi.y), Select(moves, start.z, xi.z)}, prev, i,
                    run);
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
            if (Predict) prev[i] = x[i];
            if (Update) v[i] = glm::vec3(0.0f);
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
            if (speed2 > vmax2) vi *= vmax / std::sqrt(speed2);
            xi += vi * h;
        }
        v[i] = vi;
        x[i] = xi;
    }
}

void Solver::UpdateVelocitiesAndPredict(StepContext& ctx, float h) {
    // UpdateVelocities(ctx, h) then Predict(ctx, h), particle by particle in one pass (neither reads what
    // the other writes for another particle), so each particle is loaded and stored once.
    float inv = 1.0f / h;
    float damp = 1.0f / (1.0f + parameters.damping * h);
    IntegrateParticles<true, true>(ctx, h);
    for (int i : ctx.rotatingList) {
        UpdateRotation(particles, i, h);
        PredictRotation(particles, i, h, damp);
    }
    for (CoupledBodyProxy& b : ctx.proxies) {
        if (!b.valid) continue;
        if (b.movable) UpdateProxy(b, h, inv);
        PredictProxy(b, h);
    }
}

}  // namespace particles
