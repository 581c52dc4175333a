/*
 * Holds a position, rotation and scale relative to an optional parent, and works out world values
 * by walking up the parents on each call, with nothing cached. World setters convert to local
 * values and pass them to the local setters, which call Touch to stamp the change and tell the
 * observer.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"

namespace engine {

void Transform::SetLocalPosition(Vec3 p) { localPosition_ = p, Touch(TransformChange::Position); }
// Normalized on every store, so repeated products do not drift away from unit length.
void Transform::SetLocalRotation(Quat q) { localRotation_ = glm::normalize(q), Touch(TransformChange::Rotation); }
void Transform::SetLocalScale(Vec3 s) { localScale_ = s, Touch(TransformChange::Scale); }

Vec3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(Vec3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

// World rotation is parent times local, so the parent's inverse goes on the left.
void Transform::SetRotation(Quat q) { SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q); }

Mat4 Transform::localToWorld() const {
    // Applied right to left: scale, rotate, then move. With scale 2, no rotation and position (5,
    // 0, 0), the local point (1, 0, 0) lands on (7, 0, 0).
    Mat4 m =
        glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1), localScale_);
    return parent_ ? parent_->localToWorld() * m : m;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return Vec3(localToWorld() * Vec4(local, 1)); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const { return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1)); }

void Transform::Translate(Vec3 delta, bool worldSpace) {
    // A local delta is turned by the rotation but not scaled, so its length stays in world units.
    SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(Vec3 eulerDegrees, bool worldSpace) {
    const Quat r = EulerToQuat(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the transform's own.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRotation_ * r);
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    // An axis of no length cannot be normalized.
    if (glm::length(axis) < 1e-8f) return;
    const Quat r = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // The offset from the point is turned, then added back: (1, 0, 0) turned 90 degrees about y
    // around the origin gives (0, 0, -1).
    SetPosition(point + r * (position() - point));
    SetRotation(r * rotation());
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    const Vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    SetRotation(LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // World values must be read before the links change, as they depend on the old parent.
    const Vec3 p = position();
    const Quat q = rotation();
    const Vec3 s = lossyScale();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        SetPosition(p);
        SetRotation(q);
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // Divides per axis: world scale 6 under a parent scale of 2 gives 3. An axis where the
        // parent is 0 takes the world value, avoiding a division by zero.
        SetLocalScale(Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y, ps.z != 0 ? s.z / ps.z : s.z));
    }
    // Needed even when no local value changed. A child stamped 4 leaving a parent stamped 9 would
    // otherwise see its version fall from 9 to 4.
    Touch(TransformChange::Parent);
    owner_.OnParentChanged();
}

Transform* Transform::Find(const std::string& childName) const {
    for (Transform* c : children_)
        if (c->owner_.name() == childName) return c;
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// A transform counts as a child of itself, since the walk starts there.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Every change stamps a fresh number from one counter, so the largest stamp up
// the parent chain grows whenever this transform or an ancestor moves.
void Transform::Touch(TransformChange change) {
    static uint64_t counter = 0;
    localVersion_ = ++counter;
    if (observer_) observer_->OnTransformChanged(*this, change);
}

uint64_t Transform::version() const { return parent_ ? std::max(localVersion_, parent_->version()) : localVersion_; }

}  // namespace engine
