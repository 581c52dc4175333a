/*
 * Connects the Rigidbody component to its Bullet body: it parses constraint values, repairs bad
 * settings in Awake, and passes velocities, forces and poses between scripts and Bullet. Most
 * accessors go through Built(), which has the world build pending bodies first, so a script can
 * use a body right after enabling it. While there is no Bullet body, velocities are kept in stored
 * fields and poses come from the transform. Continuous forces and move targets are left on the
 * proxy, while impulses and velocity changes reach Bullet at once.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/bullet_bridge.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {
// Bullet indexes by row and glm by column, so the indices swap; copying them straight would give
// the transpose.
glm::mat3 ToGlm(const btMatrix3x3& m) {
    glm::mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[c][r] = static_cast<float>(m[r][c]);
    return out;
}

void Report(const Component& c, const std::string& field, const std::string& problem) {
    Log::Error(c.where() + ", " + field + ": " + problem);
}

const std::vector<std::pair<std::string, RigidbodyConstraints>>& ConstraintNames() {
    return EnumNames<RigidbodyConstraints>::values;
}

// Leaves `out` untouched when no name matches.
bool ConstraintByName(const std::string& n, RigidbodyConstraints& out) {
    for (auto& [name, v] : ConstraintNames())
        if (name == n) return out = v, true;
    return false;
}

constexpr uint32_t kConstraintBits = static_cast<uint32_t>(RigidbodyConstraints::FreezeAll);
}  // namespace

// An empty result means the value is valid; otherwise the text describes the problem. A string, an
// integer bit set and a list of names are accepted.
std::string Codec<RigidbodyConstraints>::Check(const nlohmann::json& v, CheckContext&) {
    RigidbodyConstraints c;
    if (v.is_string())
        return ConstraintByName(v.get<std::string>(), c) ? "" : "unknown constraint \"" + v.get<std::string>() + "\"";
    if (v.is_number_integer()) {
        const int64_t n = v.get<int64_t>();
        // The mask is widened before it is inverted, so bits above the low 32 count as unknown
        // too. Inverting it as 32 bits would let 4294967296 pass and be cut to 0 in Read.
        return n >= 0 && (static_cast<uint64_t>(n) & ~static_cast<uint64_t>(kConstraintBits)) == 0
                   ? ""
                   : "constraint bits " + codec::Shown(v) +
                         " are not a set of FreezePositionX (2) .. FreezeRotationZ (64)";
    }
    if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i)
            if (!v[i].is_string() || !ConstraintByName(v[i].get<std::string>(), c))
                return "item " + std::to_string(i) + ": " + codec::Shown(v[i]) + " is not a constraint name";
        return "";
    }
    return "expected a constraint name, a list of them or a number, found " + codec::TypeName(v);
}

// Expects a value that passed Check. Names in a list are combined with |, an empty list gives
// None, and an unknown name adds nothing.
void Codec<RigidbodyConstraints>::Read(const nlohmann::json& v, ResolveContext&, RigidbodyConstraints& out) {
    RigidbodyConstraints c = RigidbodyConstraints::None;
    if (v.is_string()) ConstraintByName(v.get<std::string>(), c);
    if (v.is_number_integer()) c = static_cast<RigidbodyConstraints>(v.get<uint32_t>());
    if (v.is_array())
        for (auto& item : v) {
            RigidbodyConstraints one;
            if (ConstraintByName(item.get<std::string>(), one)) c = c | one;
        }
    out = c;
}

Rigidbody::~Rigidbody() {
    // A set proxy_ means the world still holds an entry for this component, which must go before
    // the component's memory does.
    if (proxy_)
        if (auto* w = scene().FindService<PhysicsWorld>()) w->RemoveBody(*this);
}

void Rigidbody::Awake() {
    // Written as a negated test so that NaN is replaced as well as zero and negative masses.
    if (!(mass > 0)) {
        Report(*this, "Rigidbody.mass", "must be positive, found " + std::to_string(mass) + "; using 1");
        mass = 1;
    }
    if (drag < 0) {
        Report(*this, "Rigidbody.drag", "must not be negative, found " + std::to_string(drag) + "; using 0");
        drag = 0;
    }
    if (angularDrag < 0) {
        Report(*this, "Rigidbody.angularDrag",
               "must not be negative, found " + std::to_string(angularDrag) + "; using 0.05");
        angularDrag = 0.05f;
    }
    if (maxAngularVelocity < 0) {
        Report(*this, "Rigidbody.maxAngularVelocity",
               "must not be negative, found " + std::to_string(maxAngularVelocity) + "; using 7");
        maxAngularVelocity = 7;
    }
}

void Rigidbody::OnEnable() { scene().Service<PhysicsWorld>().AddBody(*this); }

void Rigidbody::OnDisable() {
    if (auto* w = scene().FindService<PhysicsWorld>()) w->RemoveBody(*this);
}

// Gives the proxy only if it has a Bullet body, else null. Refresh may build that body, so proxy_
// and its body are read after the call.
BodyProxy* Rigidbody::Built() const {
    if (!proxy_) return nullptr;
    scene().Service<PhysicsWorld>().Refresh();
    return proxy_ && proxy_->body ? proxy_ : nullptr;
}

Vec3 Rigidbody::velocity() const {
    BodyProxy* bp = Built();
    return bp ? engine::ToGlm(bp->body->getLinearVelocity()) : storedVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
    if (BodyProxy* bp = Built()) {
        bp->body->setLinearVelocity(ToBt(v));
        // Setting a velocity does not wake a sleeping Bullet body, so it is activated here; a
        // kinematic one is left as it is.
        if (!bp->kinematic) bp->body->activate(true);
    } else {
        storedVelocity_ = v;
    }
}

Vec3 Rigidbody::angularVelocity() const {
    BodyProxy* bp = Built();
    return bp ? engine::ToGlm(bp->body->getAngularVelocity()) : storedAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    if (BodyProxy* bp = Built()) {
        bp->body->setAngularVelocity(ToBt(w));
        if (!bp->kinematic) bp->body->activate(true);
    } else {
        storedAngularVelocity_ = w;
    }
}

Vec3 Rigidbody::GetPointVelocity(Vec3 p) const {
    BodyProxy* bp = Built();
    // The same formula Bullet uses, with the transform's position standing in for the centre of
    // mass. A spin of (0, 0, 2) at offset (1, 0, 0) adds (0, 2, 0).
    if (!bp) return storedVelocity_ + glm::cross(storedAngularVelocity_, p - transform().position());
    // Bullet expects the offset from the centre of mass in world axes, not a world point.
    return engine::ToGlm(bp->body->getVelocityInLocalPoint(ToBt(p) - bp->body->getCenterOfMassPosition()));
}

// Without a body, only the two instant modes have an effect, on the stored velocity: an impulse of
// 10 on mass 2 adds 5. Force and Acceleration need a time step and are dropped.
void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    BodyProxy* bp = Built();
    if (!bp) {
        if (mode == ForceMode::Impulse) storedVelocity_ += f / (mass > 0 ? mass : 1.0f);
        if (mode == ForceMode::VelocityChange) storedVelocity_ += f;
        return;
    }
    if (bp->kinematic) return;
    btRigidBody& body = *bp->body;
    switch (mode) {
    case ForceMode::Force:
        // Summed on the proxy, so several calls before a step add up.
        bp->force += f;
        break;
    case ForceMode::Acceleration:
        bp->acceleration += f;
        break;
    case ForceMode::Impulse:
        body.applyCentralImpulse(ToBt(f));
        break;
    case ForceMode::VelocityChange:
        // Bullet's setLinearVelocity does not apply the linear factor, so it is multiplied in here
        // to keep frozen axes from gaining speed. applyCentralImpulse applies it by itself.
        body.setLinearVelocity(body.getLinearVelocity() + ToBt(f) * body.getLinearFactor());
        break;
    }
    body.activate(true);
}

void Rigidbody::AddRelativeForce(Vec3 f, ForceMode mode) { AddForce(rotation() * f, mode); }

// Splits the push into a central force and its torque about the centre of mass. A force of (0, 10,
// 0) applied 2 units along x from the centre adds a torque of (0, 0, 20).
void Rigidbody::AddForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    AddForce(f, mode);
    AddTorque(glm::cross(p - worldCenterOfMass(), f), mode);
}

// Without a body only VelocityChange is kept, since turning a torque impulse into spin needs the
// inertia tensor that the body holds.
void Rigidbody::AddTorque(Vec3 t, ForceMode mode) {
    BodyProxy* bp = Built();
    if (!bp) {
        if (mode == ForceMode::VelocityChange) storedAngularVelocity_ += t;
        return;
    }
    if (bp->kinematic) return;
    btRigidBody& body = *bp->body;
    switch (mode) {
    case ForceMode::Force:
        bp->torque += t;
        break;
    case ForceMode::Acceleration:
        bp->angularAcceleration += t;
        break;
    case ForceMode::Impulse:
        body.applyTorqueImpulse(ToBt(t));
        break;
    case ForceMode::VelocityChange:
        body.setAngularVelocity(body.getAngularVelocity() + ToBt(t) * body.getAngularFactor());
        break;
    }
    body.activate(true);
}

void Rigidbody::AddRelativeTorque(Vec3 t, ForceMode mode) { AddTorque(rotation() * t, mode); }

// With a proxy this only records a target, so position() does not change through this call, and a
// second call replaces an unused target. Without one the transform moves at once.
void Rigidbody::MovePosition(Vec3 p) {
    if (!proxy_) {
        transform().SetPosition(p);
        return;
    }
    proxy_->targetPosition = p;
    proxy_->hasTargetPosition = true;
}

void Rigidbody::MoveRotation(Quat q) {
    if (!proxy_) {
        transform().SetRotation(q);
        return;
    }
    proxy_->targetRotation = q;
    proxy_->hasTargetRotation = true;
}

// Reports the object's pose, which can differ from the centre of mass that Bullet stores; use
// worldCenterOfMass() for lever arms.
Vec3 Rigidbody::position() const {
    BodyProxy* bp = Built();
    return bp ? engine::ToGlm(bp->objectPose().getOrigin()) : transform().position();
}

Quat Rigidbody::rotation() const {
    BodyProxy* bp = Built();
    return bp ? engine::ToGlm(bp->objectPose().getRotation()) : transform().rotation();
}

Vec3 Rigidbody::worldCenterOfMass() const {
    BodyProxy* bp = Built();
    return bp ? engine::ToGlm(bp->body->getCenterOfMassPosition()) : transform().position();
}

// A kinematic body reports 0, as if infinitely heavy, so impulses computed from this value do not
// move it.
float Rigidbody::inverseMass() const {
    BodyProxy* bp = Built();
    if (!bp) return mass > 0 ? 1 / mass : 1;
    return bp->kinematic ? 0 : static_cast<float>(bp->body->getInvMass());
}

glm::mat3 Rigidbody::inverseInertiaTensorWorld() const {
    BodyProxy* bp = Built();
    if (!bp || bp->kinematic) return glm::mat3(0);
    const Vec3 a = engine::ToGlm(bp->body->getAngularFactor());
    glm::mat3 f(0);
    f[0][0] = a.x, f[1][1] = a.y, f[2][2] = a.z;
    // Scaling on both sides clears the row and the column of a frozen axis and keeps the matrix
    // symmetric. With an angular factor of (0, 1, 0) only the y-y entry remains.
    return f * ToGlm(bp->body->getInvInertiaTensorWorld()) * f;
}

// The speed gained along n at point p per unit of impulse along n, with n of unit length. At the
// centre of mass the angular term vanishes, so a free body of mass 2 gives 0.5. Unlike
// inverseMass(), it returns 0 when there is no body.
float Rigidbody::GetGeneralizedInverseMass(Vec3 p, Vec3 n) const {
    BodyProxy* bp = Built();
    if (!bp || bp->kinematic) return 0;
    const Vec3 lf = engine::ToGlm(bp->body->getLinearFactor());
    const Vec3 rn = glm::cross(p - worldCenterOfMass(), n);
    return inverseMass() * glm::dot(n, lf * n) + glm::dot(rn, inverseInertiaTensorWorld() * rn);
}

void Rigidbody::ApplyImpulseAtPoint(Vec3 j, Vec3 p) {
    BodyProxy* bp = Built();
    if (!bp) {
        // Only the linear part is kept without a body; the spin an off-centre impulse would cause
        // is not stored.
        storedVelocity_ += j * (mass > 0 ? 1 / mass : 1.0f);
        return;
    }
    if (bp->kinematic) return;
    bp->body->applyImpulse(ToBt(j), ToBt(p) - bp->body->getCenterOfMassPosition());
    bp->body->activate(true);
}

// A body that is not built yet counts as awake.
bool Rigidbody::IsSleeping() const {
    BodyProxy* bp = Built();
    return bp && bp->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (BodyProxy* bp = Built(); bp && !bp->kinematic) bp->body->activate(true);
}

// Only reports the missing Rigidbody; OnEnable still registers the component with the world.
void ConstantForce::Awake() {
    if (!GetComponent<Rigidbody>())
        Report(*this, "ConstantForce", "needs a Rigidbody on the same object; it will push nothing");
}

void ConstantForce::OnEnable() { scene().Service<PhysicsWorld>().AddConstantForce(*this); }

void ConstantForce::OnDisable() {
    if (auto* w = scene().FindService<PhysicsWorld>()) w->RemoveConstantForce(*this);
}

}  // namespace engine
