#pragma once
// A loaded scene: owns its objects, runs their hooks in the frame's order,
// and applies deferred destruction at the end of the frame.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"

#include <typeindex>

#include <nlohmann/json.hpp>
#include <unordered_map>

namespace engine {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return engine_; }
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }

    // Makes an empty object. Components added to it in a live scene wake at once.
    GameObject& CreateObject(std::string name);
    // Destroys the object (and its children) at the end of the frame in which
    // `delay` seconds have passed.
    void Destroy(GameObject& object, float delay = 0);
    void Destroy(Component& component);

    // Runs the creation pass over every object made so far (file order):
    // Awake, then OnEnable if enabled, for components of active objects.
    void Awaken();
    // True once the creation pass has begun, except while a copy is being built.
    bool live() const { return live_ && building_ == 0; }
    // True while the scene is being torn down (its behaviours are being disabled and destroyed).
    bool unloading() const { return unloading_; }
    // Objects made between these two wake together at the end, in order.
    void BeginBuild() { ++building_; }
    void EndBuild(const std::vector<GameObject*>& made);

    void FixedUpdate();
    void Update();
    void LateUpdate();
    // Resumes end-of-frame routines and applies due destroys.
    void EndOfFrame();
    // Disables every behaviour (so their unsubscriptions run), then destroys all.
    void Unload();

    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    GameObject* Find(const std::string& name) const;
    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindObjectsWithTag(const std::string& tag) const;
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy())) continue;
            if (T* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        // As GetComponents of every object, without a list made for each object.
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy())) continue;
            for (auto& c : o->components_)
                if (!c->destroyed_)
                    if (T* t = c->template As<T>()) out.push_back(t);
        }
        return out;
    }

    RoutineScheduler& routines() { return routines_; }

    // The scene file's "settings" object (physics layers, lighting ...), as written.
    const nlohmann::json& settings() const { return settings_; }
    void SetSettings(nlohmann::json settings) { settings_ = std::move(settings); }

    // Per-scene services of other layers (the physics world, the particle
    // solvers' registry ...), made on first use and gone with the scene,
    // after its objects.
    template <typename T>
    T& Service() {
        if (T* known = CachedService<T>()) return *known;
        auto& slot = services_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<void>(new T(*this), [](void* p) { delete static_cast<T*>(p); });
        CacheService(TypeIdOf<T>(), slot.get());
        return *static_cast<T*>(slot.get());
    }
    template <typename T>
    T* FindService() const {
        if (T* known = CachedService<T>()) return known;
        auto it = services_.find(std::type_index(typeid(T)));
        if (it == services_.end()) return nullptr;
        CacheService(TypeIdOf<T>(), it->second.get());
        return static_cast<T*>(it->second.get());
    }

    // Component lifecycle steps, used by GameObject as activity changes.
    void WakeComponent(Component& c);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);

private:
    // Services by type id, so that the frame's many look-ups index an array instead of hashing names.
    template <typename T>
    T* CachedService() const {
        const size_t id = static_cast<size_t>(TypeIdOf<T>());
        return id < serviceById_.size() ? static_cast<T*>(serviceById_[id]) : nullptr;
    }
    void CacheService(int id, void* service) const {
        if (serviceById_.size() <= static_cast<size_t>(id)) serviceById_.resize(static_cast<size_t>(id) + 1, nullptr);
        serviceById_[static_cast<size_t>(id)] = service;
    }
    template <typename Fn>
    void ForEachLiveBehaviour(Fn fn);
    void StartNewBehaviours();
    void DestroyNow(GameObject& object);

    Engine& engine_;
    std::string name_;
    int buildIndex_;
    bool live_ = false;
    bool unloading_ = false;
    int building_ = 0;
    std::vector<std::unique_ptr<GameObject>> objects_;
    struct PendingDestroy {
        Ref<GameObject> object;
        double due;
    };
    std::vector<PendingDestroy> pendingDestroys_;
    std::vector<Ref<Component>> pendingComponentDestroys_;
    RoutineScheduler routines_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    mutable std::vector<void*> serviceById_;
    nlohmann::json settings_ = nlohmann::json::object();
};

}  // namespace engine
