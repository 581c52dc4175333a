#pragma once
// The frame's kit of small behaviours: ring layouts and spawning, stretching a
// flat quad or a box between two points, an object shuttling between two poses
// until the level ends, a spinner, a health bar, two debugging hooks on the
// event bus and a tween test.

#include <functional>
#include <string>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/progress_bar.h"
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

    // Places the object (a flat Quad MeshRenderer: the game's sprite) midway
    // between the points with its right axis along them (reversed with
    // _mirrorZ) and returns the local scale that makes it span them.
    engine::Vec3 GetScaleToSetForSpriteBetweenTwoPoints(engine::GameObject& _sprite, engine::Vec3 _initialPosition,
                                                        engine::Vec3 _finalPosition, bool _mirrorZ);
    // The same for a box drawn by a MeshRenderer.
    engine::Vec3 GetScaleToSetForCubeBetweenTwoPoints(engine::GameObject& cube, engine::Vec3 _initialPosition,
                                                      engine::Vec3 _finalPosition, bool _mirrorZ);
};

class MoveBetweenTwoPositions : public engine::Behaviour {
public:
    Action onCleared, onGameOver;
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
    Action someListener;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void SomeFunction();
};

class EventTriggerTest : public engine::Behaviour {
public:
    void Update() override;
};

class HealthBar : public engine::Behaviour {
public:
    static inline engine::Ref<HealthBar> Instance;

    engine::Ref<engine::ui::ProgressBar> healthBar;

    void Awake() override;
    // Lowers the bar by `value` percent of a full bar.
    void ReduceHealth(float value);
    // The same for a button binding, whose argument is text ("10"); a text that is no number is logged.
    void ReduceHealth(const std::string& value);
};

}  // namespace VESK_COMMON

// Moves its object to the target's position over `time` seconds, linearly, from its first frame.
class TweenMoveTest : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    float time = 0;

    void Start() override;
};
