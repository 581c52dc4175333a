#include "game/frame/register.h"

#include "engine/content/registry.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/frame/sound_manager.h"
#include "game/frame/cameras.h"
#include "game/frame/small_behaviours.h"

namespace VESK_COMMON {

void RegisterFrameTypes(engine::TypeRegistry& registry) {
    engine::RegisterEnum<GAME_STATE>({{"TITLE", GAME_STATE::TITLE},
                                      {"CHECKLIST", GAME_STATE::CHECKLIST},
                                      {"INITIAL_DIALOGUE", GAME_STATE::INITIAL_DIALOGUE},
                                      {"GAME_ACTIVE", GAME_STATE::GAME_ACTIVE},
                                      {"GAME_OVER", GAME_STATE::GAME_OVER},
                                      {"LEVEL_CLEAR", GAME_STATE::LEVEL_CLEAR}});
    engine::RegisterEnum<EVENT_TYPE>({{"TAPPED_START", EVENT_TYPE::TAPPED_START},
                                      {"LEVEL_CLEAR", EVENT_TYPE::LEVEL_CLEAR},
                                      {"GAME_OVER", EVENT_TYPE::GAME_OVER},
                                      {"TUTORIAL_HIDE", EVENT_TYPE::TUTORIAL_HIDE}});

    registry.Type<EventManager>("EventManager");
    registry.Type<GameStateManager>("GameStateManager")
        .Field("gameState", &GameStateManager::gameState)
        .Requires("SoundManager")
        .Requires("EventManager");
    registry.Type<GameManager>("GameManager")
        .Field("keyLevelNumber", &GameManager::keyLevelNumber)
        .Field("turnInterval", &GameManager::turnInterval)
        .Field("imageScrollPanel", &GameManager::imageScrollPanel)
        .Field("totalNumOfLevels", &GameManager::totalNumOfLevels)
        .Field("canvasPullerUI", &GameManager::canvasPullerUI)
        .Field("levelNum", &GameManager::levelNum)
        .Requires("EventManager");
    registry.Type<SceneLoader>("SceneLoader");
    registry.Type<SoundManager>("SoundManager")
        .Field("sfxSource", &SoundManager::sfxSource)
        .Field("bgmSource", &SoundManager::bgmSource)
        .Field("lowPitchRange", &SoundManager::lowPitchRange)
        .Field("highPitchRange", &SoundManager::highPitchRange)
        .Field("cutRope", &SoundManager::cutRope)
        .Field("win", &SoundManager::win)
        .Field("lose", &SoundManager::lose)
        .Field("collect", &SoundManager::collect)
        .Method("PlaySfx", static_cast<void (SoundManager::*)()>(&SoundManager::PlaySfx))
        .Method("StopSfx", &SoundManager::StopSfx)
        .Method("PlayMusic", &SoundManager::PlayMusic)
        .Method("StopMusic", &SoundManager::StopMusic);

    registry.Type<CameraManager>("CameraManager")
        .Field("startCam", &CameraManager::startCam)
        .Field("mainCam", &CameraManager::mainCam)
        .Field("endCam", &CameraManager::endCam)
        .Requires("EventManager");
    registry.Type<::CameraController>("CameraController")
        .Field("view", &::CameraController::view)
        .Field("transitionSpeed", &::CameraController::transitionSpeed)
        .Method("ZoomIn", &::CameraController::ZoomIn)
        .Method("ZoomOut", &::CameraController::ZoomOut);
    registry.Type<Billboard>("Billboard");

    registry.Type<HelperFunctions>("HelperFunctions");
    registry.Type<MoveBetweenTwoPositions>("MoveBetweenTwoPositions")
        .Field("position1", &MoveBetweenTwoPositions::position1)
        .Field("position2", &MoveBetweenTwoPositions::position2)
        .Field("speed", &MoveBetweenTwoPositions::speed)
        .Field("isMovingToPos1", &MoveBetweenTwoPositions::isMovingToPos1)
        .Field("isMoving", &MoveBetweenTwoPositions::isMoving)
        .Requires("EventManager");
    registry.Type<RotatingScript>("RotatingScript")
        .Field("xRotation", &RotatingScript::xRotation)
        .Field("yRotation", &RotatingScript::yRotation)
        .Field("zRotation", &RotatingScript::zRotation)
        .Field("SpeedRotation", &RotatingScript::SpeedRotation);
    registry.Type<Test1>("Test1").Requires("EventManager");
    registry.Type<EventTriggerTest>("EventTriggerTest").Requires("EventManager");
}

}  // namespace VESK_COMMON
