/*
 * Turns the contact points Bullet holds after a step into enter, stay and exit events per collider
 * pair, and delivers them to behaviours. GatherContacts merges the points by pair, compares the
 * result with the pairs remembered in `pairs_` and queues events in `pending_`. DispatchContacts
 * later drains that queue, and each event goes to both sides through NotifySide. Callbacks may
 * destroy objects or end pairs, so events hold weak references and are checked again before each
 * delivery.
 */
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/bullet_bridge.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
// Solid pairs count as touching up to this gap, as host engines' contact offset does.
constexpr float kContactOffset = 0.01f;

// The smaller index goes in the upper half, so the order of the arguments does not matter: 7 and 3
// give (3 << 32) | 7 either way. Indices must fit in 32 bits for keys to stay unique.
uint64_t KeyOf(const Collider& a, const Collider& b) {
    const uint64_t x = a.handleIndex(), y = b.handleIndex();
    return x < y ? (x << 32) | y : (y << 32) | x;
}

// A collider without a body counts as standing still. Step records the velocity before the solver
// changes it.
Vec3 VelocityOf(const ColliderProxy& cp) { return cp.body ? cp.body->preStepVelocity : Vec3(0); }
}  // namespace

const std::string& Collision::tag() const {
    static const std::string none;
    return gameObject ? gameObject->tag() : none;
}

void PhysicsWorld::GatherContacts() {
    struct Touching {
        ContactEvent event;
        // The collider that was body 0 when the event was made. Another manifold may list the same
        // pair the other way round, and its normals are then flipped.
        ColliderProxy* a;
    };
    std::vector<Touching> now;
    std::unordered_map<uint64_t, size_t> index;
    btCollisionDispatcher& d = bullet_->dispatcher;
    for (int i = 0; i < d.getNumManifolds(); ++i) {
        const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderProxy* ca = ColliderAt(m->getBody0(), pt.m_index0);
            ColliderProxy* cb = ColliderAt(m->getBody1(), pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            const bool trigger = ca->trigger || cb->trigger;
            // A gap of 0.005 counts as touching for two solids, but a trigger needs a distance of
            // zero or less.
            if (pt.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
            // NearCallback judges a compound body by the layers of all its solids together, so a
            // single collider's layers still have to be tested here.
            if (!LayersCollide(ca->collider->gameObject().layer(), cb->collider->gameObject().layer())) continue;
            const uint64_t key = KeyOf(*ca->collider, *cb->collider);
            // An existing entry is left alone; a new one stores the index its event is about to
            // get in `now`.
            auto [it, made] = index.try_emplace(key, now.size());
            if (made) {
                ContactEvent e{EventKind::Stay,
                               trigger,
                               key,
                               Ref<Collider>(ca->collider),
                               Ref<Collider>(cb->collider),
                               {},
                               {},
                               {},
                               {}};
                e.velocityA = VelocityOf(*ca);
                e.velocityB = VelocityOf(*cb);
                now.push_back({std::move(e), ca});
            }
            Touching& t = now[it->second];
            // Bullet's normal points from body 1 to body 0; ours from b to a.
            Vec3 n = ToGlm(pt.m_normalWorldOnB);
            if (t.a != ca) n = -n;
            const Vec3 p = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
            t.event.contacts.push_back({p, n, static_cast<float>(pt.getDistance())});
            // Sums the impulse along the normal over the pair's points; friction is not part of
            // it.
            t.event.impulseOnA += n * static_cast<float>(pt.getAppliedImpulse());
        }
    }

    pending_.clear();
    std::vector<ContactEvent> exits;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        auto found = index.find(it->first);
        // A pair whose trigger flag changed ends under the old flag. Erasing it here makes the
        // loop below report it as new under the other one.
        const bool gone = found == index.end() || now[found->second].event.trigger != it->second.trigger;
        if (gone) {
            // `entered` is set when Enter is dispatched, so a pair whose Enter was not delivered
            // ends without an Exit.
            if (it->second.entered)
                exits.push_back(
                    {EventKind::Exit, it->second.trigger, it->first, it->second.a, it->second.b, {}, {}, {}, {}});
            it = pairs_.erase(it);
        } else {
            ++it;
        }
    }
    // A new pair gets Enter and Stay from the same step, in that order; Enter is a copy because
    // the event itself is moved into the queue as Stay.
    for (Touching& t : now) {
        ContactEvent& e = t.event;
        if (!pairs_.count(e.key)) {
            pairs_[e.key] = PairState{e.a, e.b, e.trigger, false};
            ContactEvent enter = e;
            enter.kind = EventKind::Enter;
            pending_.push_back(std::move(enter));
        }
        pending_.push_back(std::move(e));
    }
    for (ContactEvent& e : exits) pending_.push_back(std::move(e));
}

