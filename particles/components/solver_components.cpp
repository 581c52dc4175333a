/*
 * Ties the core particle solver to the scene: each physics step copies poses, shapes and rigid
 * body state into the solver, steps it, and hands the velocity changes back to the bodies. The
 * phase added by InstallParticles walks the updaters in ParticleWorld, and these call StepSolver
 * on their solvers. Updaters and colliders join and leave ParticleWorld as they are enabled and
 * disabled, and a version counter tells a solver when to scan the colliders again. In StepSolver,
 * stale collider slots must go before WriteColliders runs, because it dereferences the slots
 * without a null check.
 */
#include "particles/components/solver_components.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "particles/components/actors.h"
#include "particles/components/particle_world.h"

namespace engine {

namespace {

// Steps every solver of every enabled updater of the scene, each at most once per physics step.
void StepParticles(Scene& scene, float dt) {
    ParticleWorld* world = scene.FindService<ParticleWorld>();
    if (!world) return;
    // Indexes, not iterators: a contact handler may enable or disable updaters during a step.
    for (size_t u = 0; u < world->updaters.size(); ++u) {
        SolverUpdater* updater = world->updaters[u].Get();
        if (!updater || !updater->isActiveAndEnabled()) continue;
        for (size_t s = 0; s < updater->solvers.size(); ++s) {
            // Empty references and disabled solvers are passed over, so a solver can be switched
            // off without taking it out of the updater's list.
            ParticleSolver* solver = updater->solvers[s].Get();
            if (solver && solver->isActiveAndEnabled()) solver->StepSolver(dt, updater->substeps);
        }
    }
}

// The engines that have the particle phase: the phase holds the token, so an engine that is
// gone (its phases destroyed) lets its entry expire even if a new engine takes its address.
struct PhaseToken {};
// The engine pointer serves only as a key and is not dereferenced here, so an entry may outlast
// its engine.
std::map<const Engine*, std::weak_ptr<PhaseToken>>& InstalledEngines() {
    static std::map<const Engine*, std::weak_ptr<PhaseToken>> engines;
    return engines;
}

particles::ColliderShape ShapeOf(const Collider& c) {
    switch (c.shapeKind()) {
    case ShapeKind::Box:
        return particles::ColliderShape::Box(static_cast<const BoxCollider&>(c).worldHalfExtents());
    case ShapeKind::Sphere:
        return particles::ColliderShape::Sphere(static_cast<const SphereCollider&>(c).worldRadius());
    case ShapeKind::Capsule: {
        const auto& cap = static_cast<const CapsuleCollider&>(c);
        Vec3 a, b;
        cap.WorldSegment(a, b);
        // The length is taken between the world-space segment ends: ends at (0, 0, 0) and (0, 2,
        // 0) give 2, with the radius passed separately. The direction is an axis index, so a stray
        // -1 becomes 0 and a 5 becomes 2.
        return particles::ColliderShape::Capsule(cap.worldRadius(), glm::length(b - a),
                                                 std::clamp(cap.direction, 0, 2));
    }
    case ShapeKind::Plane:
        return particles::ColliderShape::Plane();
    }
    // Reached only for a shape kind outside the four above; the particles then meet a sphere of
    // radius 0.5.
    return particles::ColliderShape::Sphere(0.5f);
}

}  // namespace

void InstallParticles(Engine& engine) {
    auto& engines = InstalledEngines();
    auto it = engines.find(&engine);
    // A live token means the phase is already there. Adding it again would walk all the updaters
    // twice in each step.
    if (it != engines.end() && !it->second.expired()) return;
    auto token = std::make_shared<PhaseToken>();
    engines[&engine] = token;
    // The lambda must capture the token although it does not use it: after this function returns,
    // that copy is what keeps the map's weak pointer from expiring. Without it every call would
    // add another phase.
    engine.AddStepPhase(kParticlePhaseOrder, "particles",
                        [token](Scene& scene, float dt) { StepParticles(scene, dt); });
}

// ---- ParticleSolver ----

ParticleSolver::ParticleSolver() : solver_(std::make_unique<particles::Solver>()) {
    solver_->log = [this](const std::string& message) {
        Log::Warning("ParticleSolver on \"" + gameObject().name() + "\": " + message);
    };
}

ParticleSolver::~ParticleSolver() { ReleaseEverything(); }

// With no current engine the phase is not installed here; SolverUpdater::OnEnable installs it
// through its scene's engine.
void ParticleSolver::Awake() {
    if (Engine::HasCurrent()) InstallParticles(Engine::Current());
    PushSolverParameters();
    SyncSpace();
}

void ParticleSolver::OnEnable() {
    // Actors parented under this object before the solver was there load now.
    std::vector<Transform*> stack(transform().children().begin(), transform().children().end());
    // Depth-first walk with its own stack over all descendants. It starts from the children, so an
    // actor on the solver's own object is not visited.
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (ParticleActor* a : t->gameObject().GetComponents<ParticleActor>())
            if (a->isActiveAndEnabled() && !a->isLoaded()) a->Reload();
        for (Transform* c : t->children()) stack.push_back(c);
    }
}

