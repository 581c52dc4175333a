/*
 * Answers ray casts against a scene's physics world and forwards the static Physics calls to the
 * world of the active scene. A cast runs in two passes: Bullet's broadphase gathers colliders
 * whose boxes the ray may cross, then each collider's own Raycast solves the exact hit, and the
 * hits are sorted by distance. The world is prepared before the first pass, so a cast sees
 * transforms that scripts moved since the last step. With no active scene, the static calls return
 * a default or do nothing.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/bullet_bridge.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
// How far an unlimited ray reaches. Bullet's broadphase only culls by boxes
// along it, and the exact hit is solved per shape, so a long ray stays precise.
constexpr float kLongestRay = 1e7f;

struct CandidateCallback : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Null without a current engine or an active scene, so each caller tests the result before using
// it.
PhysicsWorld* ActiveWorld() {
    if (!Engine::HasCurrent()) return nullptr;
    Scene* s = Engine::Current().activeScene();
    return s ? &s->Service<PhysicsWorld>() : nullptr;
}

bool HitTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}
}  // namespace

// A length that overflows to infinity or is NaN also gives the zero direction, so no NaN reaches
// the broadphase through it.
Ray::Ray(Vec3 o, Vec3 d) : origin(o) {
    const float len = glm::length(d);
    direction = len > 0 && std::isfinite(len) ? d / len : Vec3(0);
}

void PhysicsWorld::Candidates(const Ray& ray, float length, std::vector<Collider*>& out) {
    std::vector<const btCollisionObject*> objects;
    CandidateCallback cb;
    cb.out = &objects;
    const btVector3 from = ToBt(ray.origin), to = ToBt(ray.GetPoint(length));
    const btVector3 dir = ToBt(ray.direction);
    for (int i = 0; i < 3; ++i) {
        // A zero component gets a huge inverse instead of a division by zero. The sign then tells
        // Bullet which side of a box the ray enters on that axis.
        cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    // The direction has unit length, so this equals the ray's length: a cast of 50 units gives
    // about 50.
    cb.m_lambda_max = dir.dot(to - from);
    bullet_->broadphase.rayTest(from, to, cb);
    for (const btCollisionObject* o : objects) {
        if (!o->getUserPointer()) continue;
        // The user index tells which proxy type the pointer holds, so it must be tested before the
        // cast. A body is one broadphase entry, so all its solids become candidates, even those
        // far from the ray; the exact test drops them.
        if (o->getUserIndex() == kOwnObject)
            out.push_back(static_cast<ColliderProxy*>(o->getUserPointer())->collider);
        else
            for (ColliderProxy* cp : static_cast<BodyProxy*>(o->getUserPointer())->solids) out.push_back(cp->collider);
    }
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                 bool hitTriggers) {
    std::vector<RaycastHit> hits;
    // The squared length is about 1 for a normalised direction and 0 for a rejected one, so 0.5
    // separates them. The negated comparison also turns away a NaN distance.
    if (glm::dot(ray.direction, ray.direction) < 0.5f || !(maxDistance >= 0)) return hits;
    Prepare();
    const float length = std::min(maxDistance, kLongestRay);
    std::vector<Collider*> candidates;
    Candidates(ray, length, candidates);
    for (Collider* c : candidates) {
        if (!((layerMask >> c->gameObject().layer()) & 1u)) continue;
        if (c->isTrigger && !hitTriggers) continue;
        RaycastHit hit;
        if (c->Raycast(ray, hit, length)) hits.push_back(hit);
    }
    // A stable sort keeps candidates at equal distance in the order they were gathered.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

// Runs the full RaycastAll and takes the first, nearest hit. On a miss, `hit` keeps its old
// contents.
bool PhysicsWorld::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, bool hitTriggers, RaycastHit& hit) {
    auto hits = RaycastAll(ray, maxDistance, layerMask, hitTriggers);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Physics::queriesHitTriggers = true;

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = ActiveWorld();
    return w && w->Raycast(ray, maxDistance, layerMask, HitTriggers(triggers), hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    PhysicsWorld* w = ActiveWorld();
    return w ? w->RaycastAll(ray, maxDistance, layerMask, HitTriggers(triggers)) : std::vector<RaycastHit>{};
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (PhysicsWorld* w = ActiveWorld()) w->IgnoreLayerCollision(a, b, ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    PhysicsWorld* w = ActiveWorld();
    // The range test must come first, because LayersCollide wraps its arguments and would read
    // layer 32 as layer 0.
    return w && a >= 0 && a < 32 && b >= 0 && b < 32 && !w->LayersCollide(a, b);
}

Vec3 Physics::gravity() {
    PhysicsWorld* w = ActiveWorld();
    return w ? w->gravity() : Vec3(0, -9.81f, 0);
}

void Physics::SetGravity(Vec3 g) {
    if (PhysicsWorld* w = ActiveWorld()) w->SetGravity(g);
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = ActiveWorld()) w->Prepare();
}

}  // namespace engine
