#pragma once
// Components attach to a scene object; behaviours are components with an
// enabled switch and the hooks the engine calls in its frame order.

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_ids.h"

namespace engine {

class GameObject;
class Transform;
class Scene;
class Collider;
struct Collision;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;
    // "scene \"S\", object \"O\"": where a message about this component points.
    std::string where() const;
    // Name of the registered type ("" for unregistered helper components).
    const std::string& typeName() const { return typeName_; }

    template <typename T>
    T* GetComponent() const;

    // The type id of this component's concrete C++ type (see type_ids.h).
    int typeId() const {
        if (typeId_ < 0) typeId_ = type_ids::IdOf(typeid(*this));
        return typeId_;
    }
    // True when this component is a T: a table look-up after the first time for its type.
    template <typename T>
    bool Is() const {
        if constexpr (std::is_same_v<T, Component>) {
            return true;
        } else {
            int8_t& known = type_ids::IsA(TypeIdOf<T>(), typeId());
            if (known < 0) known = dynamic_cast<const T*>(this) != nullptr;
            return known != 0;
        }
    }
    // This component as a T, or null.
    template <typename T>
    T* As() {
        if (!Is<T>()) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(this);
        else
            return dynamic_cast<T*>(this);
    }
    template <typename T>
    const T* As() const {
        return const_cast<Component*>(this)->As<T>();
    }

    virtual bool isBehaviour() const { return false; }

    // Hooks; the engine calls them in its frame order.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    // A press on the object's collider. The default counts itself in unheardPresses, so the
    // press routing can tell a press that no behaviour takes (the ground's) from one it does.
    virtual void OnMouseDown() { ++unheardPresses; }
    static inline int64_t unheardPresses = 0;
    virtual void OnMouseDrag() {}
    virtual void OnMouseUp() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    std::string typeName_;
    mutable int typeId_ = -1;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;
};

class Behaviour : public Component {
public:
    bool isBehaviour() const override { return true; }

    bool enabled() const { return enabled_; }
    // Switching calls OnEnable / OnDisable when the object is active.
    void SetEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Runs the routine up to its first wait; the engine resumes it later.
    RoutineHandle StartCoroutine(Routine routine);
    void StopAllCoroutines();
    void StopCoroutine(const RoutineHandle& routine);

private:
    friend class Scene;
    friend class Content;
    bool enabled_ = true;
};

}  // namespace engine