// The destructor calls the same function again; by then the lists are empty and the second pass
// does nothing.
void ParticleSolver::OnDestroy() { ReleaseEverything(); }

void ParticleSolver::ReleaseEverything() {
    // Stitches and attachments first (they live in the core solver), then the actors' particles.
    for (size_t i = 0; i < stitchers_.size(); ++i)
        if (ParticleStitcher* s = stitchers_[i].Get()) s->Release();
    stitchers_.clear();
    for (size_t i = 0; i < attachments_.size(); ++i)
        if (ParticleAttachment* a = attachments_[i].Get()) a->Release();
    attachments_.clear();
    for (size_t i = 0; i < actors_.size(); ++i)
        if (ParticleActor* a = actors_[i].Get()) a->SolverGone();
    actors_.clear();
    // Colliders go before bodies because a core collider can still hold the index of a coupling
    // body.
    for (ColliderSlot& s : colliders_)
        if (solver_->IsColliderValid(s.index)) solver_->RemoveCollider(s.index);
    colliders_.clear();
    for (BodySlot& b : bodies_) solver_->RemoveBody(b.index);
    bodies_.clear();
}

// Copies the fields with lower bounds: a damping of -1 becomes 0, and 0 iterations become 1. Later
// edits to the fields stay without effect until this runs again.
void ParticleSolver::PushSolverParameters() {
    particles::SolverParameters& p = solver_->parameters;
    p.gravity = gravity;
    p.damping = std::max(damping, 0.0f);
    p.sleepThreshold = std::max(sleepThreshold, 0.0f);
    p.collisionMargin = std::max(collisionMargin, 0.0f);
    p.particleCollisions = particleCollisions;
    p.iterations.distance = std::max(distanceIterations, 1);
    p.iterations.pin = std::max(pinIterations, 1);
}

// Only position and rotation are taken, so an object scaled by 2 does not spread its particles to
// twice the distance.
particles::Pose ParticleSolver::space() const {
    particles::Pose p;
    p.position = transform().position();
    p.rotation = glm::normalize(transform().rotation());
    return p;
}

void ParticleSolver::SyncSpace() { solver_->transform = space(); }

Vec3 ParticleSolver::GetVelocity(int i) const {
    if (!solver_->IsValidParticle(i)) return Vec3(0);
    // Only the rotation applies to a velocity. The result is relative to the solver's space and
    // leaves out any motion of the solver object itself.
    return space().TransformVector(solver_->particles.velocities[i]);
}

void ParticleSolver::SetVelocity(int i, Vec3 velocityWorld) {
    if (!solver_->IsValidParticle(i)) return;
    solver_->particles.velocities[i] = space().InverseTransformVector(velocityWorld);
}

// Uses the object's pose at the time of the call, not the one last stored by SyncSpace. An invalid
// index gives the world origin.
Vec3 ParticleSolver::GetPosition(int i) const {
    if (!solver_->IsValidParticle(i)) return Vec3(0);
    return space().TransformPoint(solver_->particles.positions[i]);
}

void ParticleSolver::SetCollisionFilter(int i, uint32_t filter) {
    if (solver_->IsValidParticle(i)) solver_->particles.filters[i] = filter;
}

