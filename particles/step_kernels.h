#pragma once
// What the step's files share (solver.cpp and its phases in contacts.cpp, solve.cpp, chains.cpp,
// kernels.cpp and integrate.cpp): finiteness tests on bits, the rotation integration, and the
// batched kernels over packed particles (kernels.cpp).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "particles/constraints.h"

namespace particles::detail {

inline bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool Finite(const glm::mat3& m) { return Finite(m[0]) && Finite(m[1]) && Finite(m[2]); }

// A float is finite unless its exponent bits are all set; adding one to the exponent carries into
// the sign bit for those only. One test for a particle's whole state, without a branch per value.
inline uint32_t NonFiniteBit(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return ((b & 0x7f800000u) + 0x00800000u) & 0x80000000u;
}

inline bool FiniteBits(const glm::vec3& x, const glm::vec3& v, const glm::quat& q, const glm::vec3& w) {
    uint32_t bad = NonFiniteBit(x.x) | NonFiniteBit(x.y) | NonFiniteBit(x.z) | NonFiniteBit(v.x) | NonFiniteBit(v.y) |
                   NonFiniteBit(v.z) | NonFiniteBit(q.x) | NonFiniteBit(q.y) | NonFiniteBit(q.z) | NonFiniteBit(q.w) |
                   NonFiniteBit(w.x) | NonFiniteBit(w.y) | NonFiniteBit(w.z);
    return bad == 0;
}

// Integrates q by angular velocity w over h: q += h/2 (w, 0) q.
inline glm::quat IntegrateRotation(const glm::quat& q, const glm::vec3& w, float h) {
    glm::quat dq = glm::quat(0.0f, w.x, w.y, w.z) * q;
    glm::quat r = q + dq * (0.5f * h);
    float len = glm::length(r);
    return len > 1e-12f ? r / len : q;
}

// Angular velocity that turns q0 into q1 over h: w = 2 vec(q1 q0*) / h, on the short way round.
inline glm::vec3 AngularVelocity(const glm::quat& q0, const glm::quat& q1, float h) {
    glm::quat d = q1 * glm::conjugate(q0);
    glm::vec3 w = glm::vec3(d.x, d.y, d.z) * (2.0f / h);
    return d.w >= 0.0f ? w : -w;
}

/// Coloured runs of distances over packed particles (x, y, z, w): four (or eight, with AVX) at a
/// time within a colour, the rest one by one; the same bits as one by one.
void SolveDistanceRuns(glm::vec4* xw, const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds,
                       float alphaTilde);
/// The colour runs cover the whole list.
bool HasColourRuns(const std::vector<DistanceConstraint>& ds, const std::vector<int>& colourEnds);
/// Tethers over packed particles, four (or eight) at a time.
void SolveTethers(glm::vec4* xw, const std::vector<TetherConstraint>& tethers);

}  // namespace particles::detail
