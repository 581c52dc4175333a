#pragma once
// Position, rotation and scale of a scene object relative to its parent, with
// the world-space views and the moves that behaviours use.

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class GameObject;
class Transform;

enum class TransformChange { Position, Rotation, Scale, Parent };

// Told of every change of a transform's local position, rotation or scale, and of its parent, so
// that state worked out from the transform (the UI layout) is redone only when it changed.
class TransformObserver {
public:
    virtual void OnTransformChanged(Transform& transform, TransformChange change) = 0;

protected:
    ~TransformObserver() = default;
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    Vec3 lossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    // Local-to-world matrix (translation * rotation * scale, up the parent chain).
    Mat4 localToWorld() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

    // Moves by `delta` given in the object's own axes (world axes when `worldSpace`).
    void Translate(Vec3 delta, bool worldSpace = false);
    void Rotate(Vec3 eulerDegrees, bool worldSpace = false);
    void RotateAround(Vec3 point, Vec3 axis, float degrees);
    // Turns forward towards `target`, keeping up as close to `worldUp` as possible.
    void LookAt(Vec3 target, Vec3 worldUp = kUp);

    Transform* parent() const { return parent_; }
    // Reparents; with `keepWorld` the world pose stays where it was.
    void SetParent(Transform* parent, bool keepWorld = true);
    const std::vector<Transform*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return children_[i]; }
    Transform* Find(const std::string& childName) const;
    Transform* root();
    bool IsChildOf(const Transform& other) const;

    // Bumped on every change of this transform or an ancestor's, so caches
    // (physics bodies, renderers) can tell when a script moved the object.
    uint64_t version() const;

    // One observer at most (null for none); it must outlive the transform or be unset first.
    void SetObserver(TransformObserver* observer) { observer_ = observer; }
    TransformObserver* observer() const { return observer_; }

private:
    friend class Scene;
    void Touch(TransformChange change);

    GameObject& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint64_t localVersion_ = 0;
    TransformObserver* observer_ = nullptr;
};

}  // namespace engine