uint32_t ParticleSolver::GetCollisionFilter(int i) const {
    return solver_->IsValidParticle(i) ? solver_->particles.filters[i] : 0u;
}

ParticleInActor ParticleSolver::particleToActor(int i) const {
    if (!solver_->IsValidParticle(i)) return {};
    const int id = solver_->particles.actorIds[i];
    if (id < 0) return {};
    const particles::Actor* core = solver_->GetActor(id);
    // The core knows only its own actor, so the component is found by comparing core pointers in a
    // linear search.
    for (const Ref<ParticleActor>& r : actors_)
        if (ParticleActor* a = r.Get(); a && a->core() == core) return {a, solver_->particles.actorIndices[i]};
    return {};
}

ParticleCollider* ParticleSolver::ColliderAt(int index) const {
    for (const ColliderSlot& s : colliders_)
        if (s.index == index) return s.collider.Get();
    return nullptr;
}

int ParticleSolver::ColliderIndexOf(ParticleCollider& pc) {
    for (const ColliderSlot& s : colliders_)
        if (s.collider.Get() == &pc) return s.index;
    if (!pc.collider()) {
        if (!pc.warnedNoCollider_)
            Log::Error("ParticleCollider on \"" + pc.gameObject().name() +
                       "\": the object has no BoxCollider, SphereCollider, CapsuleCollider or PlaneCollider");
        // The flag is shared with ParticleCollider::OnEnable, so a missing collider is reported
        // once between the two places.
        pc.warnedNoCollider_ = true;
        return -1;
    }
    particles::SimCollider c;
    // Packs the handle into one number, index in the high 32 bits and generation in the low: index
    // 3, generation 2 gives 3 * 2^32 + 2 = 12884901890.
    c.owner = (static_cast<uint64_t>(pc.handleIndex()) << 32) | pc.handleGeneration();
    const int index = solver_->AddCollider(c);
    colliders_.push_back({Ref<ParticleCollider>(&pc), index, -1});
    // Its first pose is where it is now, not a sweep from the origin.
    Collider* engineCollider = pc.collider();
    particles::SimCollider& core = solver_->GetCollider(index);
    // Only shape and pose are set now; filter, friction, thickness, sensor flag and body follow in
    // WriteColliders.
    core.shape = ShapeOf(*engineCollider);
    core.pose.position = engineCollider->shapePosition();
    core.pose.rotation = glm::normalize(engineCollider->shapeRotation());
    solver_->TeleportCollider(index);
    return index;
}

void ParticleSolver::RemoveColliderSlot(size_t slot) {
    if (solver_->IsColliderValid(colliders_[slot].index)) solver_->RemoveCollider(colliders_[slot].index);
    colliders_.erase(colliders_.begin() + static_cast<std::ptrdiff_t>(slot));
}

void ParticleSolver::ReconcileColliders() {
    // Runs every step, whatever the version, since the engine collider can vanish while the
    // component stays enabled. Going backwards keeps the slots still to be checked in place when
    // one is erased.
    for (size_t s = colliders_.size(); s-- > 0;) {
        ParticleCollider* pc = colliders_[s].collider.Get();
        if (!pc || !pc->isActiveAndEnabled() || !pc->collider()) RemoveColliderSlot(s);
    }
    ParticleWorld& world = scene().Service<ParticleWorld>();
    if (seenColliderVersion_ == world.colliderVersion) return;
    seenColliderVersion_ = world.colliderVersion;
    // Dead references must go first, because the loop below uses the pointer without a null check.
    std::erase_if(world.colliders, [](const Ref<ParticleCollider>& r) { return !r.Alive(); });
    for (const Ref<ParticleCollider>& r : world.colliders)
        if (ParticleCollider* pc = r.Get(); pc->isActiveAndEnabled()) ColliderIndexOf(*pc);
}

// Returns the position in bodies_, not the core index. Colliders on the same rigid body share one
// slot, so their effects add up on one body.
int ParticleSolver::BodySlotFor(Rigidbody& body) {
    for (size_t b = 0; b < bodies_.size(); ++b)
        if (bodies_[b].body.Get() == &body) return static_cast<int>(b);
    BodySlot slot;
    slot.body = Ref<Rigidbody>(&body);
    slot.index = solver_->AddBody();
    bodies_.push_back(slot);
    return static_cast<int>(bodies_.size()) - 1;
}

