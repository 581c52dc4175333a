/*
 * Runs a scene's objects from creation to removal: a build wakes them, the frame passes call their
 * hooks, and the end of the frame removes what was asked to go. Flags on each component record how
 * far it has come, and the lifecycle steps test them so that a repeated call does nothing. The
 * passes walk objects_ by index, which works because objects are erased only in EndOfFrame and
 * Unload; until then a removal is just an entry in a pending list.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : engine_(engine), name_(std::move(name)), buildIndex_(buildIndex) {}

// Unload comes first so that OnDisable and OnDestroy hooks can still reach the services. The id
// cache holds plain pointers into services_, so it is emptied before they are freed.
Scene::~Scene() {
    Unload();
    serviceById_.clear();
    services_.clear();
}

// The reference stays good while objects_ grows, since the vector moves only the owning pointers.
// It ends when the object is erased.
GameObject& Scene::CreateObject(std::string name) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    return *objects_.back();
}

void Scene::Destroy(GameObject& object, float delay) {
    if (object.destroyed_) return;
    // A negative delay counts as 0. At time 10 a delay of 2 gives a due time of 12. Queuing an
    // object twice is harmless, as EndOfFrame skips one already destroyed.
    pendingDestroys_.push_back({Ref<GameObject>(&object), engine_.time().time + std::max(0.0f, delay)});
}

void Scene::Destroy(Component& component) { pendingComponentDestroys_.push_back(Ref<Component>(&component)); }

void Scene::WakeComponent(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the hook, so that an Awake which leads back here does not run twice.
    c.awoken_ = true;
    c.Awake();
}

void Scene::EnableComponent(Component& c) {
    // OnEnable needs a component that is awake, switched on if it is a Behaviour, and on an active
    // object. enabledCalled_ then pairs each OnEnable with one OnDisable.
    if (c.enabledCalled_ || c.destroyed_ || !c.awoken_) return;
    if (c.isBehaviour() && !static_cast<Behaviour&>(c).enabled_) return;
    if (!c.gameObject().activeInHierarchy()) return;
    c.enabledCalled_ = true;
    c.OnEnable();
}

void Scene::DisableComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    // Routines stop before OnDisable runs, so none of the behaviour's earlier ones outlives its
    // enabled state.
    if (c.isBehaviour()) routines_.StopAll(static_cast<Behaviour&>(c));
    c.OnDisable();
}

void Scene::Awaken() {
    // Must be set before EndBuild, which wakes nothing while live() is false.
    live_ = true;
    std::vector<GameObject*> initial;
    for (auto& o : objects_) initial.push_back(o.get());
    EndBuild(initial);
}

void Scene::EndBuild(const std::vector<GameObject*>& made) {
    // Awaken gets here without a BeginBuild, hence the test. In nested builds the inner call takes
    // the count from 2 to 1 and returns without waking anything, so the outer list has to name the
    // inner objects too.
    if (building_ > 0) --building_;
    if (!live()) return;
    // Objects made by a hook during this pass wake on their own; keep to the list.
    std::vector<Ref<GameObject>> refs(made.begin(), made.end());
    for (auto& r : refs) {
        // Looked up again on each turn, because an earlier object's hook may have destroyed or
        // deactivated this one.
        GameObject* o = r.Get();
        if (!o || o->destroyed_ || !o->activeInHierarchy()) continue;
        // The size is read afresh each time, so components that an Awake adds to this object are
        // covered as well.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            WakeComponent(c);
            EnableComponent(c);
        }
    }
}

template <typename Fn>
void Scene::ForEachLiveBehaviour(Fn fn) {
    // Objects made during the pass wait for the next one.
    const size_t count = objects_.size();
    // Indexing survives a hook that creates objects, where an iterator would break once the vector
    // reallocates.
    for (size_t i = 0; i < count; ++i) {
        GameObject* o = objects_[i].get();
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        const size_t n = o->components_.size();
        // n keeps components added by a hook out of this pass; the second test guards against a
        // list that has shrunk.
        for (size_t k = 0; k < n && k < o->components_.size(); ++k) {
            Component& c = *o->components_[k];
            if (!c.enabledCalled_ || c.destroyed_) continue;
            fn(c);
            if (objects_.size() < count) return;  // cannot happen: removal waits for the end of the frame
        }
    }
}

// A full pass of its own, so every Start due now runs before the first FixedUpdate or Update that
// follows. A disabled behaviour keeps started_ false and gets its Start in the first pass after it
// is enabled.
void Scene::StartNewBehaviours() {
    ForEachLiveBehaviour([](Component& c) {
        if (!c.started_) {
            c.started_ = true;
            c.Start();
        }
    });
}

void Scene::FixedUpdate() {
    // Start runs just before a behaviour's first FixedUpdate or Update.
    StartNewBehaviours();
    ForEachLiveBehaviour([](Component& c) {
        if (c.started_ && c.enabledCalled_) c.FixedUpdate();
    });
}

void Scene::Update() {
    StartNewBehaviours();
    ForEachLiveBehaviour([](Component& c) {
        // A component enabled by another's hook during this pass can be reached before its Start;
        // started_ makes it wait for the next one.
        if (c.started_ && c.enabledCalled_) c.Update();
    });
    const Time& t = engine_.time();
    routines_.ResumeUpdate(t.time, t.frameCount);
}

void Scene::LateUpdate() {
    ForEachLiveBehaviour([](Component& c) {
        if (c.started_) c.LateUpdate();
    });
}

void Scene::EndOfFrame() {
    const Time& t = engine_.time();
    // Routines go before the destroys, so an object they destroy without delay still goes this
    // frame.
    routines_.ResumeEndOfFrame(t.time, t.frameCount);
    for (auto& r : pendingComponentDestroys_) {
        Component* c = r.Get();
        if (!c || c->destroyed_) continue;
        DisableComponent(*c);
        c->destroyed_ = true;
        // OnDestroy follows OnDisable, and is called only for a component whose Awake ran.
        if (c->awoken_) c->OnDestroy();
        GameObject& o = c->gameObject();
        std::erase_if(o.components_, [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    pendingComponentDestroys_.clear();
    // Destroys that are due now; OnDestroy may ask for more, which wait for their turn.
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    // The small margin absorbs rounding in the sum. At time 10 an entry due at 10 goes now and one
    // due at 12 stays.
    for (auto& p : pendingDestroys_) (p.due <= t.time + 1e-9 ? due : later).push_back(p);
    // Put back before any hook runs, so that new requests are added here and not to the list being
    // walked.
    pendingDestroys_ = std::move(later);
    for (auto& p : due)
        if (GameObject* o = p.object.Get(); o && !o->destroyed_) DestroyNow(*o);
    // Freed only after the whole batch, so pointers held by DestroyNow stay valid throughout.
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; });
}

void Scene::DestroyNow(GameObject& object) {
    // Children go with their parent, deepest first.
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // A parent enters the list before its children, so the reverse walk below meets children
        // first: A over B over C is listed A, B, C and destroyed C, B, A.
        tree.push_back(g);
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
    // The whole tree is disabled before the first OnDestroy, so each OnDisable still finds its
    // relatives undestroyed.
    for (GameObject* g : tree)
        for (auto& c : g->components_) DisableComponent(*c);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* g = *it;
        for (auto& c : g->components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->awoken_) c->OnDestroy();
        }
        g->destroyed_ = true;
    }
    // Detach from the parent that stays; the dying ones drop their links.
    object.transform().SetParent(nullptr, false);
    for (GameObject* g : tree) {
        g->transform().parent_ = nullptr;
        g->transform().children_.clear();
    }
}

void Scene::Unload() {
    // The flag is never reset, so the destructor's call does nothing after an explicit Unload.
    if (unloading_) return;
    unloading_ = true;
    // Every behaviour is disabled first, so unsubscriptions run while all objects still exist.
    for (auto& o : objects_)
        for (auto& c : o->components_) DisableComponent(*c);
    for (auto& o : objects_)
        for (auto& c : o->components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->awoken_) c->OnDestroy();
        }
    for (auto& o : objects_) o->destroyed_ = true;
    routines_.Clear();
    // Children are owned by the scene too; unlink before freeing to avoid dangling parents.
    for (auto& o : objects_) {
        Transform& t = o->transform();
        t.parent_ = nullptr;
        t.children_.clear();
    }
    objects_.clear();
    pendingDestroys_.clear();
    pendingComponentDestroys_.clear();
}

GameObject* Scene::Find(const std::string& name) const {
    // The earliest created match wins. An object waiting for its destroy is still found, since
    // destroyed_ is set only when the destroy is applied.
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy() && o->name() == name) return o.get();
    return nullptr;
}

GameObject* Scene::FindWithTag(const std::string& tag) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy() && o->tag() == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Scene::FindObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy() && o->tag() == tag) out.push_back(o.get());
    return out;
}

}  // namespace engine
