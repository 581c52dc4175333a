/*
 * Reads the solver's contact list and tells positioners which rope particle they are over and the
 * ground whether something lies on it. The handler subscribes to its solver while enabled, but
 * reads contacts only once isReady has been set from outside. Each ready step starts from cleared
 * results, walks the contacts, then reports one particle per hang positioner. What the walk left
 * empty decides the last part: no ground contact ends the touching state, and no rope contact
 * hides the last positioner. Ground passes the touching state on to LevelEndCheck.
 */
#include "game/clothes/collision_handler.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "game/clothes/stitching.h"
#include "game/frame/sound_manager.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

using engine::Listener;

// OnEnable subscribes through the solver reference, so it has to be filled here first; with no
// solver on this object no contacts arrive.
void SolverCollisionHandler::Awake() {
    Instance = engine::Ref<SolverCollisionHandler>(this);
    solver = engine::Ref<engine::ParticleSolver>(GetComponent<engine::ParticleSolver>());
}

void SolverCollisionHandler::OnEnable() {
    if (engine::ParticleSolver* s = solver.Get())
        s->OnCollision.Subscribe(Listener<engine::ParticleSolver*, const std::vector<particles::SolverContact>*>::Bind(
            this, &SolverCollisionHandler::Solver_OnCollision));
}

void SolverCollisionHandler::OnDisable() {
    if (engine::ParticleSolver* s = solver.Get())
        s->OnCollision.Unsubscribe(
            Listener<engine::ParticleSolver*, const std::vector<particles::SolverContact>*>::Bind(
                this, &SolverCollisionHandler::Solver_OnCollision));
}

void SolverCollisionHandler::Solver_OnCollision(engine::ParticleSolver* sender,
                                                const std::vector<particles::SolverContact>* e) {
    // Until the rope is ready the walk is skipped but the checks at the end still run.
    // indexParticleTouchingRope starts at 0, not -1, so nothing is hidden before the first ready
    // step.
    if (isReady && sender && e) {
        actorsTouchingGround.clear();
        indexParticleTouchingRope = -1;
        // Per hanger, the rope particle nearest its centre (deepest in its sphere) is the one it
        // points at; a tie goes to the later contact. One centre per positioner per step, so a
        // hanger wide enough to take a near miss does not turn once per particle it covers.
        struct Nearest {
            ClothesHangPositioner* positioner;
            float distance;
            int32_t index;
        };
        std::vector<Nearest> nearest;
        bool clothOnGround = false;
        for (const particles::SolverContact& contact : *e) {
            // The list also holds pairs that are merely close, so a gap of 0.01 or more is
            // dropped. Written as a negation, the test drops a NaN distance too.
            if (!(contact.distance < 0.01f)) continue;
            engine::ParticleCollider* collider = sender->ColliderAt(contact.collider);
            if (!collider) continue;
            // The contact names a simplex, not a particle. It is turned into a solver particle
            // first, and then into the owning actor and the index within that actor, which is the
            // numbering the positioners use.
            const int p = sender->solver().SimplexParticle(contact.particle);
            const engine::ParticleInActor owner = sender->particleToActor(p);
            engine::GameObject& object = collider->gameObject();
            if (object.CompareTag("ClothesPositioner"))
                if (MockClothesPositioner* mock = object.GetComponentInParent<MockClothesPositioner>())
                    mock->UpdateCenterParticleIndex(owner.indexInActor);
            // Only rope particles count here; cloth brushing against a hanger must not move its
            // centre.
            if (object.CompareTag("ClothesHanger") && owner.actor && dynamic_cast<engine::RopeActor*>(owner.actor)) {
                ClothesHangPositioner* positioner = object.GetComponentInParent<ClothesHangPositioner>();
                auto it = std::find_if(nearest.begin(), nearest.end(),
                                       [&](const Nearest& n) { return n.positioner == positioner; });
                // Distances are negative inside the collider, so smaller means deeper: with -0.02
                // at particle 7 and -0.05 at particle 8, the positioner gets 8.
                if (it == nearest.end())
                    nearest.push_back({positioner, contact.distance, owner.indexInActor});
                else if (contact.distance <= it->distance)
                    *it = {positioner, contact.distance, owner.indexInActor};
            }
            if (object.CompareTag("Ground") && owner.actor) {
                // One entry is added per contact, so an actor lying on the ground with many
                // particles appears many times.
                actorsTouchingGround.emplace_back(owner.actor);
                const bool isRope = dynamic_cast<engine::RopeActor*>(owner.actor) != nullptr;
                // A rope contact is recorded only while no cloth has been seen in this step. A
                // cloth contact replaces whatever was there, so the order of the contacts does not
                // matter.
                if (!isRope || !clothOnGround) {
                    lastActorOnGround = engine::Ref<engine::ParticleActor>(owner.actor);
                    lastGroundTouched = engine::Ref<engine::GameObject>(&object);
                }
                clothOnGround = clothOnGround || !isRope;
                if (Ground* g = Ground::Instance.Get()) g->OnTouchGround();
            }
        }
        // With several positioners on the line, each gets its own particle, but only the last in
        // the list is remembered for hiding later.
        for (const Nearest& n : nearest) {
            clothesHangPositioner = engine::Ref<ClothesHangPositioner>(n.positioner);
            if (n.positioner) n.positioner->UpdateCenterParticleIndex(n.index);
            indexParticleTouchingRope = n.index;
        }
    }
    if (actorsTouchingGround.empty())
        if (Ground* g = Ground::Instance.Get()) g->OnNoTouchGround();
    if (indexParticleTouchingRope == -1) {
        if (ClothesHangPositioner* p = clothesHangPositioner.Get()) p->Hide();
        // Forgetting the positioner makes Hide run once on leaving the line, not on each step
        // spent away from it.
        clothesHangPositioner.Reset();
    }
}

void Ground::Awake() { Instance = engine::Ref<Ground>(this); }

void Ground::OnTouchGround() {
    LevelEndCheck* check = LevelEndCheck::Instance.Get();
    if (!check) return;
    // The knock sounds once as something lands, not on every step it lies there.
    if (!check->isTouchingGround)
        if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->thud);
    // Set after the test above; set earlier, it would silence the thud. It also keeps further
    // contacts in the same step quiet.
    check->isTouchingGround = true;
}

void Ground::OnNoTouchGround() {
    if (LevelEndCheck* check = LevelEndCheck::Instance.Get()) check->isTouchingGround = false;
}