void ParticleSolver::WriteColliders() {
    // Mark and sweep: the marks are cleared, colliders claim their body below, and bodies left
    // unclaimed are removed.
    for (BodySlot& b : bodies_) b.used = false;
    for (ColliderSlot& s : colliders_) {
        ParticleCollider& pc = *s.collider.Get();
        Collider& c = *pc.collider();
        particles::SimCollider& core = solver_->GetCollider(s.index);
        core.shape = ShapeOf(c);
        core.pose.position = c.shapePosition();
        core.pose.rotation = glm::normalize(c.shapeRotation());
        core.filter = pc.filter;
        core.friction = std::max(pc.friction, 0.0f);
        core.thickness = std::max(pc.thickness, 0.0f);
        core.sensor = pc.sensor;
        // A disabled engine collider keeps its slot and index and is only switched off in the
        // core.
        core.enabled = c.isActiveAndEnabled();
        core.body = -1;
        s.body = -1;
        Rigidbody* rb = c.attachedRigidbody();
        ParticleBodyCoupling* coupling = pc.coupling();
        // Without an enabled coupling, or with the body outside the physics world, the collider
        // still takes part but has no body, so particles cannot change that body's velocity.
        if (rb && coupling && rb->inWorld()) {
            const int b = BodySlotFor(*rb);
            bodies_[static_cast<size_t>(b)].used = true;
            bodies_[static_cast<size_t>(b)].coupling = Ref<ParticleBodyCoupling>(coupling);
            s.body = b;
            core.body = bodies_[static_cast<size_t>(b)].index;
        }
    }
    for (size_t b = bodies_.size(); b-- > 0;) {
        if (bodies_[b].used && bodies_[b].body.Alive()) continue;
        solver_->RemoveBody(bodies_[b].index);
        bodies_.erase(bodies_.begin() + static_cast<std::ptrdiff_t>(b));
        // Erasing shifts the later slots down by one: with slot 1 of three removed, a collider on
        // slot 2 now belongs to slot 1. core.body needs no change, as it holds the core index.
        for (ColliderSlot& s : colliders_)
            if (s.body > static_cast<int>(b)) --s.body;
    }
    const Vec3 g = Physics::gravity();
    for (BodySlot& b : bodies_) {
        Rigidbody& rb = *b.body.Get();
        ParticleBodyCoupling* coupling = b.coupling.Get();
        particles::CouplingBody& body = solver_->GetBody(b.index);
        body.inverseMass = rb.inverseMass();
        body.inverseInertiaWorld = rb.inverseInertiaTensorWorld();
        body.centerOfMass = rb.worldCenterOfMass();
        body.rotation = glm::normalize(rb.rotation());
        body.linearVelocity = rb.velocity();
        body.angularVelocity = rb.angularVelocity();
        // This is the physics world's gravity, which is separate from the solver's own gravity
        // field.
        body.acceleration = rb.useGravity && !rb.isKinematic ? g : Vec3(0);
        body.kinematicForParticles = rb.isKinematic || (coupling && coupling->kinematicForParticles);
        // Remembered for ApplyBodyChanges: a body of inverse mass 0.5 marked kinematicForParticles
        // keeps its mass data in the core but receives no velocity change.
        b.movable = !body.kinematicForParticles && body.inverseMass > 0;
    }
}

void ParticleSolver::ApplyBodyChanges() {
    for (BodySlot& b : bodies_) {
        Rigidbody* rb = b.body.Get();
        if (!rb || !b.movable) continue;
        const particles::CouplingBody& body = solver_->GetBody(b.index);
        // The change is added, not assigned: 3 m/s with a change of -0.5 gives 2.5. A change of
        // exactly zero makes no call on the body.
        if (body.deltaLinearVelocity != Vec3(0)) rb->SetVelocity(rb->velocity() + body.deltaLinearVelocity);
        if (body.deltaAngularVelocity != Vec3(0))
            rb->SetAngularVelocity(rb->angularVelocity() + body.deltaAngularVelocity);
    }
}

