/*
 * Runs a train that warns, waits and then drives along a spline, an endless spawner of spline
 * followers, and a splash that sticks to the pulled object. When the object named MainObjectAttach
 * leaves the train's trigger, a coroutine raises warning_, and Update turns that flag into a
 * blinking light until a level event clears it. The splash waits for a rope event and from then on
 * copies the current object's position each frame.
 */
#include "game/puller/scenery.h"

#include <algorithm>

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/frame/sound_manager.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_holder.h"
#include "particles/components/solver_components.h"

using engine::Vec3;

// The actions are members, bound once, so that OnEnable and OnDisable hand over the same three.
// They must be bound before OnEnable uses them.
void TrainEngineController::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &TrainEngineController::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &TrainEngineController::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &TrainEngineController::GameOver);
}

void TrainEngineController::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }
void TrainEngineController::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

void TrainEngineController::Start() {
    follower = engine::Ref<engine::SplineFollower>(GetComponent<engine::SplineFollower>());
}

void TrainEngineController::OnTriggerExit(engine::Collider& other) {
    // The match is by object name, so renaming that object in a scene would leave the train
    // standing.
    if (other.gameObject().name() == "MainObjectAttach") StartCoroutine(WaitAndMove());
}

void TrainEngineController::Horn() {
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get(); sound && horn) sound->PlaySfx(horn);
}

// The warning starts with the wait, so the player sees and hears the train
// coming for the whole time it takes to reach the crossing.
engine::Routine TrainEngineController::WaitAndMove() {
    // Another exit during the warning neither restarts the blinking nor sounds this first horn
    // again.
    if (!warning_) {
        warning_ = true;
        blinkClock_ = 0;
        Horn();
        engine::Engine::Current().trace().Emit("train", {{"name", gameObject().name()}, {"action", "warning"}});
    }
    co_await engine::WaitForSeconds(timeToWaitBeforeMoving);
    if (auto* f = follower.Get()) f->speed = speed;
    Horn();
    engine::Engine::Current().trace().Emit("train", {{"name", gameObject().name()}, {"speed", speed}});
}

void TrainEngineController::Update() {
    engine::GameObject* light = warningLight.Get();
    if (!light) return;
    bool on = false;
    if (warning_) {
        blinkClock_ += engine::Engine::Current().time().delta();
        // Whole intervals are counted and the even ones are lit: at 0.3 s, a clock of 0.25 gives 0
        // and on, 0.45 gives 1 and off, 0.7 gives 2 and on. An interval of zero or less means a
        // steady light and avoids the division.
        on = blinkSeconds <= 0 || static_cast<int>(blinkClock_ / blinkSeconds) % 2 == 0;
    }
    // Without a warning `on` is false, so this also puts the light out when the level ends.
    // SetActive is called only on a change.
    if (light->activeSelf() != on) light->SetActive(on);
}

void TrainEngineController::Started() {}
// The follower's speed is left alone, so a train already under way drives on after a win, while
// GameOver stops it.
void TrainEngineController::Cleared() { warning_ = false; }

void TrainEngineController::GameOver() {
    warning_ = false;
    if (auto* f = follower.Get()) f->speed = 0;
}

void SplineSpawner::Start() {
    spline = engine::Ref<engine::Spline>(GetComponent<engine::Spline>());
    StartCoroutine(Spawn());
}

engine::Routine SplineSpawner::Spawn() {
    // One copy every timeToNext seconds for as long as the spawner runs.
    for (;;) {
        // Waiting comes before the empty check on purpose: with no templates, `continue` would
        // otherwise loop without ever yielding and hang the game. It also delays the first copy by
        // timeToNext.
        co_await engine::WaitForSeconds(timeToNext);
        if (templates.empty()) continue;
        const int index = engine::Engine::Current().random().Range(0, static_cast<int>(templates.size()));
        if (const engine::TemplateRef& chosen = templates[static_cast<size_t>(index)]) {
            engine::GameObject& copy = chosen->Instantiate(scene());
            // The copy is given this spawner's own spline. A template without a follower is still
            // spawned, but gets no path.
            if (auto* f = copy.GetComponent<engine::SplineFollower>()) f->SetSpline(spline.Get());
        }
    }
}

void WaterSplasher::OnEnable() {
    RopeHolder::OnAddedRope.Subscribe(
        engine::Listener<Vec3, engine::GameObject*>::Bind(this, &WaterSplasher::StartFollowing));
}

void WaterSplasher::OnDisable() {
    RopeHolder::OnAddedRope.Unsubscribe(
        engine::Listener<Vec3, engine::GameObject*>::Bind(this, &WaterSplasher::StartFollowing));
}

// The crate's first pull through the water splashes; later ropes find it splashing already.
void WaterSplasher::StartFollowing(Vec3, engine::GameObject*) {
    if (!isFollowing)
        if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->splash);
    isFollowing = true;
}

void WaterSplasher::Update() {
    if (!isFollowing) return;
    // Looked up each frame, so the splash moves over to whichever object is current and stays
    // where it was when there is none.
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    ObjectToPull* object = registry ? registry->currentObjectToPull.Get() : nullptr;
    if (object) transform().SetPosition(object->transform().position());
}
