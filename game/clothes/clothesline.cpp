/*
 * Prepares the clothesline for play and records which of its particles are taken. RopeClothesline
 * does its work in Start: it hands the rope to the enabled attachers, has MockPegs lay a peg on
 * each active particle, and then sets the collision handler's ready flag, so those singletons must
 * have passed their Awake by then. Afterwards its Update drives the solver's gravity from the time
 * spent touching the ground. ClotheslineParticlesStatus is a plain list that the hanging code
 * fills and the pose choice reads before it offers a place.
 */
#include "game/clothes/clothesline.h"

#include <algorithm>
#include <cctype>

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/clothes/collision_handler.h"
#include "game/clothes/mock_positioner.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "game/frame/field_check.h"
#include "game/frame/game_state.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace clothes {
// Also false while no state manager exists.
bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

// Digits are dropped and a capital after the first kept letter starts a new word, so "RedShirt2"
// gives "red shirt". An empty or all-digit name gives "garment".
std::string GarmentWord(const std::string& positionerName) {
    std::string word;
    for (char c : positionerName) {
        if (std::isdigit(static_cast<unsigned char>(c))) continue;
        if (std::isupper(static_cast<unsigned char>(c)) && !word.empty()) word += ' ';
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word.empty() ? "garment" : word;
}
}  // namespace clothes

void RopeClothesline::Awake() { Instance = engine::Ref<RopeClothesline>(this); }

void RopeClothesline::Start() {
    CreateRope();
    solver = engine::Ref<engine::ParticleSolver>(gameObject().GetComponentInParent<engine::ParticleSolver>());
}

void RopeClothesline::CreateRope() {
    engine::RopeActor* rope = clothesLineRope.Get();
    if (!VESK_COMMON::CheckSet(*this, clothesLineRope, "RopeClothesline.clothesLineRope")) return;
    cursor = engine::Ref<engine::RopeCursor>(rope->gameObject().GetComponent<engine::RopeCursor>());
    hasBeenMade = true;
    for (MockClothesLineAttach* attach : scene().FindObjectsOfType<MockClothesLineAttach>())
        if (attach->enabled()) attach->SetUp(rope);
    if (MockPegs* pegs = MockPegs::Instance.Get()) pegs->CreatePegsAtRopeParticles(*rope);
    if (SolverCollisionHandler* handler = SolverCollisionHandler::Instance.Get()) handler->isReady = true;
    engine::Engine::Current().trace().Emit("clothes", {{"action", "line"}, {"particles", rope->activeParticleCount()}});
}

void RopeClothesline::Update() {
    engine::ParticleSolver* s = solver.Get();
    if (!s) return;
    const LevelEndCheck* check = LevelEndCheck::Instance.Get();
    // Without an end check t is 0 and the pull is 5 downwards; with a touching time of 2 it is 7,
    // so the line sags more the longer something lies on the ground.
    const float t = check ? check->currentTimeTouchingGround : 0;
    s->solver().parameters.gravity = {0, -(5 + t), 0};
    s->gravity = s->solver().parameters.gravity;
}

void RopeClothesline::WeakenRope() {
    engine::ParticleSolver* s = solver.Get();
    if (!s) return;
    if (auto* updater = s->gameObject().GetComponent<engine::SolverUpdater>()) updater->substeps = 3;
}

void RopeClothesline::DropRope() {
    engine::RopeActor* rope = clothesLineRope.Get();
    if (!rope) return;
    for (engine::ParticleAttachment* a : rope->gameObject().GetComponents<engine::ParticleAttachment>())
        a->SetEnabled(false);
    engine::Engine::Current().trace().Emit("clothes", {{"action", "line dropped"}});
}

void ClotheslineParticlesStatus::Awake() { Instance = engine::Ref<ClotheslineParticlesStatus>(this); }

// Duplicates and numbers off the rope are accepted: the list is searched by value, so they change
// no answer about a real particle.
void ClotheslineParticlesStatus::AddParticleUnavilable(int32_t index) {
    clotheslineParticlesNotAvailableForHanging.push_back(index);
}

bool ClotheslineParticlesStatus::IsTaken(int32_t index) const {
    const auto& r = clotheslineParticlesNotAvailableForHanging;
    return std::find(r.begin(), r.end(), index) != r.end();
}

bool ClotheslineParticlesStatus::DoesAnyUnAvialableParticleFallsInBetween(int32_t left, int32_t right) const {
    for (int32_t i = left; i <= right; ++i)
        if (IsTaken(i)) return true;
    return false;
}

void MockPegs::Awake() { Instance = engine::Ref<MockPegs>(this); }

void MockPegs::CreatePegsAtRopeParticles(engine::RopeActor& rope) {
    if (!pegTemplate) {
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "MockPegs.pegTemplate") + ": not set (the scene must link it)");
        return;
    }
    engine::ParticleSolver* s = rope.solver();
    // Here a counts within the rope actor while si addresses the solver's arrays. The position
    // lookup needs si, and the peg is told both. Without a solver the pegs are still made but not
    // moved.
    for (int a = 0; a < rope.activeParticleCount(); ++a) {
        const int si = rope.solverIndices()[static_cast<size_t>(a)];
        engine::GameObject& peg = pegTemplate->Instantiate(scene());
        if (s) peg.transform().SetPosition(s->GetPosition(si));
        if (MockPeg* m = peg.GetComponent<MockPeg>()) m->SetUp(a, si);
    }
}
