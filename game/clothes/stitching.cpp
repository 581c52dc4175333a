/*
 * Joins clothing to the rope and decides from the result whether the level is cleared or lost.
 * ClothingStitcher makes one stitch per call and announces the garment; LevelEndCheck counts the
 * different garments, then runs one timer towards a clear and another towards a loss by ground
 * contact. ClothesRoomCheck can end the level sooner, when a garment still waiting fits nowhere on
 * the line. These checks stand still while the game is not active. Stitchable is separate: it
 * joins two actors when their colliders meet.
 */
#include "game/clothes/stitching.h"

#include <algorithm>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/collision_handler.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

using engine::Listener;

void ClothingStitcher::Awake() { Instance = engine::Ref<ClothingStitcher>(this); }

// StitchToRope takes the garment and the particle group from members, so both are set before it is
// called. The group lookup covers corner values 4 to 11, both ends included.
void ClothingStitcher::Stitch(CLOTHING_ATTACH_CORNER clothingAttachCorner, int32_t ropeParticleIndex,
                              ClothingActorSetup* clothingActor) {
    clothingActorSetup = engine::Ref<ClothingActorSetup>(clothingActor);
    const int corner = static_cast<int>(clothingAttachCorner);
    if (clothingActor && corner >= 4 && corner <= 11) particleGroup = clothingActor->GroupOf(clothingAttachCorner);
    StitchToRope(ropeParticleIndex);
}

// Everything is checked before the component is added, so a refused stitch leaves nothing on the
// line and raises no event. A garment fixed at two corners goes through here twice and is
// announced twice.
void ClothingStitcher::StitchToRope(int32_t ropeParticleIndex) {
    RopeClothesline* line = RopeClothesline::Instance.Get();
    ClothingActorSetup* setup = clothingActorSetup.Get();
    if (!line || !setup || !particleGroup || particleGroup->particleIndices.empty()) return;
    auto& stitcher = line->gameObject().AddComponent<engine::ParticleStitcher>();
    stitcher.actor1 = engine::Ref<engine::ParticleActor>(line->clothesLineRope.Get());
    stitcher.actor2 = engine::Ref<engine::ParticleActor>(setup->actor());
    stitcher.AddStitch(ropeParticleIndex, particleGroup->particleIndices[0]);
    stitcher.PushDataToSolver();
    OnStitched.Raise(&setup->gameObject());
}

void LevelEndCheck::Awake() { Instance = engine::Ref<LevelEndCheck>(this); }

void LevelEndCheck::OnEnable() {
    ClothingStitcher::OnStitched.Subscribe(Listener<engine::GameObject*>::Bind(this, &LevelEndCheck::HungClothing));
}

void LevelEndCheck::OnDisable() {
    ClothingStitcher::OnStitched.Unsubscribe(Listener<engine::GameObject*>::Bind(this, &LevelEndCheck::HungClothing));
}

void LevelEndCheck::HungClothing(engine::GameObject* clothing) {
    engine::Ref<engine::GameObject> ref(clothing);
    // A garment is announced once per stitch but must count once. With a total of 2, a shirt
    // stitched at two corners still counts 1, and the next garment brings it to 2.
    if (std::find(allClothesHung.begin(), allClothesHung.end(), ref) == allClothesHung.end())
        allClothesHung.push_back(ref);
    const ClothesLevelData* data = ClothesLevelData::Instance.Get();
    if (data && data->totalClothesToHang == static_cast<int32_t>(allClothesHung.size()) && !isTouchingGround)
        doFinalCheck = true;
}

