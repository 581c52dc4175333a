#pragma once
// Bullet-side records of the physics world, shared by its .cpp files only.

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/math.h"

namespace engine {

class Collider;
class Rigidbody;
class PhysicsWorld;
struct BodyProxy;

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 ToGlm(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat ToGlm(const btQuaternion& q) {
    return {static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z())};
}
inline btTransform MakeBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

// User index on Bullet objects: which kind of record the user pointer names.
enum ObjectRole : int { kOwnObject = 1, kBodyObject = 2 };

// A collider in the world: its shape, and its own Bullet object when it is
// static, a trigger or a plane; a solid collider on a body is a child of the
// body's compound instead.
struct ColliderProxy {
    Collider* collider = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    BodyProxy* body = nullptr;  // the attached rigid body's record
    int child = -1;             // index in the body's compound
    btTransform local;          // shape pose in the body object's frame
    std::vector<float> key;     // shape fields when built
    bool trigger = false;
    Vec3 scale{1, 1, 1};
    uint64_t version = 0;
    bool dirty = true;
    bool solidChild() const { return body && child >= 0; }
};

struct BodyProxy {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> placeholder;  // for a body without solid colliders
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderProxy*> solids, triggers;
    btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the object's frame
    btVector3 unitInertia{1, 1, 1};                      // principal inertia per unit mass
    uint64_t version = 0;
    bool dirty = true;
    bool kinematic = false;  // as built
    float appliedMass = -1;
    // Pending from AddForce: continuous parts applied at the next step.
    Vec3 force{0, 0, 0}, torque{0, 0, 0}, acceleration{0, 0, 0}, angularAcceleration{0, 0, 0};
    bool hasTargetPosition = false, hasTargetRotation = false, movedByTarget = false;
    Vec3 targetPosition{0, 0, 0};
    Quat targetRotation{1, 0, 0, 0};
    Vec3 preStepVelocity{0, 0, 0};

    btTransform objectPose() const { return body->getWorldTransform() * principal.inverse(); }
};

// The dispatcher knows its world, so that the near callback can read the layer matrix.
struct LayerDispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    const PhysicsWorld* world = nullptr;
};

// The Bullet objects of one world.
struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    LayerDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
};

// Record behind a Bullet object and, for a body, its collider at `childIndex`.
ColliderProxy* ColliderAt(const btCollisionObject* object, int childIndex);
BodyProxy* BodyOf(const btCollisionObject* object);

// World pose (position and rotation, no scale) of a transform.
btTransform PoseOf(const class Transform& t);

}  // namespace engine
