/*
 * Holds small components and the layout helpers that other game code calls. A ring request stores
 * its counters, radius and callback in HelperFunctions' fields, and a second method uses them up
 * ring by ring, at once for points and over several frames for spawned objects. Both kinds of
 * request share one radius field, so let one finish before starting another. HelperFunctions and
 * HealthBar publish themselves through a static Instance in Awake and can't be reached that way
 * earlier. Components that hear events bind their Action once in Awake, then subscribe and
 * unsubscribe with it as they are enabled and disabled.
 */
#include "game/frame/small_behaviours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "game/frame/field_check.h"

namespace VESK_COMMON {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

void HelperFunctions::Awake() { Instance = engine::Ref<HelperFunctions>(this); }

// Point 0 lies on the +x side and later points turn towards +z; c.y is ignored. With c = (1, 5,
// 3), rho = 2, i = 1 and n = 4 the angle is a quarter turn, giving about (1, 0, 5). n must not be
// 0; the callers' loops ensure this, as they run only while i < n.
engine::Vec3 HelperFunctions::RingPosition(engine::Vec3 c, float rho, int32_t i, int32_t n) {
    const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    return {c.x + rho * std::cos(a), 0.0f, c.z + rho * std::sin(a)};
}

// Sets up the first ring and leaves the rest to the coroutine. For total = 10 and max = 4 the
// rings hold 4, 4 and 2 objects, at radii r, r + radiusIncrement and r + 2 * radiusIncrement. max
// must be above 0, or the remaining count never shrinks.
void HelperFunctions::SpawnAroundCenterInCircle(int32_t total, float r, float radiusIncrement, int32_t max,
                                                const engine::TemplateRef& prefab,
                                                std::function<void(std::vector<engine::GameObject*>)> callbackFunc,
                                                engine::Vec3 center) {
    agentsSpawned.clear();
    if (max < total) {
        currentCountToSpawn = max;
        countLeftToSpawn = total - max;
    } else {
        // One ring holds them all; countLeftToSpawn keeps the 0 it starts with or that a finished
        // run leaves.
        currentCountToSpawn = total;
    }
    callbackFuncSpawned = std::move(callbackFunc);
    radius = r;
    StartCoroutine(SpawnAroundCircle(prefab, max, radiusIncrement, center));
}

// Spawns one ring, then starts itself again for the next until nothing is left. The prefab is
// taken by value because the coroutine outlives the call that started it, and with it the caller's
// reference.
engine::Routine HelperFunctions::SpawnAroundCircle(engine::TemplateRef prefab, int32_t max, float radiusIncrement,
                                                   engine::Vec3 center) {
    co_await engine::EndOfFrame();
    // An empty prefab spawns nothing, yet the counters still run down, so the callback is reached
    // with an empty list.
    for (int32_t i = 0; i < currentCountToSpawn && prefab; ++i) {
        engine::GameObject& g = prefab->Instantiate(scene());
        g.transform().SetPosition(RingPosition(center, radius, i, currentCountToSpawn));
        agentsSpawned.push_back(&g);
    }
    if (countLeftToSpawn <= 0) {
        // Called once, after the last ring; the list is passed by value, so the callee may alter
        // its own copy.
        if (callbackFuncSpawned) callbackFuncSpawned(agentsSpawned);
        co_return;
    }
    radius += radiusIncrement;
    // Continuing the 10 by 4 example: 6 are left after the first ring, so this takes 4 and leaves
    // 2, then takes 2 and leaves 0.
    currentCountToSpawn = std::min(max, countLeftToSpawn);
    countLeftToSpawn -= currentCountToSpawn;
    StartCoroutine(SpawnAroundCircle(prefab, max, radiusIncrement, center));
}

void HelperFunctions::PositionsAroundCenterInCircle(int32_t total, float r, float radiusIncrement, int32_t max,
                                                    std::function<void(std::vector<engine::Vec3>)> callbackFunc,
                                                    engine::Vec3 centerPos) {
    positionsAroundCenter.clear();
    if (max < total) {
        currentCount = max;
        countLeft = total - max;
    } else {
        currentCount = total;
    }
    callbackFuncPositions = std::move(callbackFunc);
    radius = r;
    PositionsAroundCircle(max, radiusIncrement, centerPos);
}

// Uses the same ring arithmetic as the spawning, but in a plain loop, so the callback has run
// before PositionsAroundCenterInCircle returns. The loop ends when countLeft reaches 0, since the
// next ring's count is then 0 too. A total of 0 still calls back, with an empty list.
void HelperFunctions::PositionsAroundCircle(int32_t max, float radiusIncrement, engine::Vec3 centerPos) {
    while (currentCount > 0) {
        for (int32_t i = 0; i < currentCount; ++i)
            positionsAroundCenter.push_back(RingPosition(centerPos, radius, i, currentCount));
        radius += radiusIncrement;
        currentCount = std::min(max, countLeft);
        countLeft -= currentCount;
    }
    if (callbackFuncPositions) callbackFuncPositions(positionsAroundCenter);
}

namespace {

// Steps 1 to 4 of stretching an object between two points; `what` names the caller in a log line.
engine::Vec3 StretchBetween(engine::GameObject& object, engine::Vec3 from, engine::Vec3 to, bool mirror,
                            const char* what) {
    const engine::MeshRenderer* renderer = object.GetComponent<engine::MeshRenderer>();
    if (!renderer) {
        engine::Log::Error(std::string("HelperFunctions.") + what + ": object \"" + object.name() +
                           "\" has no MeshRenderer to measure");
        // The current scale is returned so that a caller assigning the result changes nothing.
        return object.transform().localScale();
    }
    const float w = renderer->bounds().size.x;  // measured before the object moves
    engine::Transform& t = object.transform();
    t.SetPosition((from + to) * 0.5f);
    // When both points coincide there is no direction to normalize, so the object keeps its
    // rotation and the returned x scale is 0.
    const engine::Vec3 along = to - from;
    // Setting the right axis turns the object by the shortest arc from +x, as host engines do.
    if (glm::length(along) > 0) {
        t.SetRotation(engine::FromToRotation(engine::kRight, glm::normalize(along)));
        // Reads the right axis just set and points it the opposite way, so this must follow the
        // first SetRotation.
        if (mirror) t.SetRotation(engine::FromToRotation(engine::kRight, -t.right()));
    }
    // Only x is stretched: points 6 apart and a measured width of 2 give (3, 1, 1). Applying the
    // scale is left to the caller.
    return {glm::length(along) / w, 1, 1};
}

}  // namespace

engine::Vec3 HelperFunctions::GetScaleToSetForSpriteBetweenTwoPoints(engine::GameObject& _sprite,
                                                                     engine::Vec3 _initialPosition,
                                                                     engine::Vec3 _finalPosition, bool _mirrorZ) {
    return StretchBetween(_sprite, _initialPosition, _finalPosition, _mirrorZ,
                          "GetScaleToSetForSpriteBetweenTwoPoints");
}

engine::Vec3 HelperFunctions::GetScaleToSetForCubeBetweenTwoPoints(engine::GameObject& cube,
                                                                   engine::Vec3 _initialPosition,
                                                                   engine::Vec3 _finalPosition, bool _mirrorZ) {
    return StretchBetween(cube, _initialPosition, _finalPosition, _mirrorZ, "GetScaleToSetForCubeBetweenTwoPoints");
}

// Copies the poses of both markers once, so moving a marker later has no effect on the path. A
// marker that isn't set leaves its pose at the origin, unturned.
void MoveBetweenTwoPositions::Awake() {
    if (auto* p = position1.Get()) pos1 = p->transform().position(), rot1 = p->transform().rotation();
    if (auto* p = position2.Get()) pos2 = p->transform().position(), rot2 = p->transform().rotation();
    onCleared = Action::Bind(this, &MoveBetweenTwoPositions::Cleared);
    onGameOver = Action::Bind(this, &MoveBetweenTwoPositions::GameOver);
}

void MoveBetweenTwoPositions::OnEnable() { StartListeningLevel({}, onCleared, onGameOver); }

void MoveBetweenTwoPositions::OnDisable() { StopListeningLevel({}, onCleared, onGameOver); }

// Heads for one pose at `speed` units per second and takes on that pose's rotation at once,
// without blending. Within 0.1 of the goal it switches to the other pose, so it turns back
// slightly before or at the exact point.
void MoveBetweenTwoPositions::Update() {
    if (!isMoving) return;
    const engine::Vec3 p = isMovingToPos1 ? pos1 : pos2;
    const engine::Quat q = isMovingToPos1 ? rot1 : rot2;
    transform().SetPosition(
        engine::MoveTowards(transform().position(), p, speed * engine::Engine::Current().time().delta()));
    transform().SetRotation(q);
    if (glm::length(p - transform().position()) < 0.1f) isMovingToPos1 = !isMovingToPos1;
}

void MoveBetweenTwoPositions::Cleared() { isMoving = false; }
void MoveBetweenTwoPositions::GameOver() { isMoving = false; }

void RotatingScript::Start() { _currentRotation = transform().eulerAngles(); }

// Turns the object about an axis in its own space, by SpeedRotation degrees per call. Only the
// axis's direction counts, so (0, 2, 0) turns it just as (0, 1, 0) does.
void RotatingScript::Update() {
    const engine::Vec3 axis{xRotation, yRotation, zRotation};
    // A zero axis can't be normalized, so it means no rotation.
    if (glm::length(axis) < 1e-8f) return;
    transform().SetLocalRotation(transform().localRotation() *
                                 glm::angleAxis(glm::radians(SpeedRotation), glm::normalize(axis)));
}

void Test1::Awake() { someListener = Action::Bind(this, &Test1::SomeFunction); }
void Test1::OnEnable() { EventManager::StartListening(EVENT_TYPE::TAPPED_START, someListener); }
void Test1::OnDisable() { EventManager::StopListening(EVENT_TYPE::TAPPED_START, someListener); }
void Test1::SomeFunction() { engine::Log::Info("Some Function"); }

// Pressing q raises TAPPED_START, which an enabled Test1 answers with a log line.
void EventTriggerTest::Update() {
    if (engine::Engine::Current().input().GetKeyDown("q")) EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
}

void HealthBar::Awake() {
    Instance = engine::Ref<HealthBar>(this);
    healthBar =
        engine::Ref<engine::ui::ProgressBar>(gameObject().GetComponentInChildren<engine::ui::ProgressBar>(true));
    if (!healthBar) engine::Log::Error(WhereIs(*this, "HealthBar") + ": no ProgressBar among the object's children");
}

// Without a bar this does nothing; Awake has already logged that it is missing.
void HealthBar::ReduceHealth(float value) {
    if (engine::ui::ProgressBar* bar = healthBar.Get()) bar->Decrease(value);
}

void HealthBar::ReduceHealth(const std::string& value) {
    char* end = nullptr;
    const float percent = std::strtof(value.c_str(), &end);
    // The whole text must be a finite number: "10" passes, "10%" stops at the percent sign and is
    // refused, and "inf" parses but isn't finite. Empty text needs its own test, since parsing it
    // also ends on the terminator.
    if (value.empty() || *end != '\0' || !std::isfinite(percent)) {
        engine::Log::Error(WhereIs(*this, "HealthBar.ReduceHealth") + ": argument \"" + value + "\" is not a number");
        return;
    }
    ReduceHealth(percent);
}

}  // namespace VESK_COMMON

void TweenMoveTest::Start() {
    // Start is the only place that begins the move, so a target that isn't set by then means no
    // move at all.
    if (engine::GameObject* goal = target.Get())
        engine::tween::MoveTo(transform(), goal->transform().position(), time).SetEase(engine::Ease::Linear);
}