void LevelEndCheck::Update() {
    // Neither timer advances while the game is not active, so a pause costs the player no ground
    // time.
    if (!clothes::GameActive()) return;
    const float dt = engine::Engine::Current().time().delta();
    // Traces only the change between touching and not touching, rather than every frame.
    if (isTouchingGround != tracedTouching_) {
        tracedTouching_ = isTouchingGround;
        engine::Engine::Current().trace().Emit(
            "clothes",
            {{"action", "ground"}, {"touching", isTouchingGround}, {"groundTime", currentTimeTouchingGround}});
    }
    // Every garment hung and nothing on the ground: the clear's timer runs. A last stitch made
    // while something lay on the ground arms it here once that has lifted (no stitch is left to).
    const ClothesLevelData* data = ClothesLevelData::Instance.Get();
    if (!doFinalCheck && !isTouchingGround && data && !allClothesHung.empty() &&
        data->totalClothesToHang == static_cast<int32_t>(allClothesHung.size()))
        doFinalCheck = true;
    if (doFinalCheck) {
        // Contact sends the clear timer back to a single frame's time but leaves the check armed.
        // With a limit of 3, two quiet seconds followed by a touch count for nothing, and the full
        // wait starts over once the ground is clear.
        if (isTouchingGround) currentTimeFinalCheck = 0;
        currentTimeFinalCheck += dt;
        if (currentTimeFinalCheck >= timeToCheckIfNoClothingTouchingGround)
            VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    }
    if (isTouchingGround) {
        // Update only ever adds to this time and does not reset it when contact ends, so separate
        // touches add up here.
        currentTimeTouchingGround += dt;
        RopeClothesline* line = RopeClothesline::Instance.Get();
        // The rope weakens during the last fifth of the allowed time, as a warning. With a limit
        // of 5 it starts past 4 and the level is lost past 5. WeakenRope is called every frame in
        // that span, while the trace is sent once.
        if (currentTimeTouchingGround > 0.8f * timeToCheckIfClothingTouchingGround && line) {
            line->WeakenRope();
            if (!tracedWeakened_) {
                tracedWeakened_ = true;
                engine::Engine::Current().trace().Emit(
                    "clothes", {{"action", "line weakened"}, {"groundTime", currentTimeTouchingGround}});
            }
        }
        // The game is tested again because the clear event above may have ended it in this same
        // frame, and a cleared level must not also be lost.
        if (currentTimeTouchingGround > timeToCheckIfClothingTouchingGround && clothes::GameActive()) {
            if (line) line->DropRope();
            VESK_COMMON::EventManager::LoseLevel(GroundLossReason());
        }
    }
}

// Goes from the least known to the most exact: no actor gives the general wording, the rope is
// named as the line, and a cloth is traced to its garment. If no positioner claims it, the general
// wording returns.
std::string LevelEndCheck::GroundLossReason() const {
    const SolverCollisionHandler* handler = SolverCollisionHandler::Instance.Get();
    const engine::ParticleActor* actor = handler ? handler->lastActorOnGround.Get() : nullptr;
    const engine::GameObject* ground = handler ? handler->lastGroundTouched.Get() : nullptr;
    // The ground object's name decides the wording: a name containing "Hedge" gives the hedge, and
    // any other name, or no ground at all, gives the grass.
    const bool hedge = ground && ground->name().find("Hedge") != std::string::npos;
    const std::string where = hedge ? "a hedge." : "the grass.";
    if (!actor) return "The clothes touched " + where;
    if (dynamic_cast<const engine::RopeActor*>(actor)) return "The line touched " + where;
    // The garment whose positioner hangs this cloth (its clothing is the cloth or holds it).
    for (const engine::GameObject* o = &actor->gameObject(); o;
         o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        for (const ClothesHangPositioner* p : scene().FindObjectsOfType<ClothesHangPositioner>(true))
            if (p->attachedClothing.Get() == o)
                return "The " + clothes::GarmentWord(p->gameObject().name()) + " touched " + where;
        for (const MockClothesPositioner* p : scene().FindObjectsOfType<MockClothesPositioner>(true))
            if (p->attachedClothing.Get() == o)
                return "The " + clothes::GarmentWord(p->gameObject().name()) + " touched " + where;
    }
    return "The clothes touched " + where;
}

