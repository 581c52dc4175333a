#pragma once
// The frame's kit of small behaviours: ring layouts and spawning, an object
// shuttling between two poses until the level ends, a spinner, and two
// debugging hooks on the event bus.

#include <functional>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "game/frame/event_manager.h"

namespace VESK_COMMON {

class HelperFunctions : public engine::Behaviour {
public:
    static inline engine::Ref<HelperFunctions> Instance;

    int32_t currentCountToSpawn = 0;
    int32_t countLeftToSpawn = 0;
    float radius = 0;
    std::function<void(std::vector<engine::GameObject*>)> callbackFuncSpawned;
    std::vector<engine::GameObject*> agentsSpawned;
    int32_t currentCount = 0;
    int32_t countLeft = 0;
    std::function<void(std::vector<engine::Vec3>)> callbackFuncPositions;
    std::vector<engine::Vec3> positionsAroundCenter;

    void Awake() override;

    // Spawns `total` copies of `prefab` in rings around `center`, one ring per frame.
    void SpawnAroundCenterInCircle(int32_t totalNumObjectsToSpawn, float r, float radiusIncrement,
                                   int32_t maxNumObjectsInRadius, const engine::TemplateRef& prefab,
                                   std::function<void(std::vector<engine::GameObject*>)> callbackFunc,
                                   engine::Vec3 center);
    engine::Routine SpawnAroundCircle(engine::TemplateRef prefab, int32_t maxNumObjectsInRadius, float radiusIncrement,
                                      engine::Vec3 center);
    // Lays out `total` points in rings around `centerPos` at once.
    void PositionsAroundCenterInCircle(int32_t totalNumObjects, float r, float radiusIncrement,
                                       int32_t maxNumObjectsInRadius,
                                       std::function<void(std::vector<engine::Vec3>)> callbackFunc,
                                       engine::Vec3 centerPos);
    void PositionsAroundCircle(int32_t maxNumObjectsInRadius, float radiusIncrement, engine::Vec3 centerPos);

    // Point i of a ring of n at radius rho around c, on the y = 0 plane.
    static engine::Vec3 RingPosition(engine::Vec3 c, float rho, int32_t i, int32_t n);
};

class MoveBetweenTwoPositions : public engine::Behaviour {
public:
    UnityAction onCleared, onGameOver;
    engine::Ref<engine::GameObject> position1;
    engine::Ref<engine::GameObject> position2;
    float speed = 2;
    engine::Vec3 pos1{0}, pos2{0};
    engine::Quat rot1{1, 0, 0, 0}, rot2{1, 0, 0, 0};
    bool isMovingToPos1 = true;
    bool isMoving = true;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Cleared();
    void GameOver();
};

class RotatingScript : public engine::Behaviour {
public:
    float xRotation = 0, yRotation = 0, zRotation = 0;
    float SpeedRotation = 5;
    engine::Vec3 _currentRotation{0};

    void Start() override;
    void Update() override;
};

class Test1 : public engine::Behaviour {
public:
    UnityAction someListener;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void SomeFunction();
};

class EventTriggerTest : public engine::Behaviour {
public:
    void Update() override;
};

}  // namespace VESK_COMMON
