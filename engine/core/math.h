#pragma once
// Vector and rotation types of the engine, and the conversions its world
// conventions need: left-handed, +y up, +z forward, Euler angles in degrees
// applied z, then x, then y.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

// Rotation from Euler angles in degrees: z first, then x, then y.
Quat EulerToQuat(Vec3 degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation; inverse of EulerToQuat.
Vec3 QuatToEuler(Quat q);
// Rotation whose forward (+z) points along `direction` and whose up leans to `up`.
Quat LookRotation(Vec3 direction, Vec3 up = kUp);
// The shortest rotation that turns direction `from` onto direction `to`.
Quat FromToRotation(Vec3 from, Vec3 to);
// `from` moved towards `to` by at most `maxDelta`.
Vec3 MoveTowards(Vec3 from, Vec3 to, float maxDelta);

}  // namespace engine
