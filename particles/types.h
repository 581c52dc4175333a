#pragma once
// Small value types shared by every part of the particle solver: poses, collision filters, force
// modes, the contact report and the log sink.

#include <cstdint>
#include <functional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace particles {

/// Receives the solver's reports (bad input, refused operations). Each kind of fault is reported
/// once per solver, so a sink never floods.
using LogSink = std::function<void(const std::string&)>;

/// A rigid placement: rotate, then translate. No scale; the solver's space is a rigid frame.
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    glm::vec3 TransformPoint(const glm::vec3& p) const { return position + rotation * p; }
    glm::vec3 TransformVector(const glm::vec3& v) const { return rotation * v; }
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const { return glm::conjugate(rotation) * (p - position); }
    glm::vec3 InverseTransformVector(const glm::vec3& v) const { return glm::conjugate(rotation) * v; }
    Pose Inverse() const;
    Pose operator*(const Pose& child) const;
};

/// Linear interpolation of position and normalised interpolation of rotation (t in [0, 1]).
Pose Interpolate(const Pose& a, const Pose& b, float t);

// Collision filters are 32 bits: the upper 16 bits are a mask, the lower 16 bits the categories the
// owner belongs to. Two filters collide when each one's mask meets the other's categories. The
// game writes them as signed integers (0xFFFF0001 == -65535); store them as uint32_t.
constexpr uint32_t MakeFilter(uint32_t mask, uint32_t categories) { return (mask << 16) | (categories & 0xFFFFu); }
constexpr uint32_t FilterMask(uint32_t filter) { return filter >> 16; }
constexpr uint32_t FilterCategories(uint32_t filter) { return filter & 0xFFFFu; }
constexpr bool FiltersCollide(uint32_t a, uint32_t b) {
    return (FilterMask(a) & FilterCategories(b)) != 0 && (FilterMask(b) & FilterCategories(a)) != 0;
}
/// Collides with every category, belongs to category 0: what the rope generators give their ropes.
constexpr uint32_t kFilterDefault = 0xFFFF0001u;

/// How an actor's force application is interpreted (the engine's force-mode values 0..3).
enum class ActorForceMode : int {
    Force = 0,           ///< continuous force on the whole actor: every particle accelerates by F / total mass
    Impulse = 1,         ///< instant impulse on the whole actor: every particle's velocity changes by J / total mass
    VelocityChange = 2,  ///< every particle's velocity changes by the vector
    Acceleration = 3,    ///< every particle accelerates by the vector
};

/// One particle-versus-collider contact of the last step. `distance` is the gap between the
/// particle's surface and the collider's surface (negative when they overlap); `normal` points from
/// the collider towards the particle and `point` lies on the collider's surface, both in solver space.
struct SolverContact {
    float distance = 0.0f;
    int particle = -1;  ///< simplex index; a simplex is one particle, so it is the solver index
    int collider = -1;  ///< index in the solver's collider registry
    glm::vec3 normal{0.0f};
    glm::vec3 point{0.0f};
};

}  // namespace particles