void PhysicsWorld::DispatchContacts() {
    // Callbacks run over a local list, so changes they cause to `pending_` cannot disturb the
    // loop.
    std::vector<ContactEvent> events = std::move(pending_);
    pending_.clear();
    for (const ContactEvent& e : events) Dispatch(e);
}

void PhysicsWorld::Dispatch(const ContactEvent& e) {
    // A pair still counts when both colliders are in the world and the pair
    // was not ended by an earlier callback; exits only need both alive.
    auto live = [&] {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) return false;
        if (e.kind == EventKind::Exit) return true;
        if (!a->inWorld() || !b->inWorld()) return false;
        auto it = pairs_.find(e.key);
        if (it == pairs_.end()) return false;
        if (e.kind == EventKind::Enter) it->second.entered = true;
        return it->second.entered;
    };
    if (!live()) return;
    NotifySide(*e.a.Get(), *e.b.Get(), e, true);
    // The first side's callbacks may have destroyed a collider or ended the pair, so both are
    // checked again.
    if (!live()) return;
    NotifySide(*e.b.Get(), *e.a.Get(), e, false);
}

void PhysicsWorld::NotifySide(Collider& self, Collider& other, const ContactEvent& e, bool sideA) {
    // The collider's object hears it, and so does the object of its rigid body.
    std::vector<Ref<GameObject>> targets{Ref<GameObject>(&self.gameObject())};
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != &self.gameObject())
        targets.emplace_back(&rb->gameObject());
    const Ref<Collider> otherRef(&other);

    Collision collision;
    if (!e.trigger) {
        collision.collider = &other;
        collision.rigidbody = other.attachedRigidbody();
        collision.gameObject = collision.rigidbody ? &collision.rigidbody->gameObject() : &other.gameObject();
        collision.transform = &collision.gameObject->transform();
        for (const PairContact& c : e.contacts)
            collision.contacts.push_back({c.point, sideA ? c.normalOnB : -c.normalOnB, c.separation, &self, &other});
        // Events are stored from a's side and mirrored for b: with a moving at (1, 0, 0) towards a
        // resting b, a sees (-1, 0, 0) and b sees (1, 0, 0).
        collision.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
        collision.impulse = sideA ? e.impulseOnA : -e.impulseOnA;
    }

    for (const Ref<GameObject>& target : targets) {
        GameObject* o = target.Get();
        if (!o || o->destroyed()) continue;
        // The behaviours are collected first because a callback may add or remove components while
        // they are being called.
        std::vector<Ref<Component>> components;
        for (auto& c : o->components())
            if (c->isBehaviour()) components.emplace_back(c.get());
        for (const Ref<Component>& ref : components) {
            Component* c = ref.Get();
            if (!c) continue;
            // Once the other collider is gone, `other` and the pointers in `collision` dangle, so
            // the remaining targets are skipped too.
            if (!otherRef) return;
            if (e.trigger) {
                switch (e.kind) {
                case EventKind::Enter:
                    c->OnTriggerEnter(other);
                    break;
                case EventKind::Stay:
                    c->OnTriggerStay(other);
                    break;
                case EventKind::Exit:
                    c->OnTriggerExit(other);
                    break;
                }
            } else {
                switch (e.kind) {
                case EventKind::Enter:
                    c->OnCollisionEnter(collision);
                    break;
                case EventKind::Stay:
                    c->OnCollisionStay(collision);
                    break;
                case EventKind::Exit:
                    c->OnCollisionExit(collision);
                    break;
                }
            }
        }
    }
}

}  // namespace engine