void ParticleSolver::StepSolver(float dt, int substeps) {
    if (Engine::HasCurrent()) {
        const int64_t step = Engine::Current().time().fixedStepCount;
        // Outside a fixed step the guard does not apply, so repeated direct calls each advance the
        // particles.
        if (step == lastStep_ && Engine::Current().time().inFixedStep) return;  // two updaters list it
        lastStep_ = step;
    }
    SyncSpace();
    ReconcileColliders();
    WriteColliders();
    ParticleWorld& world = scene().Service<ParticleWorld>();
    // Wanted stitches not yet in a solver are pushed before stepping, so that they can act in this
    // same step.
    for (size_t i = 0; i < world.stitchers.size(); ++i)
        if (ParticleStitcher* st = world.stitchers[i].Get(); st && st->wanted_ && !st->isPushed()) st->Push(false);
    for (size_t i = 0; i < world.attachments.size(); ++i)
        if (ParticleAttachment* a = world.attachments[i].Get()) a->BeforeStep(*this);
    solver_->Step(dt, std::max(substeps, 1));
    // Comes before the event, so that contact handlers already see the changed body velocities.
    ApplyBodyChanges();
    OnCollision.Raise(this, &solver_->Contacts());
}

void ParticleSolver::AddActor(ParticleActor& actor) {
    Ref<ParticleActor> r(&actor);
    // Adding an actor twice keeps one entry, so a single RemoveActor is enough to take it out.
    if (std::find(actors_.begin(), actors_.end(), r) == actors_.end()) actors_.push_back(r);
}

void ParticleSolver::RemoveActor(ParticleActor& actor) { std::erase(actors_, Ref<ParticleActor>(&actor)); }

// ---- SolverUpdater ----

void SolverUpdater::AddSolver(ParticleSolver& solver) {
    Ref<ParticleSolver> r(&solver);
    if (std::find(solvers.begin(), solvers.end(), r) == solvers.end()) solvers.push_back(r);
}

void SolverUpdater::OnEnable() {
    InstallParticles(scene().engine());
    if (substeps < 1 && !warnedSubsteps_) {
        Log::Error(where() + ": SolverUpdater.substeps must be at least 1 (found " + std::to_string(substeps) +
                   "); 1 is used");
        warnedSubsteps_ = true;
    }
    // The field itself is corrected. StepSolver still clamps its argument, since the field can be
    // changed after enabling.
    if (substeps < 1) substeps = 1;
    ParticleWorld::Add(scene().Service<ParticleWorld>().updaters, this);
}

void SolverUpdater::OnDisable() { ParticleWorld::Remove(scene().Service<ParticleWorld>().updaters, this); }

// ---- ParticleCollider ----

Collider* ParticleCollider::collider() const { return gameObject().GetComponent<Collider>(); }

// The coupling is looked up on the rigid body's object, which may differ from the collider's own.
// A disabled coupling counts as none.
ParticleBodyCoupling* ParticleCollider::coupling() const {
    Collider* c = collider();
    Rigidbody* rb = c ? c->attachedRigidbody() : nullptr;
    if (!rb) return nullptr;
    ParticleBodyCoupling* coupling = rb->gameObject().GetComponent<ParticleBodyCoupling>();
    return coupling && coupling->isActiveAndEnabled() ? coupling : nullptr;
}

void ParticleCollider::OnEnable() {
    if (!collider() && !warnedNoCollider_) {
        Log::Error(where() +
                   ": ParticleCollider needs a BoxCollider, SphereCollider, CapsuleCollider or PlaneCollider on "
                   "the same object");
        warnedNoCollider_ = true;
    }
    ParticleWorld& world = scene().Service<ParticleWorld>();
    ParticleWorld::Add(world.colliders, this);
    // Nothing is registered with a solver here; each solver sees the new version at its next step
    // and adds the collider then.
    ++world.colliderVersion;
}

void ParticleCollider::OnDisable() {
    ParticleWorld& world = scene().Service<ParticleWorld>();
    ParticleWorld::Remove(world.colliders, this);
    ++world.colliderVersion;
}

// ---- ParticleBodyCoupling ----

Rigidbody* ParticleBodyCoupling::rigidbody() const { return gameObject().GetComponent<Rigidbody>(); }

}  // namespace engine
