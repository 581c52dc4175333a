#include "game/frame/small_behaviours.h"

#include <algorithm>
#include <cmath>

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace VESK_COMMON {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

void HelperFunctions::Awake() { Instance = engine::Ref<HelperFunctions>(this); }

engine::Vec3 HelperFunctions::RingPosition(engine::Vec3 c, float rho, int32_t i, int32_t n) {
    const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    return {c.x + rho * std::cos(a), 0.0f, c.z + rho * std::sin(a)};
}

void HelperFunctions::SpawnAroundCenterInCircle(int32_t total, float r, float radiusIncrement, int32_t max,
                                                const engine::TemplateRef& prefab,
                                                std::function<void(std::vector<engine::GameObject*>)> callbackFunc,
                                                engine::Vec3 center) {
    agentsSpawned.clear();
    if (max < total) {
        currentCountToSpawn = max;
        countLeftToSpawn = total - max;
    } else {
        currentCountToSpawn = total;
    }
    callbackFuncSpawned = std::move(callbackFunc);
    radius = r;
    StartCoroutine(SpawnAroundCircle(prefab, max, radiusIncrement, center));
}

engine::Routine HelperFunctions::SpawnAroundCircle(engine::TemplateRef prefab, int32_t max, float radiusIncrement,
                                                   engine::Vec3 center) {
    co_await engine::EndOfFrame();
    for (int32_t i = 0; i < currentCountToSpawn && prefab; ++i) {
        engine::GameObject& g = prefab->Instantiate(scene());
        g.transform().SetPosition(RingPosition(center, radius, i, currentCountToSpawn));
        agentsSpawned.push_back(&g);
    }
    if (countLeftToSpawn <= 0) {
        if (callbackFuncSpawned) callbackFuncSpawned(agentsSpawned);
        co_return;
    }
    radius += radiusIncrement;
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

void MoveBetweenTwoPositions::Awake() {
    if (auto* p = position1.Get()) pos1 = p->transform().position(), rot1 = p->transform().rotation();
    if (auto* p = position2.Get()) pos2 = p->transform().position(), rot2 = p->transform().rotation();
    onCleared = UnityAction::Bind(this, &MoveBetweenTwoPositions::Cleared);
    onGameOver = UnityAction::Bind(this, &MoveBetweenTwoPositions::GameOver);
}

void MoveBetweenTwoPositions::OnEnable() { StartListeningLevel({}, onCleared, onGameOver); }

void MoveBetweenTwoPositions::OnDisable() { StopListeningLevel({}, onCleared, onGameOver); }

void MoveBetweenTwoPositions::Update() {
    if (!isMoving) return;
    const engine::Vec3 p = isMovingToPos1 ? pos1 : pos2;
    const engine::Quat q = isMovingToPos1 ? rot1 : rot2;
    transform().SetPosition(engine::MoveTowards(transform().position(), p, speed * engine::Engine::Current().time().delta()));
    transform().SetRotation(q);
    if (glm::length(p - transform().position()) < 0.1f) isMovingToPos1 = !isMovingToPos1;
}

void MoveBetweenTwoPositions::Cleared() { isMoving = false; }
void MoveBetweenTwoPositions::GameOver() { isMoving = false; }

void RotatingScript::Start() { _currentRotation = transform().eulerAngles(); }

void RotatingScript::Update() {
    const engine::Vec3 axis{xRotation, yRotation, zRotation};
    if (glm::length(axis) < 1e-8f) return;
    transform().SetLocalRotation(transform().localRotation() *
                                 glm::angleAxis(glm::radians(SpeedRotation), glm::normalize(axis)));
}

void Test1::Awake() { someListener = UnityAction::Bind(this, &Test1::SomeFunction); }
void Test1::OnEnable() { EventManager::StartListening(EVENT_TYPE::TAPPED_START, someListener); }
void Test1::OnDisable() { EventManager::StopListening(EVENT_TYPE::TAPPED_START, someListener); }
void Test1::SomeFunction() { engine::Log::Info("Some Function"); }

void EventTriggerTest::Update() {
    if (engine::Engine::Current().input().GetKeyDown("q")) EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
}

}  // namespace VESK_COMMON
