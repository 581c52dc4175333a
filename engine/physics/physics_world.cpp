/*
 * Keeps a Bullet world in line with a scene's rigid bodies and colliders and advances it.
 * Additions and shape changes mark proxies dirty, and Refresh builds the Bullet objects for them
 * in one pass. Step copies scene changes into Bullet, applies forces and targets, simulates,
 * writes poses back to the transforms and queues contacts for DispatchContacts. Transform version
 * numbers separate moves made by scripts from the world's own writes. Bullet holds raw pointers to
 * shapes and proxies, so its objects must be removed before whatever they point to.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/bullet_bridge.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
constexpr float kFriction = 0.6f;
constexpr float kSleepLinear = 0.1f, kSleepAngular = 0.1f;

// The user index tells which proxy type the user pointer holds, so the two must be set together. A
// collider's own object gives null when no body owns it. The pointer itself must not be null.
BodyProxy* OwnerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnObject) return static_cast<ColliderProxy*>(o->getUserPointer())->body;
    return static_cast<BodyProxy*>(o->getUserPointer());
}

enum class Kind { Static, Kinematic, Dynamic };
Kind KindOf(const BodyProxy* bp) { return !bp ? Kind::Static : bp->kinematic ? Kind::Kinematic : Kind::Dynamic; }

// A body's object carries solid colliders only, so a trigger is found on a collider's own object.
bool IsTrigger(const btCollisionObject* o) {
    return o->getUserIndex() == kOwnObject && static_cast<ColliderProxy*>(o->getUserPointer())->trigger;
}

// Layers of a Bullet object: its collider's, or those of every solid collider of a body.
uint32_t LayerBits(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnObject)
        return 1u << static_cast<ColliderProxy*>(o->getUserPointer())->collider->gameObject().layer();
    uint32_t bits = 0;
    for (const ColliderProxy* cp : static_cast<BodyProxy*>(o->getUserPointer())->solids)
        bits |= 1u << cp->collider->gameObject().layer();
    return bits;
}

// Which pairs Bullet looks at: never within one body, never two static
// objects, and between static and kinematic ones only when a trigger is involved.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        // Without a user pointer the proxies cannot be reached, which is why objects get theirs
        // before they are added to the world.
        if (!a->getUserPointer() || !b->getUserPointer()) return false;
        BodyProxy* ba = OwnerBody(a);
        BodyProxy* bb = OwnerBody(b);
        if (ba && ba == bb) return false;
        // A body without solids carries a placeholder sphere that must not touch anything.
        for (const btCollisionObject* o : {a, b})
            if (o->getUserIndex() == kBodyObject && static_cast<BodyProxy*>(o->getUserPointer())->solids.empty())
                return false;
        const Kind ka = KindOf(ba), kb = KindOf(bb);
        // With no dynamic object involved, a trigger against a kinematic body passes, while a
        // trigger against a static collider does not. Layers are left to NearCallback, which sees
        // the pairs on each step and so follows later changes of the matrix.
        if (ka != Kind::Dynamic && kb != Kind::Dynamic)
            return (IsTrigger(a) || IsTrigger(b)) && !(ka == Kind::Static && kb == Kind::Static);
        return true;
    }
};

// One colliding combination is enough. A body with solids on layers 0 and 8 passes if either layer
// collides with the other object; GatherContacts then filters by collider. An empty set collides
// with nothing.
bool LayerSetsCollide(const PhysicsWorld& w, uint32_t a, uint32_t b) {
    for (int i = 0; i < 32; ++i)
        if ((a >> i) & 1u)
            for (int j = 0; j < 32; ++j)
                if (((b >> j) & 1u) && w.LayersCollide(i, j)) return true;
    return false;
}

// Skips pairs whose layers ignore each other, and empties their contacts so the solver leaves them alone.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto& d = static_cast<LayerDispatcher&>(dispatcher);
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (d.world && !LayerSetsCollide(*d.world, LayerBits(a), LayerBits(b))) {
        // The pair may have touched before its layers were set to ignore each other, and its old
        // contact points would otherwise still reach the solver.
        if (pair.m_algorithm) {
            btManifoldArray manifolds;
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

bool SamePose(const btTransform& a, const btTransform& b) {
    // The origins are compared by squared length, so 1e-12 stands for a distance of 1e-6. The dot
    // product is taken as absolute because q and -q are the same rotation.
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::abs(a.getRotation().dot(b.getRotation())) > 1 - 1e-9f;
}

// Bullet's damping per second that scales velocity by 1 / (1 + drag * dt) over one step.
float DampingFor(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    // Bullet multiplies velocity by (1 - damping)^dt in a step, so the wanted factor is raised to
    // 1 / dt to cancel that. With drag 1 and dt 0.02 the factor is 1 / 1.02 = 0.9804; its 50th
    // power is about 0.37, so the damping is about 0.63.
    return std::clamp(1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt), 0.0f, 1.0f);
}

Bounds AabbOf(const btCollisionObject& o) {
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    return Bounds::FromMinMax(ToGlm(lo), ToGlm(hi));
}

}  // namespace

// Finds the collider behind a contact point. An object of its own has just one collider, so the
// index is ignored; for a body the index selects from `solids`, which BuildBody keeps in the same
// order as the compound's children. An index outside that list gives null.
ColliderProxy* ColliderAt(const btCollisionObject* o, int childIndex) {
    if (!o || !o->getUserPointer()) return nullptr;
    if (o->getUserIndex() == kOwnObject) return static_cast<ColliderProxy*>(o->getUserPointer());
    const auto* bp = static_cast<BodyProxy*>(o->getUserPointer());
    if (childIndex < 0 || childIndex >= static_cast<int>(bp->solids.size())) return nullptr;
    return bp->solids[static_cast<size_t>(childIndex)];
}

BodyProxy* BodyOf(const btCollisionObject* o) { return o && o->getUserPointer() ? OwnerBody(o) : nullptr; }

btTransform PoseOf(const Transform& t) { return MakeBt(t.position(), t.rotation()); }

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene) {
    // All layers collide until ReadSettings clears bits, so this has to come first.
    collidesWith_.fill(0xffffffffu);
    bullet_ = std::make_unique<BulletWorld>();
    // Bullet keeps only the pointer, so the filter must outlive the world; it has no state and can
    // serve several worlds.
    static PairFilter filter;
    bullet_->world.getPairCache()->setOverlapFilterCallback(&filter);
    bullet_->dispatcher.world = this;
    bullet_->dispatcher.setNearCallback(&NearCallback);
    ReadSettings();
    bullet_->world.setGravity(ToBt(gravity_));
}

// The components outlive their proxies here, so their `proxy_` pointers are cleared. DropBody also
// hands the last velocities back to each Rigidbody, which must therefore still exist.
PhysicsWorld::~PhysicsWorld() {
    for (auto& bp : bodies_) {
        DropBody(*bp);
        bp->rb->proxy_ = nullptr;
    }
    for (auto& cp : colliders_) {
        DropOwnObject(*cp);
        cp->collider->proxy_ = nullptr;
    }
}

// Settings are optional, and mistakes are logged without stopping the load: a bad value keeps its
// default, and a bad pair in the list does not affect the pairs around it.
void PhysicsWorld::ReadSettings() {
    const Json& all = scene_.settings();
    if (!all.is_object() || !all.contains("physics")) return;
    const std::string where = "scene \"" + scene_.name() + "\", settings.physics";
    const Json& s = all["physics"];
    if (!s.is_object()) {
        Log::Error(where + ": expected an object");
        return;
    }
    for (auto& [k, v] : s.items()) {
        if (k == "gravity") {
            if (const std::string e = codec::Floats(v, 3, 3); !e.empty())
                Log::Error(where + ".gravity: " + e + "; keeping (0, -9.81, 0)");
            else
                gravity_ = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        } else if (k == "ignoreLayerCollisions") {
            if (!v.is_array()) {
                Log::Error(where + ".ignoreLayerCollisions: expected a list of [layer, layer] pairs");
                continue;
            }
            for (size_t i = 0; i < v.size(); ++i) {
                const Json& p = v[i];
                // Compared as 64 bits: a huge number must not wrap into a layer.
                auto layer = [](const Json& n) {
                    return n.is_number_integer() && n.get<int64_t>() >= 0 && n.get<int64_t>() < 32;
                };
                const bool ok = p.is_array() && p.size() == 2 && layer(p[0]) && layer(p[1]);
                if (!ok)
                    Log::Error(where + ".ignoreLayerCollisions item " + std::to_string(i) +
                               ": expected [a, b] with layers 0 to 31, found " + codec::Shown(p));
                else
                    IgnoreLayerCollision(p[0].get<int>(), p[1].get<int>(), true);
            }
        } else {
            Log::Error(where + ": unknown key \"" + k + "\" (known: gravity, ignoreLayerCollisions)");
        }
    }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("IgnoreLayerCollision: layers must be 0 to 31, found " + std::to_string(a) + " and " +
                   std::to_string(b));
        return;
    }
    // Both rows are changed so the matrix stays symmetric: ignoring 0 and 8 clears bit 8 in row 0
    // and bit 0 in row 8.
    if (ignore) {
        collidesWith_[a] &= ~(1u << b);
        collidesWith_[b] &= ~(1u << a);
    } else {
        collidesWith_[a] |= 1u << b;
        collidesWith_[b] |= 1u << a;
    }
    // A sleeping body would not notice the change; a box asleep on a floor it now ignores has to
    // wake to fall.
    for (auto& bp : bodies_)
        if (bp->body) bp->body->activate(true);
}

void PhysicsWorld::SetGravity(Vec3 g) {
    gravity_ = g;
    bullet_->world.setGravity(ToBt(g));
    for (auto& bp : bodies_)
        if (bp->body && !bp->kinematic) {
            // Bullet's world passes new gravity on to active bodies only, so it is set on each
            // body here to reach sleeping ones as well.
            if (bp->rb->useGravity) bp->body->setGravity(ToBt(g));
            bp->body->activate(true);
        }
}

// Membership.

void PhysicsWorld::AddCollider(Collider& c) {
    // Adding twice does nothing. Just the proxy is made here; Refresh builds the Bullet object.
    // Proxies are held by unique_ptr, so `proxy_` stays valid while the list grows.
    if (c.proxy_) return;
    auto cp = std::make_unique<ColliderProxy>();
    cp->collider = &c;
    c.proxy_ = cp.get();
    colliders_.push_back(std::move(cp));
    structureDirty_ = true;
}

void PhysicsWorld::RemoveCollider(Collider& c, bool silent) {
    ColliderProxy* cp = c.proxy_;
    if (!cp) return;
    if (cp->body) {
        // The compound points at this collider's shape, so the body has to go before the proxy
        // frees it. Refresh builds the body again from the remaining colliders.
        if (cp->solidChild()) DropBody(*cp->body);
        std::erase(cp->body->triggers, cp);
        cp->body->dirty = true;
        structureDirty_ = true;
    }
    Bounds around{};
    const bool hadObject = cp->object != nullptr;
    // Measured while the object still exists, because the bodies resting on it are looked up by
    // this box after it is gone.
    if (hadObject) around = AabbOf(*cp->object);
    DropOwnObject(*cp);
    c.proxy_ = nullptr;
    std::erase_if(colliders_, [&](const std::unique_ptr<ColliderProxy>& p) { return p.get() == cp; });
    if (hadObject) WakeBodiesNear(around);

    // Pairs with this collider end now; the other side hears of it at once.
    const Ref<Collider> self(&c);
    std::vector<ContactEvent> exits;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->second.a == self || it->second.b == self) {
            if (it->second.entered)
                exits.push_back(
                    {EventKind::Exit, it->second.trigger, it->first, it->second.a, it->second.b, {}, {}, {}, {}});
            // Pairs are erased before anyone is told, so a callback that changes `pairs_` cannot
            // break this loop.
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    // Nobody hears of pairs ending while the whole scene is being torn down.
    if (silent || scene_.unloading()) return;
    for (const ContactEvent& e : exits) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        // The removed collider's side is not notified. The last argument still says whether the
        // listener is the event's a or b.
        if (a == &c)
            NotifySide(*b, *a, e, false);
        else
            NotifySide(*a, *b, e, true);
    }
}

void PhysicsWorld::AddBody(Rigidbody& rb) {
    if (rb.proxy_) return;
    auto bp = std::make_unique<BodyProxy>();
    bp->rb = &rb;
    rb.proxy_ = bp.get();
    bodies_.push_back(std::move(bp));
    structureDirty_ = true;
}

void PhysicsWorld::RemoveBody(Rigidbody& rb) {
    BodyProxy* bp = rb.proxy_;
    if (!bp) return;
    DropBody(*bp);
    // The colliders stay in the world without the body. Trigger objects were built as kinematic
    // for it, so they are dropped, and the dirty mark makes Refresh build static objects instead.
    for (auto& cp : colliders_)
        if (cp->body == bp) {
            DropOwnObject(*cp);
            cp->body = nullptr;
            cp->dirty = true;
        }
    rb.proxy_ = nullptr;
    std::erase_if(bodies_, [&](const std::unique_ptr<BodyProxy>& p) { return p.get() == bp; });
    structureDirty_ = true;
}

void PhysicsWorld::AddConstantForce(ConstantForce& cf) { constantForces_.push_back(Ref<ConstantForce>(&cf)); }

void PhysicsWorld::RemoveConstantForce(ConstantForce& cf) {
    const Ref<ConstantForce> r(&cf);
    // Entries whose component is already gone are swept out along the way.
    std::erase_if(constantForces_, [&](const Ref<ConstantForce>& x) { return x == r || !x; });
}

Rigidbody* PhysicsWorld::FindBody(const Collider& c) const { return c.attachedRigidbody(); }

// Building.

void PhysicsWorld::Refresh() {
    if (!structureDirty_) return;
    structureDirty_ = false;
    for (auto& cp : colliders_) {
        // A plane does not join a body even when one is above it in the hierarchy; it stays a
        // static object.
        Rigidbody* rb = cp->collider->shapeKind() == ShapeKind::Plane ? nullptr : FindBody(*cp->collider);
        BodyProxy* want = rb ? rb->proxy_ : nullptr;
        // Both the old and the new body are rebuilt, since one loses a collider and the other
        // gains it.
        if (want != cp->body) {
            if (cp->body) cp->body->dirty = true;
            if (want) want->dirty = true;
            cp->body = want;
            cp->dirty = true;
        }
        if (cp->dirty && cp->body) cp->body->dirty = true;
    }
    // Dirty bodies go first because their compounds point at shapes that the next loop replaces.
    for (auto& bp : bodies_)
        if (bp->dirty) DropBody(*bp);
    for (auto& cp : colliders_) {
        if (!cp->dirty) continue;
        // The object points at the old shape, so it is removed before `shape` is assigned.
        DropOwnObject(*cp);
        Collider& c = *cp->collider;
        cp->child = -1;
        cp->scale = c.transform().lossyScale();
        cp->key = c.ShapeKey();
        cp->trigger = c.isTrigger;
        cp->shape = c.MakeShape(cp->scale);
        // A solid on a body is represented by the body's compound. Only triggers and colliders
        // without a body get an object of their own.
        if (!cp->body || cp->trigger) BuildOwnObject(*cp);
        cp->version = c.transform().version();
        cp->dirty = false;
    }
    // Bodies are built last because their compounds need the shapes made above.
    for (auto& bp : bodies_)
        if (bp->dirty) BuildBody(*bp);
}

void PhysicsWorld::BuildOwnObject(ColliderProxy& cp) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(cp.shape.get());
    obj->setUserPointer(&cp);
    obj->setUserIndex(kOwnObject);
    // A trigger on a body is moved along with it, hence kinematic. Without contact response Bullet
    // still reports its touches but does not push anything.
    int flags = cp.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (cp.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setFriction(kFriction);
    obj->setWorldTransform(MakeBt(cp.collider->shapePosition(), cp.collider->shapeRotation()));
    // Groups and masks let everything through because PairFilter decides. Adding may already
    // consult it, so the user pointer and index are set by now.
    bullet_->world.addCollisionObject(obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    cp.object = std::move(obj);
}

void PhysicsWorld::DropOwnObject(ColliderProxy& cp) {
    if (!cp.object) return;
    bullet_->world.removeCollisionObject(cp.object.get());
    cp.object.reset();
}

void PhysicsWorld::BuildBody(BodyProxy& bp) {
    Rigidbody& rb = *bp.rb;
    const btTransform rootPose = PoseOf(rb.transform());
    const btTransform toRoot = rootPose.inverse();
    bp.solids.clear();
    bp.triggers.clear();
    for (auto& cp : colliders_) {
        if (cp->body != &bp) continue;
        // Stored relative to the rigid body's object, not to its centre of mass;
        // PlaceAttachedTriggers relies on that frame.
        cp->local = toRoot * MakeBt(cp->collider->shapePosition(), cp->collider->shapeRotation());
        (cp->trigger ? bp.triggers : bp.solids).push_back(cp.get());
    }
    const float mass = rb.mass > 0 ? rb.mass : 1.0f;
    btCollisionShape* shape = nullptr;
    if (!bp.solids.empty()) {
        // Mass spreads over the colliders by volume; the body frame is the
        // centre of mass on the principal axes, so Bullet's inertia is diagonal.
        btCompoundShape gathered(false);
        std::vector<btScalar> masses;
        float volume = 0;
        for (ColliderProxy* cp : bp.solids) {
            gathered.addChildShape(cp->local, cp->shape.get());
            // The small minimum keeps the total above zero, so a collider without volume cannot
            // cause a division by zero.
            masses.push_back(std::max(cp->collider->Volume(cp->scale), 1e-9f));
            volume += masses.back();
        }
        // A mass of 10 over volumes 1 and 3 becomes 2.5 and 7.5.
        for (auto& m : masses) m *= mass / volume;
        btVector3 inertia;
        gathered.calculatePrincipalAxisTransform(masses.data(), bp.principal, inertia);
        bp.compound = std::make_unique<btCompoundShape>();
        // Children are expressed again relative to the centre of mass frame, so they stay in place
        // once the body is set to rootPose * principal.
        const btTransform fromPrincipal = bp.principal.inverse();
        for (size_t i = 0; i < bp.solids.size(); ++i) {
            bp.compound->addChildShape(fromPrincipal * bp.solids[i]->local, bp.solids[i]->shape.get());
            bp.solids[i]->child = static_cast<int>(i);
        }
        // Kept per unit of mass, so ApplyBodyProperties can change the mass without building the
        // body again.
        bp.unitInertia = inertia / mass;
        shape = bp.compound.get();
    } else {
        // Bullet needs a shape even for a body without solid colliders. This one stands in for it,
        // with a made-up inertia so that torque still has an effect.
        bp.placeholder = std::make_unique<btSphereShape>(0.05f);
        bp.principal.setIdentity();
        bp.unitInertia = btVector3(0.1f, 0.1f, 0.1f);
        shape = bp.placeholder.get();
    }
    bp.kinematic = rb.isKinematic;
    btRigidBody::btRigidBodyConstructionInfo info(bp.kinematic ? 0 : mass, nullptr, shape,
                                                  bp.kinematic ? btVector3(0, 0, 0) : bp.unitInertia * mass);
    info.m_friction = kFriction;
    info.m_linearSleepingThreshold = kSleepLinear;
    info.m_angularSleepingThreshold = kSleepAngular;
    bp.body = std::make_unique<btRigidBody>(info);
    // Real masses are above zero, so -1 cannot be mistaken for one.
    bp.appliedMass = bp.kinematic ? -1 : mass;
    btRigidBody& body = *bp.body;
    body.setUserPointer(&bp);
    body.setUserIndex(kBodyObject);
    body.setCenterOfMassTransform(rootPose * bp.principal);
    // Bullet marks a body of zero mass as static, so that flag is swapped for the kinematic one.
    if (bp.kinematic)
        body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
    // Velocities saved by DropBody are restored, so a rebuild in mid-flight does not stop the
    // body.
    body.setLinearVelocity(ToBt(rb.storedVelocity_));
    body.setAngularVelocity(ToBt(rb.storedAngularVelocity_));
    bullet_->world.addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    body.forceActivationState(bp.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    // Comes after addRigidBody, which gives the body the world's gravity; a body with useGravity
    // off needs that undone.
    ApplyBodyProperties(bp, scene_.engine().time().fixedDeltaTime);
    // Recording the versions keeps the next SyncTransforms from taking the pose just used for a
    // move by a script.
    bp.version = rb.transform().version();
    for (ColliderProxy* cp : bp.solids) cp->version = cp->collider->transform().version();
    for (ColliderProxy* cp : bp.triggers) cp->version = cp->collider->transform().version();
    PlaceAttachedTriggers(bp);
    bp.dirty = false;
}

void PhysicsWorld::DropBody(BodyProxy& bp) {
    // Marked before the early return, so a body that has not been built yet is queued as well.
    bp.dirty = true;
    structureDirty_ = true;
    if (!bp.body) return;
    bp.rb->storedVelocity_ = ToGlm(bp.body->getLinearVelocity());
    bp.rb->storedAngularVelocity_ = ToGlm(bp.body->getAngularVelocity());
    // The body leaves the world first, then it is freed, and last the shapes it pointed to.
    // Attached triggers stay listed because their objects belong to the colliders.
    bullet_->world.removeRigidBody(bp.body.get());
    bp.body.reset();
    bp.compound.reset();
    bp.placeholder.reset();
    for (ColliderProxy* cp : bp.solids) cp->child = -1;
    bp.solids.clear();
}

void PhysicsWorld::PlaceAttachedTriggers(BodyProxy& bp) {
    if (!bp.body) return;
    const btTransform pose = bp.objectPose();
    for (ColliderProxy* cp : bp.triggers)
        if (cp->object) {
            cp->object->setWorldTransform(pose * cp->local);
            // Without this the broadphase would keep looking for overlaps at the trigger's former
            // place.
            bullet_->world.updateSingleAabb(cp->object.get());
        }
}

void PhysicsWorld::ApplyBodyProperties(BodyProxy& bp, float dt) {
    Rigidbody& rb = *bp.rb;
    // Switching between kinematic and dynamic changes mass and flags, so the body is rebuilt.
    // Callers have to check `dirty` afterwards, as SyncTransforms does.
    if (rb.isKinematic != bp.kinematic) {
        bp.dirty = true;
        structureDirty_ = true;
        return;
    }
    btRigidBody& body = *bp.body;
    const auto c = rb.constraints;
    using RC = RigidbodyConstraints;
    // A factor of 0 stops Bullet from changing velocity along that axis, and 1 leaves it free.
    body.setLinearFactor(btVector3(HasFlag(c, RC::FreezePositionX) ? 0 : 1, HasFlag(c, RC::FreezePositionY) ? 0 : 1,
                                   HasFlag(c, RC::FreezePositionZ) ? 0 : 1));
    body.setAngularFactor(btVector3(HasFlag(c, RC::FreezeRotationX) ? 0 : 1, HasFlag(c, RC::FreezeRotationY) ? 0 : 1,
                                    HasFlag(c, RC::FreezeRotationZ) ? 0 : 1));
    if (bp.kinematic) return;
    const float mass = rb.mass > 0 ? rb.mass : 1.0f;
    // Inertia follows the mass: doubling the mass doubles it, since the shape is unchanged.
    if (mass != bp.appliedMass) {
        body.setMassProps(mass, bp.unitInertia * mass);
        body.updateInertiaTensor();
        bp.appliedMass = mass;
    }
    if (rb.useGravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(ToBt(gravity_));
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setDamping(DampingFor(rb.drag, dt), DampingFor(rb.angularDrag, dt));
}

void PhysicsWorld::WakeBodiesNear(const Bounds& box) {
    // Grown by 0.05 on each side so that bodies resting on the surface with a small gap are found
    // too.
    const Bounds grown{box.center, box.extents + Vec3(0.05f)};
    for (auto& bp : bodies_)
        if (bp->body && !bp->kinematic && !bp->body->isActive() && AabbOf(*bp->body).Intersects(grown))
            bp->body->activate(true);
}

// Keeping Bullet in line with the transforms.

void PhysicsWorld::SyncTransforms() {
    for (auto& cp : colliders_) {
        if (cp->dirty) continue;
        Collider& c = *cp->collider;
        // Scripts can change these fields directly without telling the world, so they are compared
        // on each sync.
        if (c.isTrigger != cp->trigger || c.ShapeKey() != cp->key) {
            cp->dirty = true;
            structureDirty_ = true;
            continue;
        }
        const uint64_t v = c.transform().version();
        if (v == cp->version) continue;
        cp->version = v;
        // Scale is built into the shape, so a change needs a new shape and not just a new pose.
        if (c.transform().lossyScale() != cp->scale) {
            cp->dirty = true;
            structureDirty_ = true;
            continue;
        }
        if (!cp->body) {
            const btTransform pose = MakeBt(c.shapePosition(), c.shapeRotation());
            if (!cp->object || SamePose(pose, cp->object->getWorldTransform())) continue;
            const Bounds before = AabbOf(*cp->object);
            cp->object->setWorldTransform(pose);
            bullet_->world.updateSingleAabb(cp->object.get());
            // Bodies that rested on the old place may now have to fall, and those at the new place
            // may be pushed, so both areas are woken.
            WakeBodiesNear(before);
            WakeBodiesNear(AabbOf(*cp->object));
        } else {
            const btTransform local =
                PoseOf(cp->body->rb->transform()).inverse() * MakeBt(c.shapePosition(), c.shapeRotation());
            if (SamePose(local, cp->local)) continue;
            // For a trigger the new local pose is enough, as PlaceAttachedTriggers moves its
            // object below. A solid is part of the compound and of the mass distribution, so its
            // body must be rebuilt.
            if (cp->trigger) {
                cp->local = local;
            } else {
                cp->body->dirty = true;
                structureDirty_ = true;
            }
        }
    }
    const float dt = scene_.engine().time().fixedDeltaTime;
    for (auto& bp : bodies_) {
        if (bp->dirty || !bp->body) continue;
        ApplyBodyProperties(*bp, dt);
        // A change of isKinematic has just marked the body; Refresh will build it at the current
        // transform.
        if (bp->dirty) continue;
        const Transform& t = bp->rb->transform();
        const uint64_t v = t.version();
        if (v != bp->version) {
            bp->version = v;
            const btTransform pose = PoseOf(t) * bp->principal;
            if (!SamePose(pose, bp->body->getWorldTransform())) {
                // The body is placed at the new pose and keeps its velocity.
                bp->body->setCenterOfMassTransform(pose);
                bp->body->activate(true);
                bullet_->world.updateSingleAabb(bp->body.get());
            }
        }
        // Runs even when the body itself did not move, because the collider loop may have changed
        // a trigger's local pose.
        PlaceAttachedTriggers(*bp);
    }
    // Comes last so that everything marked in both loops is built before the caller uses the
    // world.
    Refresh();
}

void PhysicsWorld::Prepare() { SyncTransforms(); }

// The step.

void PhysicsWorld::Step(float dt) {
    Prepare();
    // Forces act for one step, so a constant force is added again each time. Entries that are
    // gone, disabled or without a Rigidbody are passed over.
    for (auto& ref : constantForces_) {
        ConstantForce* cf = ref.Get();
        if (!cf || !cf->isActiveAndEnabled()) continue;
        Rigidbody* rb = cf->GetComponent<Rigidbody>();
        if (!rb) continue;
        rb->AddForce(cf->force);
        rb->AddRelativeForce(cf->relativeForce);
        rb->AddTorque(cf->torque);
        rb->AddRelativeTorque(cf->relativeTorque);
    }
    Refresh();
    for (auto& bp : bodies_) {
        if (!bp->body) continue;
        btRigidBody& body = *bp->body;
        const btTransform objectPose = bp->objectPose();
        if (bp->hasTargetPosition || bp->hasTargetRotation) {
            // Either target can be set alone; the other half then comes from the current pose.
            const Vec3 p = bp->hasTargetPosition ? bp->targetPosition : ToGlm(objectPose.getOrigin());
            const Quat q = bp->hasTargetRotation ? bp->targetRotation : ToGlm(objectPose.getRotation());
            const btTransform target = MakeBt(p, glm::normalize(q)) * bp->principal;
            // A kinematic body gets the velocity that carries it to the target; a dynamic one is placed.
            if (bp->kinematic) {
                body.setWorldTransform(target);
                // WriteBack copies a kinematic body's pose to its transform only when this is set.
                bp->movedByTarget = true;
            } else {
                body.setCenterOfMassTransform(target);
                body.activate(true);
            }
            PlaceAttachedTriggers(*bp);
        }
        bp->hasTargetPosition = bp->hasTargetRotation = false;
        if (!bp->kinematic) {
            const Vec3 zero(0);
            // Waking the body only when something acts on it lets resting bodies stay asleep.
            if (bp->force != zero || bp->torque != zero || bp->acceleration != zero ||
                bp->angularAcceleration != zero) {
                body.activate(true);
                body.applyCentralForce(ToBt(bp->force));
                body.applyTorque(ToBt(bp->torque));
                // Accelerations bypass the mass: (0, 5, 0) with dt 0.02 adds 0.1 to the upward
                // speed of a light and a heavy body alike. The factor keeps frozen axes still.
                body.setLinearVelocity(body.getLinearVelocity() + ToBt(bp->acceleration * dt) * body.getLinearFactor());
                body.setAngularVelocity(body.getAngularVelocity() +
                                        ToBt(bp->angularAcceleration * dt) * body.getAngularFactor());
            }
        }
        // Cleared for kinematic bodies too, so what was added meanwhile does not act later if they
        // become dynamic.
        bp->force = bp->torque = bp->acceleration = bp->angularAcceleration = Vec3(0);
        // Read before the simulation because contact events report velocities from before the
        // impact was resolved.
        bp->preStepVelocity = ToGlm(body.getLinearVelocity());
    }
    // With zero substeps Bullet advances once by exactly dt and does not split or save up time.
    bullet_->world.stepSimulation(dt, 0, dt);
    for (auto& bp : bodies_) WriteBack(*bp);
    GatherContacts();
}

void PhysicsWorld::WriteBack(BodyProxy& bp) {
    if (!bp.body) return;
    btRigidBody& body = *bp.body;
    Rigidbody& rb = *bp.rb;
    // A negative limit turns the cap off. The axis is kept and only the speed shrinks: a speed of
    // 10 with a limit of 7 is scaled by 0.7.
    if (!bp.kinematic && rb.maxAngularVelocity >= 0) {
        const btScalar w = body.getAngularVelocity().length();
        if (w > rb.maxAngularVelocity) body.setAngularVelocity(body.getAngularVelocity() * (rb.maxAngularVelocity / w));
    }
    // Sleeping bodies and kinematic ones without a target are not written, so their transforms
    // keep their versions.
    const bool moved = bp.kinematic ? bp.movedByTarget : body.isActive();
    bp.movedByTarget = false;
    if (!moved) return;
    const btTransform pose = bp.objectPose();
    Transform& t = rb.transform();
    t.SetPosition(ToGlm(pose.getOrigin()));
    t.SetRotation(ToGlm(pose.getRotation()));
    // Taken after the writes, so the next SyncTransforms does not treat this result as a move by a
    // script and wake the body. The attached colliders need the same below.
    bp.version = t.version();
    for (ColliderProxy* cp : bp.solids) cp->version = cp->collider->transform().version();
    for (ColliderProxy* cp : bp.triggers) cp->version = cp->collider->transform().version();
    PlaceAttachedTriggers(bp);
}

}  // namespace engine
