#pragma once
// A rigid body simulated by Bullet, made of the non-trigger colliders on its
// object and on children without a nearer body; and the constant-force
// component that pushes one every step.

#include <cstdint>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

struct BodyProxy;

enum class ForceMode {
    Force,           // newtons, over the step: dv = F / m * dt
    Acceleration,    // m/s², over the step, mass ignored: dv = a * dt
    Impulse,         // newton-seconds, at once: dv = J / m
    VelocityChange,  // m/s, at once, mass ignored
};

// Bit flags; world axes.
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = (1 << 1) | (1 << 2) | (1 << 3),
    FreezeRotation = (1 << 4) | (1 << 5) | (1 << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

// Scene files write constraints as one name, a list of names, or the bit number.
template <>
struct Codec<RigidbodyConstraints> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx);
    static void Read(const nlohmann::json& v, ResolveContext& ctx, RigidbodyConstraints& out);
};

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    // Fields; scripts may change them at any time, the next step applies them.
    float mass = 1;
    float drag = 0;  // linear: v *= 1 / (1 + drag * dt) per step
    float angularDrag = 0.05f;
    bool useGravity = true;
    // Moved only by MovePosition / MoveRotation and by its transform; pushes dynamic bodies.
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    float maxAngularVelocity = 7;  // radians per second

    // World velocity (m/s) and angular velocity (radians/s, world axes).
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    Vec3 GetPointVelocity(Vec3 worldPoint) const;

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);

    // Moves a kinematic body to this pose at the next step, with the velocity
    // that takes it there, so it pushes what it meets; a dynamic body is placed there.
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);

    // Pose of the body's object.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 worldCenterOfMass() const;

    // For coupling with the particle solver: 0 inverse mass when kinematic;
    // the inverse inertia tensor in world axes with frozen axes removed.
    float inverseMass() const;
    glm::mat3 inverseInertiaTensorWorld() const;
    // Inverse mass that an impulse along unit `direction` at `worldPoint` meets.
    float GetGeneralizedInverseMass(Vec3 worldPoint, Vec3 direction) const;
    // Changes velocity and spin at once as an impulse at that point would.
    void ApplyImpulseAtPoint(Vec3 impulse, Vec3 worldPoint);

    bool IsSleeping() const;
    // True while the body takes part in the physics world (its object is active).
    bool inWorld() const { return proxy_ != nullptr; }
    void WakeUp();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    BodyProxy* Built() const;

    BodyProxy* proxy_ = nullptr;
    // Velocities kept while the body is not in the world.
    Vec3 storedVelocity_{0, 0, 0};
    Vec3 storedAngularVelocity_{0, 0, 0};
};

// Adds its forces to the Rigidbody on the same object at every physics step.
class ConstantForce : public Behaviour {
public:
    Vec3 force{0, 0, 0};          // world axes, newtons
    Vec3 relativeForce{0, 0, 0};  // the object's axes
    Vec3 torque{0, 0, 0};
    Vec3 relativeTorque{0, 0, 0};

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
