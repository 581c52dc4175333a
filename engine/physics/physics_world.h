#pragma once
// The physics world of one scene (a scene service): Bullet's dynamics world,
// the bodies and colliders in it, the layer matrix, contact pairs and their
// callbacks. Behaviours use it through Physics, Rigidbody and the colliders.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/collision.h"
#include "engine/physics/ray.h"

namespace engine {

class Scene;
class Collider;
class Rigidbody;
class ConstantForce;
struct ColliderProxy;
struct BodyProxy;
struct BulletWorld;
struct Bounds;

class PhysicsWorld {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Scene& scene() const { return scene_; }

    // Membership, called by the components as they are enabled and disabled.
    void AddCollider(Collider& c);
    // Removing reports exit to the other side of every pair it was in, unless `silent`.
    void RemoveCollider(Collider& c, bool silent = false);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddConstantForce(ConstantForce& cf);
    void RemoveConstantForce(ConstantForce& cf);

    // Builds pending bodies and shapes and moves Bullet's objects where
    // scripts moved their transforms.
    void Prepare();
    // Builds pending bodies and shapes only.
    void Refresh();

    // One physics step: forces, Bullet, pose write-back, contact pairs found.
    void Step(float dt);
    // Calls the trigger and collision callbacks of the last step.
    void DispatchContacts();

    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, bool hitTriggers, RaycastHit& hit);
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, bool hitTriggers);

    void IgnoreLayerCollision(int a, int b, bool ignore);
    bool LayersCollide(int a, int b) const { return (collidesWith_[a & 31] >> (b & 31)) & 1u; }
    Vec3 gravity() const { return gravity_; }
    void SetGravity(Vec3 g);

    // Number of trigger and collision pairs touching after the last step.
    size_t pairCount() const { return pairs_.size(); }

private:
    friend class Rigidbody;
    struct PairState {
        Ref<Collider> a, b;
        bool trigger = false;
        bool entered = false;  // its enter callback has run
    };
    struct PairContact {
        Vec3 point, normalOnB;  // normal points from b towards a
        float separation;
    };
    enum class EventKind { Enter, Stay, Exit };
    struct ContactEvent {
        EventKind kind;
        bool trigger;
        uint64_t key;
        Ref<Collider> a, b;
        std::vector<PairContact> contacts;
        Vec3 impulseOnA{0, 0, 0};
        Vec3 velocityA{0, 0, 0}, velocityB{0, 0, 0};
    };

    void ReadSettings();
    void SyncTransforms();
    void BuildBody(BodyProxy& bp);
    void DropBody(BodyProxy& bp);
    void BuildOwnObject(ColliderProxy& cp);
    void DropOwnObject(ColliderProxy& cp);
    void PlaceAttachedTriggers(BodyProxy& bp);
    void ApplyBodyProperties(BodyProxy& bp, float dt);
    void WakeBodiesNear(const Bounds& box);
    void WriteBack(BodyProxy& bp);
    void GatherContacts();
    void Dispatch(const ContactEvent& e);
    void NotifySide(Collider& self, Collider& other, const ContactEvent& e, bool sideA);
    Rigidbody* FindBody(const Collider& c) const;
    void Candidates(const Ray& ray, float length, std::vector<Collider*>& out);

    Scene& scene_;
    std::unique_ptr<BulletWorld> bullet_;
    std::vector<std::unique_ptr<ColliderProxy>> colliders_;
    std::vector<std::unique_ptr<BodyProxy>> bodies_;
    std::vector<Ref<ConstantForce>> constantForces_;
    bool structureDirty_ = false;
    Vec3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, 32> collidesWith_;
    std::map<uint64_t, PairState> pairs_;
    std::vector<ContactEvent> pending_;
};

}  // namespace engine
