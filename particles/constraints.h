#pragma once
// Constraint data (flat arrays of small structs, one array per type) and the projection kernels.
//
// Every kernel is a small pure function of positions, inverse masses and parameters, with its
// constraint function in the comment above it. All are XPBD projections without a stored
// multiplier: the solver runs small steps (one iteration per substep), where the multiplier starts
// at zero in every substep, so  dlambda = -C / (sum w |grad C|^2 + alpha / h^2)  is exact.
// `alphaTilde` below is always compliance / h^2.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace particles {

/// |x0 - x1| = restLength. Ropes, cloth edges, cloth bending across triangle pairs.
struct DistanceConstraint {
    int p0 = -1;
    int p1 = -1;
    float restLength = 0.0f;
};

/// Rope bending: the middle particle's distance to the centroid of the triple stays restHeight.
struct BendConstraint {
    int p0 = -1;
    int p1 = -1;  ///< middle particle
    int p2 = -1;
    float restHeight = 0.0f;
};

/// Cosserat stretch-shear between particles p0, p1 and the orientation of the segment (stored on p0).
struct StretchShearConstraint {
    int p0 = -1;
    int p1 = -1;
    float restLength = 0.0f;
};

/// Cosserat bend-twist between the orientations of particles q0 and q1.
struct BendTwistConstraint {
    int q0 = -1;
    int q1 = -1;
    glm::quat restDarboux{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Long-range attachment (tether): |x - x_anchor| <= maxDistance. Anchors are fixed particles.
struct TetherConstraint {
    int particle = -1;
    int anchor = -1;
    float maxDistance = 0.0f;
};

/// Shape-matching cluster: particles [first, first + count) of the actor's flat cluster arrays.
/// `beta` > 0 blends the best linear placement (volume kept) into the rigid goal (Mueller et al.
/// 2005, linear deformations): the cluster may stretch and squash at full stiffness.
struct ShapeMatchingCluster {
    int first = 0;
    int count = 0;
    float stiffness = 1.0f;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  ///< warm start of the polar decomposition
    float beta = 0.0f;                           ///< 0: rigid goal; 1: the best linear, volume-keeping goal
    glm::mat3 restInverse{1.0f};                 ///< (sum m q q^T)^-1 of the rest offsets q, when beta > 0
    float mass = 0.0f;                           ///< sum of the members' masses
    glm::vec3 restMoment{0.0f};                  ///< sum m q of the rest offsets (zero but for rounding)
};

/// Holds a particle at an offset in a collider's space. Part of a PinBatch.
struct PinConstraint {
    int particle = -1;  ///< solver index
    int collider = -1;  ///< collider registry index
    glm::vec3 offset{0.0f};
    glm::quat restOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    float linearCompliance = 0.0f;
    float rotationalCompliance = 0.0f;
    float breakThreshold = std::numeric_limits<float>::infinity();  ///< force in newtons
    uint32_t colliderGeneration = 0;                                ///< stamped by the solver when the batch is added
};

/// A batch of pins; only the first activeConstraintCount constraints act.
struct PinBatch {
    std::vector<PinConstraint> constraints;
    int activeConstraintCount = 0;

    void AddConstraint(int particle, int collider, glm::vec3 offset, glm::quat restOrientation, float linearCompliance,
                       float rotationalCompliance, float breakThreshold = std::numeric_limits<float>::infinity());
    void Clear();
    /// Moves constraint i behind the active ones (swap with the last active) and shrinks the count.
    void DeactivateConstraint(int i);
    void DeactivateAll() { activeConstraintCount = 0; }
};

// ---- kernels ------------------------------------------------------------------------------

/// Distance, exact length: C = |x0 - x1| - l, grad_x0 C = n = (x0 - x1) / |x0 - x1|.
/// dlambda = -C / (w0 + w1 + alphaTilde); x0 += w0 dlambda n; x1 -= w1 dlambda n.
/// (The squared-length form C = |d|^2 - l^2 over-corrects stretched links; not used.)
inline void SolveDistance(glm::vec3& x0, glm::vec3& x1, float w0, float w1, float restLength, float alphaTilde) {
    float w = w0 + w1 + alphaTilde;
    glm::vec3 d = x0 - x1;
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (w <= 0.0f || len < 1e-9f) return;
    float s = (len - restLength) / (len * w);
    x0 -= d * (s * w0);
    x1 += d * (s * w1);
}

/// One-sided distance to a fixed anchor: C = |x - a| - l if positive. Only x moves.
inline void SolveTether(glm::vec3& x, const glm::vec3& a, float maxDistance) {
    glm::vec3 d = x - a;
    float len2 = glm::dot(d, d);
    if (len2 <= maxDistance * maxDistance) return;
    float len = std::sqrt(len2);
    x -= d * ((len - maxDistance) / len);
}

/// Triangle bending (Kelager et al.): c = (x0 + x1 + x2) / 3, C = |x1 - c| - h0.
/// With W = w0 + 2 w1 + w2 and d = (x1 - c)(1 - h0 / |x1 - c|):
/// x0 += 2 w0 / W d, x1 -= 4 w1 / W d, x2 += 2 w2 / W d, scaled by W / (W + alphaTilde).
inline void SolveBend(glm::vec3& x0, glm::vec3& x1, glm::vec3& x2, float w0, float w1, float w2, float restHeight,
                      float alphaTilde) {
    float W = w0 + 2.0f * w1 + w2;
    if (W <= 0.0f) return;
    glm::vec3 c = (x0 + x1 + x2) * (1.0f / 3.0f);
    glm::vec3 dir = x1 - c;
    float h = glm::length(dir);
    if (h < 1e-9f || h <= restHeight) return;
    glm::vec3 d = dir * ((1.0f - restHeight / h) * (W / (W + alphaTilde)) / W);
    x0 += d * (2.0f * w0);
    x1 -= d * (4.0f * w1);
    x2 += d * (2.0f * w2);
}

/// Cosserat stretch-shear (Kugelstadt & Schoemer 2016): Gamma = (x1 - x0) / l - d3(q), d3 = q e3 q*.
/// Gamma /= (w0 + w1) / l + 4 wq l + alphaTilde; x0 += w0 Gamma; x1 -= w1 Gamma;
/// q += 2 wq l (Gamma, 0) (q e3*), then q is normalised.
inline void SolveStretchShear(glm::vec3& x0, glm::vec3& x1, glm::quat& q, float w0, float w1, float wq, float l,
                              float alphaTilde) {
    if (l < 1e-9f) return;
    glm::vec3 d3(2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
                 q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
    float denom = (w0 + w1) / l + wq * 4.0f * l + alphaTilde;
    if (denom <= 1e-12f) return;
    glm::vec3 gamma = ((x1 - x0) / l - d3) / denom;
    x0 += gamma * w0;
    x1 -= gamma * w1;
    if (wq > 0.0f) {
        glm::quat qe3bar(q.z, -q.y, q.x, -q.w);  // q * conj(e3), constructor order (w, x, y, z)
        glm::quat corr = glm::quat(0.0f, gamma.x, gamma.y, gamma.z) * qe3bar;
        q = glm::normalize(q + corr * (2.0f * wq * l));
    }
}

/// Cosserat bend-twist: Omega = q0* q1 (Darboux vector); dOmega = Omega - Omega0 (or + Omega0, the
/// shorter); dOmega.w = 0; q0 += wq0 q1 dOmega / (wq0 + wq1 + alphaTilde); q1 -= wq1 q0 dOmega / (...).
inline void SolveBendTwist(glm::quat& q0, glm::quat& q1, float wq0, float wq1, const glm::quat& rest,
                           float alphaTilde) {
    float denom = wq0 + wq1 + alphaTilde;
    if (denom <= 1e-12f) return;
    glm::quat omega = glm::conjugate(q0) * q1;
    glm::quat minus = omega - rest;
    glm::quat plus = omega + rest;
    glm::quat d = glm::dot(minus, minus) > glm::dot(plus, plus) ? plus : minus;
    d = glm::quat(0.0f, d.x / denom, d.y / denom, d.z / denom);
    if (wq0 > 0.0f) q0 = glm::normalize(q0 + (q1 * d) * wq0);
    if (wq1 > 0.0f) q1 = glm::normalize(q1 - (q0 * d) * wq1);
}

/// Rotation of A (sum of m (x - c) (x0 - c0)^T) by Mueller et al. 2016, "A robust method to extract
/// the rotational part of deformations": q turns towards A column by column; warm-started. Each
/// step turns q by the rotation vector omega through the unit quaternion (1, omega / 2): angle
/// 2 atan(|omega| / 2), the same as |omega| to third order and with the same fixed point, and no
/// sine or cosine (the solver takes three steps per cluster and substep).
inline glm::quat ExtractRotation(const glm::mat3& A, glm::quat q, int iterations) {
    for (int i = 0; i < iterations; ++i) {
        glm::mat3 R = glm::mat3_cast(q);
        glm::vec3 omega = glm::cross(R[0], A[0]) + glm::cross(R[1], A[1]) + glm::cross(R[2], A[2]);
        float scale = std::fabs(glm::dot(R[0], A[0]) + glm::dot(R[1], A[1]) + glm::dot(R[2], A[2])) + 1e-9f;
        omega *= 0.5f / scale;
        if (glm::dot(omega, omega) < 1e-18f) break;
        q = glm::normalize(glm::quat(1.0f, omega.x, omega.y, omega.z) * q);
    }
    return q;
}

}  // namespace particles
