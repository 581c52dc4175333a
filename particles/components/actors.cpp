/*
 * Connects scene components to the particle solver's own actors, stitches and attachments. A
 * particle actor turns its settings or a given blueprint into particles in the ParticleSolver
 * found on its object or above it, and takes them out again when disabled, reparented or given
 * another blueprint. TryLoad and Unload are the centre of this: loading syncs the solver's space
 * before poses are computed, and unloading first releases the stitches and attachments that refer
 * to the actor. Stitchers and attachments keep their own settings across a release, so they can
 * bind again later. Bad content is refused with a message that names the object and the field.
 */
#include "particles/components/actors.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "particles/components/particle_world.h"
#include "particles/components/solver_components.h"

namespace engine {

namespace {

const char* KindName(particles::ActorKind kind) {
    switch (kind) {
    case particles::ActorKind::Rope:
        return "RopeActor";
    case particles::ActorKind::Rod:
        return "RodActor";
    case particles::ActorKind::Cloth:
        return "ClothActor";
    case particles::ActorKind::SoftBody:
        return "SoftbodyActor";
    case particles::ActorKind::None:
        break;
    }
    return "particle actor";
}

// "scene "S", object "O": Type.field problem", the form every bad-content message takes.
std::string FieldError(const Component& c, const std::string& type, const std::string& field,
                       const std::string& problem) {
    return c.where() + ": " + type + "." + field + " " + problem;
}

// Infinity passes v > 0, so it needs the extra test; NaN fails both.
bool Positive(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

// ---- PinConstraintBatch ----

void PinConstraintBatch::AddConstraint(int solverIndex, ParticleCollider* collider, Vec3 offset, Quat restOrientation,
                                       float linearCompliance, float rotationalCompliance, float breakThreshold) {
    // The collider is kept as a reference and turned into a solver index only in AddPinBatch, so
    // it may disappear in between.
    entries_.push_back(Entry{solverIndex, Ref<ParticleCollider>(collider), offset, restOrientation, linearCompliance,
                             rotationalCompliance, breakThreshold});
}

// ---- ParticleActor ----

std::string ParticleActor::Describe() const {
    return std::string(KindName(core()->Kind())) + " on \"" + gameObject().name() + "\"";
}

// Each kind of problem has one bit in warned_; once it is set, further messages of that kind are
// dropped, even if their text differs. This keeps calls made every frame from flooding the log.
void ParticleActor::Warn(Problem problem, const std::string& message) const {
    if (warned_ & problem) return;
    warned_ |= problem;
    Log::Warning(Describe() + ": " + message);
}

void ParticleActor::OnEnable() { TryLoad(); }

void ParticleActor::OnDisable() { Unload(); }

// The nearest solver may be a different one under the new parent. TryLoad leaves the actor alone
// if it is the same.
void ParticleActor::OnTransformParentChanged() {
    if (isActiveAndEnabled()) TryLoad();
}

void ParticleActor::Reload() {
    if (isLoaded()) Unload();
    TryLoad();
}

// The solver reference is tested first because the core alone does not show whether the solver
// component still exists.
bool ParticleActor::isLoaded() const { return solver_.Alive() && core()->IsLoaded(); }

const std::vector<int>& ParticleActor::solverIndices() const { return core()->SolverIndices(); }

int ParticleActor::activeParticleCount() const { return core()->ActiveParticleCount(); }

// Prefers the blueprint, so groups can be looked up before the actor is loaded; the core's copy
// serves when there is no blueprint.
const std::vector<particles::ParticleGroup>& ParticleActor::groups() const {
    if (const particles::ParticleBlueprint* bp = sourceBlueprint()) return bp->groups;
    return core()->Groups();
}

// The first match wins, so of two groups with the same name the later one is never found. The
// pointer leads into the group list and must not be kept across a change of blueprint.
const particles::ParticleGroup* ParticleActor::GetGroup(const std::string& name) const {
    for (const particles::ParticleGroup& g : groups())
        if (g.name == name) return &g;
    return nullptr;
}

// Expresses the actor's pose relative to the solver: without rotation, a solver at x = 2 and an
// actor at x = 5 give x = 3. Only position and rotation take part, so the object's scale has no
// effect.
particles::Pose ParticleActor::ActorToSolver(const ParticleSolver& solver) const {
    particles::Pose actor;
    actor.position = transform().position();
    actor.rotation = glm::normalize(transform().rotation());
    return solver.space().Inverse() * actor;
}

// Can be called at any time: it does nothing when the actor is inactive or already in the right
// solver, and otherwise leaves the old solver before it looks at the new one. With no solver above
// it, the actor stays unloaded without a warning.
void ParticleActor::TryLoad() {
    if (!isActiveAndEnabled()) return;
    ParticleSolver* found = gameObject().GetComponentInParent<ParticleSolver>();
    if (isLoaded() && solver_.Get() == found) return;
    Unload();
    if (!found) return;
    if (!hasBlueprint()) {
        Warn(kNoBlueprint,
             "has no blueprint; it is not loaded into the solver on \"" + found->gameObject().name() + "\"");
        return;
    }
    // LoadInto computes the actor's pose from the solver's space, so a stale space would put the
    // particles in the wrong place.
    found->SyncSpace();
    if (!LoadInto(*found)) {
        Warn(kLoadFailed, "its blueprint could not be loaded (it has no particles)");
        // solver_ is not set yet, so Unload() would not reach the core; it is cleared directly.
        core()->Unload();
        return;
    }
    // The reference is set and the actor registered before the event, so listeners already see a
    // loaded actor. The core's own onBlueprintLoaded runs earlier, inside LoadInto, when
    // isLoaded() is still false.
    solver_ = Ref<ParticleSolver>(found);
    found->AddActor(*this);
    OnBlueprintLoaded.Raise(this);
}

// Dependents go first: stitches hold plain pointers to the actor cores, and attachments are bound
// to this actor's particles, so both must let go before the core gives its particles up. If the
// solver is already gone, only the reference is cleared.
void ParticleActor::Unload() {
    if (ParticleSolver* s = solver_.Get()) {
        for (size_t i = 0; i < s->stitchers_.size(); ++i)
            if (ParticleStitcher* st = s->stitchers_[i].Get();
                st && (st->actor1.Get() == this || st->actor2.Get() == this))
                st->Release();
        for (size_t i = 0; i < s->attachments_.size(); ++i)
            if (ParticleAttachment* a = s->attachments_[i].Get(); a && a->boundActor_.Get() == this) a->Release();
        s->RemoveActor(*this);
        core()->Unload();
    }
    solver_.Reset();
}

// The counterpart of Unload for a solver that is being destroyed: it does not touch the solver's
// lists. The warning is left out when the scene is unloading or this object is destroyed too, as
// losing the particles is expected then.
void ParticleActor::SolverGone() {
    core()->Unload();
    solver_.Reset();
    if (!scene().unloading() && !gameObject().destroyed())
        Warn(kSolverGone, "its ParticleSolver was destroyed; the actor's particles are gone with it");
}

void ParticleActor::AddForce(Vec3 force, particles::ActorForceMode mode) {
    if (!isLoaded()) return Warn(kNotLoaded, "AddForce ignored: the actor is not loaded in a solver");
    // The solver's object may have moved since the last sync; the core should work with the
    // current space.
    solver_->SyncSpace();
    core()->AddForce(force, mode);
}

// Without a loaded actor every index yields the object's own position, so callers get a usable
// value but cannot tell the two cases apart.
Vec3 ParticleActor::GetParticlePosition(int actorIndex) const {
    if (!isLoaded()) return transform().position();
    solver_->SyncSpace();
    return core()->GetParticlePosition(actorIndex);
}

Quat ParticleActor::GetParticleOrientation(int actorIndex) const {
    if (!isLoaded()) return transform().rotation();
    solver_->SyncSpace();
    return core()->GetParticleOrientation(actorIndex);
}

Vec3 ParticleActor::GetParticleVelocity(int actorIndex) const {
    if (!isLoaded()) return Vec3(0);
    solver_->SyncSpace();
    return core()->GetParticleVelocity(actorIndex);
}

// Acts on loaded particles only. On an unloaded actor the call has no effect, and the value is not
// kept here for a later load.
void ParticleActor::SetFilter(uint32_t filter) {
    if (isLoaded()) core()->SetFilter(filter);
}

void ParticleActor::ClearPinBatches() {
    if (isLoaded()) core()->ClearPinBatches();
}

void ParticleActor::DeactivateAllPins() {
    if (isLoaded()) core()->DeactivateAllPins();
}

int ParticleActor::pinBatchCount() const {
    if (!isLoaded()) return 0;
    // The cast is there only to reach Constraints() from a const method; nothing is changed
    // through it.
    return static_cast<int>(const_cast<particles::Actor*>(core())->Constraints().pinBatches.size());
}

// Translates component references into solver indices. A bad pin is skipped with a warning instead
// of failing the batch, and the batch is added even if no pin is left.
void ParticleActor::AddPinBatch(const PinConstraintBatch& batch) {
    if (!isLoaded()) return Warn(kNotLoaded, "AddPinBatch ignored: the actor is not loaded in a solver");
    ParticleSolver& s = *solver_;
    s.SyncSpace();
    particles::PinBatch pins;
    int active = 0;
    for (size_t k = 0; k < batch.entries_.size(); ++k) {
        const PinConstraintBatch::Entry& e = batch.entries_[k];
        ParticleCollider* pc = e.collider.Get();
        const int index = pc ? s.ColliderIndexOf(*pc) : -1;
        if (index < 0) {
            Warn(kBadPin, "pin " + std::to_string(k) +
                              " names a ParticleCollider that is gone or has no collider; "
                              "the pin is left out");
            continue;
        }
        if (!s.solver().IsValidParticle(e.particle)) {
            Warn(kBadPin, "pin " + std::to_string(k) + " names particle " + std::to_string(e.particle) +
                              ", which the solver does not have; the pin is left out");
            continue;
        }
        pins.AddConstraint(e.particle, index, e.offset, e.rest, e.linear, e.rotational, e.breakThreshold);
        // The active pins are the first ones of the batch, so a skipped pin must lower the count.
        // With five entries, three of them active and entry 1 skipped, entries 0, 2, 3 and 4
        // remain and the count is 2; keeping 3 would switch on entry 3.
        if (static_cast<int>(k) < batch.activeConstraintCount) ++active;
    }
    pins.activeConstraintCount = std::min(active, static_cast<int>(pins.constraints.size()));
    core()->AddPinBatch(std::move(pins));
}

// ---- RopeActor ----

void RopeActor::SetBlueprint(std::shared_ptr<particles::RopeBlueprint> blueprint) {
    blueprint_ = std::move(blueprint);
    // TryLoad returns early for an actor already loaded in the same solver, so the old particles
    // must go first or the new blueprint would not be taken up.
    if (isLoaded()) Unload();
    TryLoad();
}

bool RopeActor::LoadInto(ParticleSolver& solver) {
    // A solver may load the rope before Awake has run, so the path is built here on demand. The
    // result is ignored because false also means that a blueprint already exists.
    BuildFromPath();
    if (!blueprint_) return false;
    return rope_.LoadBlueprint(solver.solver(), *blueprint_, ActorToSolver(solver));
}

bool RopeActor::Tear(int element) {
    if (!isLoaded()) {
        Warn(kNotLoaded, "Tear refused: the rope is not loaded in a solver");
        return false;
    }
    return rope_.Tear(element);
}

// ---- RopeCursor ----

bool RopeCursor::ChangeLength(float newRestLength) {
    RopeActor* rope = GetComponent<RopeActor>();
    if (!rope || !rope->isLoaded()) {
        if (!warned_)
            Log::Warning("RopeCursor on \"" + gameObject().name() +
                         "\": ChangeLength refused: no loaded RopeActor on the same object");
        warned_ = true;
        return false;
    }
    // The cursor is made anew for each call from the current settings, so changes to cursorMu and
    // direction count from the next call on.
    particles::RopeLengthCursor cursor(rope->rope());
    cursor.cursorMu = cursorMu;
    cursor.direction = direction;
    return cursor.ChangeLength(newRestLength);
}

// Loads only if a blueprint was made just now; one that was set earlier has already been through
// TryLoad in SetBlueprint.
void RopeActor::Awake() {
    if (BuildFromPath()) TryLoad();
}

// Returns true only when this call made the blueprint. A blueprint that is already set takes
// precedence over the path, and pathRefused_ keeps a bad path from being checked and logged again
// on every load attempt.
bool RopeActor::BuildFromPath() {
    if (blueprint_ || path.empty() || pathRefused_) return false;
    std::string field, problem;
    if (path.size() < 2)
        field = "path", problem = "needs at least two points";
    else if (!Positive(resolution))
        field = "resolution", problem = "must be a positive number";
    else if (!Positive(thickness))
        field = "thickness", problem = "must be a positive number";
    else if (!Positive(particleMass))
        field = "particleMass", problem = "must be a positive number";
    else if (pooledParticles < 0 || pooledParticles > kMaxParticles)
        field = "pooledParticles", problem = "must be 0 to " + std::to_string(kMaxParticles);
    std::shared_ptr<particles::RopeBlueprint> bp;
    if (problem.empty()) {
        bp = std::make_shared<particles::RopeBlueprint>();
        bp->resolution = resolution;
        bp->thickness = thickness;
        bp->pooledParticles = pooledParticles;
        for (size_t i = 0; i < path.size(); ++i) {
            particles::ControlPoint p;
            // Four points are named A, P1, P2 and B, so the ends have the same names whatever the
            // number of points.
            p.name = i == 0 ? "A" : i + 1 == path.size() ? "B" : "P" + std::to_string(i);
            p.position = path[i];
            p.mass = particleMass;
            p.filter = filter;
            bp->path.AddControlPoint(p);
        }
        bp->path.Flush();
        // A long path or a high resolution would make a rope that costs every frame.
        const double count = std::ceil(static_cast<double>(bp->path.Length()) * resolution) + pooledParticles;
        // A path of length 10 at resolution 20 with 50 pooled particles counts as 250. In the
        // message the count is capped at 1e15, so that a huge one still fits the integer
        // conversion.
        if (!(count <= kMaxParticles))
            field = "resolution", problem = "makes a rope of " +
                                            std::to_string(static_cast<long long>(std::min(count, 1e15))) +
                                            " particles along its path, more than " + std::to_string(kMaxParticles);
    }
    if (!problem.empty()) {
        pathRefused_ = true;
        Log::Error(FieldError(*this, "RopeActor", field, problem) + "; the rope is not made");
        return false;
    }
    blueprint_ = std::move(bp);
    return true;
}

// ---- RodActor ----

void RodActor::SetBlueprint(std::shared_ptr<particles::RodBlueprint> blueprint) {
    blueprint_ = std::move(blueprint);
    if (isLoaded()) Unload();
    TryLoad();
}

bool RodActor::LoadInto(ParticleSolver& solver) {
    // The blueprint is used without a null test: TryLoad asks hasBlueprint() before it calls this.
    return rod_.LoadBlueprint(solver.solver(), *blueprint_, ActorToSolver(solver));
}

// ---- ClothActor ----

void ClothActor::Awake() {
    // A blueprint set before Awake is kept, and the grid settings are then not used.
    if (!blueprint_) Generate();
}

// Checks everything before it builds, so a refused call leaves the current blueprint and the
// loaded cloth as they are. Only the first problem is reported. It can be called again after the
// settings change, and replaces the cloth.
bool ClothActor::Generate() {
    std::string problem;
    std::string field;
    const std::string cells = "must be 2 to " + std::to_string(kMaxCells) + " (found ";
    if (columns < 2 || columns > kMaxCells)
        field = "columns", problem = cells + std::to_string(columns) + ")";
    else if (rows < 2 || rows > kMaxCells)
        field = "rows", problem = cells + std::to_string(rows) + ")";
    else if (!Positive(spacing))
        field = "spacing", problem = "must be a positive number";
    else if (!Positive(particleMass))
        field = "particleMass", problem = "must be a positive number";
    else if (!Positive(particleRadius))
        field = "particleRadius", problem = "must be a positive number";
    for (size_t g = 0; problem.empty() && g < groups.size(); ++g) {
        const ClothGroupRange& r = groups[g];
        // Checking c0 <= c1 and r0 <= r1 as well means that only the upper ends need comparing
        // with the grid size. Ranges are inclusive: with 10 columns the last valid c1 is 9.
        if (r.name.empty() || std::min({r.c0, r.r0, r.c1, r.r1}) < 0 || r.c0 > r.c1 || r.r0 > r.r1 || r.c1 >= columns ||
            r.r1 >= rows)
            field = "groups", problem = "item " + std::to_string(g) + " (\"" + r.name +
                                        "\") needs a name and cells inside the " + std::to_string(columns) + " x " +
                                        std::to_string(rows) + " grid";
    }
    if (!problem.empty()) {
        Log::Error(FieldError(*this, "ClothActor", field, problem) + "; the cloth is not made");
        return false;
    }
    auto bp = std::make_shared<particles::ClothBlueprint>();
    if (garment == particles::GarmentShape::Towel)
        bp->Generate(columns, rows, spacing, particleMass, particleRadius);
    else
        *bp = particles::MakeGarment(garment, columns, rows, spacing, particleMass, particleRadius);
    // These come after the groups that the blueprint already has, so on a Towel a range named "A1"
    // is hidden from GetGroup by the default corner. Cells that a shaped garment lacks are left
    // out of the group.
    for (const ClothGroupRange& r : groups) bp->AddGroup(r.name, r.c0, r.r0, r.c1, r.r1);
    SetBlueprint(std::move(bp));
    return true;
}

void ClothActor::SetBlueprint(std::shared_ptr<particles::ClothBlueprint> blueprint) {
    blueprint_ = std::move(blueprint);
    if (isLoaded()) Unload();
    TryLoad();
}

bool ClothActor::LoadInto(ParticleSolver& solver) {
    return cloth_.LoadBlueprint(solver.solver(), *blueprint_, ActorToSolver(solver));
}

void ClothActor::BuildTethers() {
    if (!isLoaded()) return Warn(kNotLoaded, "BuildTethers ignored: the cloth is not loaded in a solver");
    ParticleWorld& world = scene().Service<ParticleWorld>();
    // The tethers start from particles held right now, and an attachment may not have bound yet,
    // for example when it was enabled before the cloth was loaded. BeforeStep binds it first. The
    // world's list is walked because the solver's list gets an attachment only once it is bound.
    for (size_t i = 0; i < world.attachments.size(); ++i)
        if (ParticleAttachment* a = world.attachments[i].Get(); a && a->TheActor() == this) a->BeforeStep(*solver_);
    cloth_.BuildTethers();
}

// ---- SoftbodyActor ----

void SoftbodyActor::Awake() {
    // LoadInto may have tried these settings before Awake; the flag avoids a second error for the
    // same refusal.
    if (!blueprint_ && !generateRefused_) Generate();
}

// The current blueprint is replaced only if a new one could be made.
bool SoftbodyActor::Generate() {
    std::shared_ptr<particles::SoftbodyBlueprint> bp = MakeBlueprint();
    if (!bp) return false;
    SetBlueprint(std::move(bp));
    return true;
}

// Builds the blueprint without storing or loading it, so that both Generate and LoadInto can use
// it; going through SetBlueprint from LoadInto would start another load inside the running one.
std::shared_ptr<particles::SoftbodyBlueprint> SoftbodyActor::MakeBlueprint() {
    std::string field, problem;
    if (!Positive(radius))
        field = "radius", problem = "must be a positive number";
    else if (subdivisions < 0 || subdivisions > 3)
        field = "subdivisions", problem = "must be 0 to 3 (found " + std::to_string(subdivisions) + ")";
    else if (!Positive(totalMass))
        field = "totalMass", problem = "must be a positive number";
    else if (!Positive(particleRadius))
        field = "particleRadius", problem = "must be a positive number";
    for (size_t g = 0; problem.empty() && g < groups.size(); ++g)
        if (groups[g].name.empty() || !Positive(groups[g].radius))
            field = "groups", problem = "item " + std::to_string(g) + " needs a name and a positive radius";
    if (!problem.empty()) {
        Log::Error(FieldError(*this, "SoftbodyActor", field, problem) + "; the soft body is not made");
        generateRefused_ = true;
        return nullptr;
    }
    auto bp = std::make_shared<particles::SoftbodyBlueprint>();
    bp->Sphere(radius, subdivisions, totalMass, particleRadius);
    for (const SoftbodyGroupRange& r : groups) {
        particles::ParticleGroup g{r.name, {}};
        // Distances are measured in the blueprint's own coordinates and the limit is inclusive.
        // Ranges may overlap, so a particle can belong to several groups, and a range that reaches
        // no particle still gives an empty group.
        for (int i = 0; i < bp->ParticleCount(); ++i)
            if (glm::length(bp->positions[static_cast<size_t>(i)] - r.center) <= r.radius)
                g.particleIndices.push_back(i);
        bp->groups.push_back(std::move(g));
    }
    return bp;
}

void SoftbodyActor::SetBlueprint(std::shared_ptr<particles::SoftbodyBlueprint> blueprint) {
    blueprint_ = std::move(blueprint);
    if (isLoaded()) Unload();
    TryLoad();
}

bool SoftbodyActor::LoadInto(ParticleSolver& solver) {
    // A solver enabled before the body woke loads it now: the body's sphere is made on demand.
    if (!blueprint_ && !(blueprint_ = MakeBlueprint())) return false;
    // The stiffnesses are limited to 0 to 1 on the way to the core, so a setting of 1.5 acts as 1
    // while the component's own value stays 1.5. beta is passed on as it is.
    softbody_.localStiffness = std::clamp(localStiffness, 0.0f, 1.0f);
    softbody_.globalStiffness = std::clamp(globalStiffness, 0.0f, 1.0f);
    softbody_.beta = beta;
    return softbody_.LoadBlueprint(solver.solver(), *blueprint_, ActorToSolver(solver));
}

// ---- ParticleStitcher ----

bool ParticleStitcher::PushDataToSolver() {
    // Remembered even if the push fails now, so that OnEnable can try again once the actors are
    // loaded.
    wanted_ = true;
    return Push(true);
}

// Both actors must share one solver because the stitches join particles within it. report
// separates a request by the user, which warns once, from a quiet retry.
bool ParticleStitcher::Push(bool report) {
    ParticleActor* a1 = actor1.Get();
    ParticleActor* a2 = actor2.Get();
    if (!isActiveAndEnabled() || !a1 || !a2 || !a1->isLoaded() || !a2->isLoaded() || a1->solver() != a2->solver()) {
        if (report && !warned_)
            Log::Warning("ParticleStitcher on \"" + gameObject().name() +
                         "\": stitches not pushed: actor1 and actor2 must both be loaded in the same solver");
        warned_ = warned_ || report;
        return false;
    }
    // Drops the earlier stitches before new ones are made, so a repeated push replaces them
    // instead of doubling them.
    Release();
    core_ = std::make_unique<particles::StitchPairs>();
    // Plain pointers into the two actors; the entry in stitchers_ below is what lets
    // ParticleActor::Unload find this stitcher and release it in time.
    core_->actor1 = a1->core();
    core_->actor2 = a2->core();
    core_->compliance = std::max(compliance, 0.0f);
    for (const auto& [i1, i2] : stitches_) core_->AddStitch(i1, i2);
    if (!core_->PushDataToSolver()) {
        core_.reset();
        return false;
    }
    ParticleSolver* s = a1->solver();
    boundSolver_ = Ref<ParticleSolver>(s);
    ParticleWorld::Add(s->stitchers_, this);
    return true;
}

// Leaves wanted_ and the list of pairs alone, so the same stitches can be pushed again.
void ParticleStitcher::Release() {
    core_.reset();
    boundSolver_.Reset();
}

void ParticleStitcher::OnEnable() {
    ParticleWorld::Add(scene().Service<ParticleWorld>().stitchers, this);
    if (wanted_) Push(false);
}

void ParticleStitcher::OnDisable() {
    ParticleWorld::Remove(scene().Service<ParticleWorld>().stitchers, this);
    Release();
}

// ---- ParticleAttachment ----

ParticleActor* ParticleAttachment::TheActor() const {
    // An actor named explicitly wins over one on the same object.
    if (ParticleActor* a = actor.Get()) return a;
    return GetComponent<ParticleActor>();
}

const particles::ParticleGroup* ParticleAttachment::group() const {
    ParticleActor* a = TheActor();
    return a ? a->GetGroup(particleGroup) : nullptr;
}

// An actor that is not loaded yet is no error, so that case returns without a warning; a missing
// group or target is reported once, and only if report is set. The checks come before Release, so
// failing them does not disturb an existing binding.
bool ParticleAttachment::Bind(bool report) {
    ParticleActor* a = TheActor();
    if (!a || !a->isLoaded()) return false;
    const particles::ParticleGroup* g = group();
    GameObject* t = target.Get();
    if (!g || !t) {
        if (report && !warned_)
            Log::Warning("ParticleAttachment on \"" + gameObject().name() + "\": " +
                         (!g ? "the actor has no particle group named \"" + particleGroup + "\""
                             : std::string("it has no target object")) +
                         "; nothing is held");
        warned_ = warned_ || report;
        return false;
    }
    Release();
    // The target's pose is given in world space, so the solver's space must be current before the
    // core binds against it.
    a->solver()->SyncSpace();
    particles::Pose pose{t->transform().position(), glm::normalize(t->transform().rotation())};
    if (!core_.Bind(*a->core(), *g, pose, std::max(compliance, 0.0f))) return false;
    boundSolver_ = Ref<ParticleSolver>(a->solver());
    boundActor_ = Ref<ParticleActor>(a);
    // Lets ParticleActor::Unload find and release this attachment.
    ParticleWorld::Add(a->solver()->attachments_, this);
    return true;
}

// Binds late where needed, which covers an actor that loaded after OnEnable or was reloaded, and
// then passes on the target's current pose so that the held particles follow it. Attachments of
// other solvers are ignored.
void ParticleAttachment::BeforeStep(ParticleSolver& solver) {
    ParticleActor* a = TheActor();
    if (!a || a->solver() != &solver || !isActiveAndEnabled()) return;
    if ((!isBound() || boundActor_.Get() != a) && !Bind(true)) return;
    if (GameObject* t = target.Get())
        core_.SetTarget(particles::Pose{t->transform().position(), glm::normalize(t->transform().rotation())});
}

void ParticleAttachment::SetTarget(GameObject* newTarget) {
    target = Ref<GameObject>(newTarget);
    // Bound again so that the hold is set up against the new target's pose; an unbound attachment
    // is left to BeforeStep.
    if (isBound()) Bind(true);
}

void ParticleAttachment::Release() {
    // Unbinding works on the solver's data, so it is skipped once the solver is gone.
    if (boundSolver_.Alive()) core_.Unbind();
    boundSolver_.Reset();
    boundActor_.Reset();
}

void ParticleAttachment::OnEnable() {
    ParticleWorld::Add(scene().Service<ParticleWorld>().attachments, this);
    // Quiet because the actor or its groups may not be ready while the scene is starting;
    // BeforeStep tries again and reports.
    Bind(false);
}

void ParticleAttachment::OnDisable() {
    ParticleWorld::Remove(scene().Service<ParticleWorld>().attachments, this);
    Release();
}

}  // namespace engine