// The three actions are bound once and kept, so OnDisable hands back the same ones OnEnable
// registered. Awake therefore has to run first.
void ClothesLevelData::Awake() {
    Instance = engine::Ref<ClothesLevelData>(this);
    onStarted = VESK_COMMON::Action::Bind(this, &ClothesLevelData::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &ClothesLevelData::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &ClothesLevelData::GameOver);
}

void ClothesLevelData::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }
void ClothesLevelData::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

// A waiting garment has room if at least one of its poses fits around at least one rope particle.
// The first garment without room loses the level.
void ClothesRoomCheck::Update() {
    if (!clothes::GameActive()) return;
    const RopeClothesline* line = RopeClothesline::Instance.Get();
    const engine::RopeActor* rope = line ? line->clothesLineRope.Get() : nullptr;
    // Until the line has been made, its particle count can't be used to judge room.
    if (!rope || !line->hasBeenMade) return;
    const int32_t n = rope->activeParticleCount();
    // Positioners in the hidden list are inactive; a hung one has shown its clothing. One that
    // has not run its first frame yet has not taken its poses: they are read from it here.
    for (ClothesHangPositioner* p : scene().FindObjectsOfType<ClothesHangPositioner>(true)) {
        const engine::GameObject* clothing = p->attachedClothing.Get();
        if (!clothing || clothing->activeSelf()) continue;
        // Declared outside the condition because the reference below may point to it and must stay
        // valid through the pose loop.
        std::vector<engine::Ref<MockClothing>> collected;
        if (p->mockClothings.empty()) collected = pose_choice::CollectPoses(p->transform());
        const std::vector<engine::Ref<MockClothing>>& poses = p->mockClothings.empty() ? collected : p->mockClothings;
        // A garment with no poses gives nothing to test, so it is passed over instead of losing
        // the level.
        if (poses.empty()) continue;
        bool fits = false;
        for (const auto& ref : poses) {
            const MockClothing* pose = ref.Get();
            // The two end particles are skipped because a centre needs a neighbour on both sides:
            // with 10 active particles, centres 1 to 8 are tried. The first callback marks a fit
            // and the empty one leaves it false, and the search stops at the first fit.
            for (int32_t c = 1; pose && !fits && c < n - 1; ++c)
                pose->CheckParticlesOnEitherSide(
                    c, [&](const std::vector<int32_t>&) { fits = true; }, [] {});
            if (fits) break;
        }
        if (fits) continue;
        engine::Engine::Current().trace().Emit("clothes", {{"action", "no room"}, {"garment", p->gameObject().name()}});
        VESK_COMMON::EventManager::LoseLevel("No room left for the " + clothes::GarmentWord(p->gameObject().name()) +
                                             ".");
        // One loss is enough; going on could report a second garment for the same level.
        return;
    }
}

void Stitchable::Start() { StartCoroutine(WaitAndBeStitcable()); }

// Runs as a coroutine, so the one-second wait does not hold up the frame.
engine::Routine Stitchable::WaitAndBeStitcable() {
    co_await engine::WaitForSeconds(1);
    canBeStitched = true;
}

// Only an object tagged MainObject sets this off, and only once: hasBeenStitched keeps later
// contacts from adding another stitcher.
void Stitchable::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("MainObject") || hasBeenStitched) return;
    Stitch(other.gameObject().GetComponent<engine::ParticleActor>(), GetComponent<engine::ParticleActor>());
    hasBeenStitched = true;
}

// Joins particle 0 of one actor to particle 0 of the other. The stitcher sits on this object, not
// on the clothesline, and no OnStitched event is raised, so LevelEndCheck does not count it.
void Stitchable::Stitch(engine::ParticleActor* actor1, engine::ParticleActor* actor2) {
    auto& stitcher = gameObject().AddComponent<engine::ParticleStitcher>();
    stitcher.actor1 = engine::Ref<engine::ParticleActor>(actor1);
    stitcher.actor2 = engine::Ref<engine::ParticleActor>(actor2);
    stitcher.AddStitch(0, 0);
    stitcher.PushDataToSolver();
}
