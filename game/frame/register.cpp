/*
 * Tells the engine's type registry which component types, fields and methods scene files can name.
 * RegisterFrameTypes is the one call a caller needs: it registers the enumerations and the core
 * components, then passes the same registry to RegisterScreenTypes and RegisterPresentationTypes.
 * Each component is one chained statement that can pair text names with member pointers and name
 * other types it requires. The functions keep no state of their own; the enumerations go through
 * engine::RegisterEnum, which is not given the registry.
 */
#include "game/frame/register.h"

#include "engine/content/registry.h"
#include "game/frame/animation.h"
#include "game/frame/cameras.h"
#include "game/frame/effects.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/frame/level_bounds.h"
#include "game/frame/menus.h"
#include "game/frame/screens.h"
#include "game/frame/small_behaviours.h"
#include "game/frame/sound_manager.h"

namespace VESK_COMMON {

// A component added to the frame needs a statement here or in one of the two functions called at
// the end. The compiler checks the member pointers but not the strings: renaming a member breaks
// the build here, while a mistyped name still builds.
void RegisterFrameTypes(engine::TypeRegistry& registry) {
    // The list is written by hand, so a new GAME_STATE value has no text name until a pair is
    // added here.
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

    // Registered by name alone, with no fields or methods for a scene to use. Many types below
    // give this name to Requires, so the string has to stay the same in all those places.
    registry.Type<EventManager>("EventManager");
    registry.Type<LevelBounds>("LevelBounds")
        .Field("min", &LevelBounds::min)
        .Field("max", &LevelBounds::max)
        .Field("lossReason", &LevelBounds::lossReason)
        .Requires("GameStateManager");
    // SoundManager is named here before its own registration runs further down, so Requires has to
    // accept a name that the registry has not met yet.
    registry.Type<GameStateManager>("GameStateManager")
        .Field("gameState", &GameStateManager::gameState)
        .Requires("SoundManager")
        .Requires("EventManager");
    // UIManager::OnTapPlayNext reads keyLevelNumber as the key of the stored level number, so a
    // scene that changes it also changes which number that button follows.
    registry.Type<GameManager>("GameManager")
        .Field("keyLevelNumber", &GameManager::keyLevelNumber)
        .Field("turnInterval", &GameManager::turnInterval)
        .Field("imageScrollPanel", &GameManager::imageScrollPanel)
        .Field("totalNumOfLevels", &GameManager::totalNumOfLevels)
        .Field("canvasPullerUI", &GameManager::canvasPullerUI)
        .Field("levelNum", &GameManager::levelNum)
        .Requires("EventManager");
    registry.Type<SceneLoader>("SceneLoader");
    // The static_cast fixes which PlaySfx is meant: the one that takes no arguments. Without a
    // cast, the address of an overloaded method is ambiguous to a template that deduces its type.
    registry.Type<SoundManager>("SoundManager")
        .Field("sfxSource", &SoundManager::sfxSource)
        .Field("bgmSource", &SoundManager::bgmSource)
        .Field("lowPitchRange", &SoundManager::lowPitchRange)
        .Field("highPitchRange", &SoundManager::highPitchRange)
        .Field("cutRope", &SoundManager::cutRope)
        .Field("win", &SoundManager::win)
        .Field("lose", &SoundManager::lose)
        .Field("collect", &SoundManager::collect)
        .Field("throwRope", &SoundManager::throwRope)
        .Field("reel", &SoundManager::reel)
        .Field("tear", &SoundManager::tear)
        .Field("peg", &SoundManager::peg)
        .Field("hang", &SoundManager::hang)
        .Field("turn", &SoundManager::turn)
        .Field("pick", &SoundManager::pick)
        .Field("thud", &SoundManager::thud)
        .Field("button", &SoundManager::button)
        .Field("splash", &SoundManager::splash)
        .Field("whoosh", &SoundManager::whoosh)
        .Method("PlaySfx", static_cast<void (SoundManager::*)()>(&SoundManager::PlaySfx))
        .Method("StopSfx", &SoundManager::StopSfx)
        .Method("PlayMusic", &SoundManager::PlayMusic)
        .Method("StopMusic", &SoundManager::StopMusic);
    registry.Type<LevelMusic>("LevelMusic").Field("clip", &LevelMusic::clip);

    registry.Type<CameraManager>("CameraManager")
        .Field("startCam", &CameraManager::startCam)
        .Field("mainCam", &CameraManager::mainCam)
        .Field("endCam", &CameraManager::endCam)
        .Requires("EventManager");
    // The leading :: names the class in the global namespace; a plain name would find a
    // VESK_COMMON class first if there were one. The registered string carries no namespace, so
    // two classes with the same short name would ask for the same entry.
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
    // The cast picks the form that takes a string, the same shape as GameMenus::OnTapToggle, so
    // the argument arrives as text and not as a number.
    registry.Type<HealthBar>("HealthBar")
        .Method("ReduceHealth", static_cast<void (HealthBar::*)(const std::string&)>(&HealthBar::ReduceHealth));
    registry.Type<::TweenMoveTest>("TweenMoveTest")
        .Field("target", &::TweenMoveTest::target)
        .Field("time", &::TweenMoveTest::time);

    RegisterScreenTypes(registry);
    RegisterPresentationTypes(registry);
}

// Members left out of these lists are not meant to come from a scene: the Action members are bound
// in Awake, and the private ones hold state that the code itself fills.
void RegisterScreenTypes(engine::TypeRegistry& registry) {
    using Stage = UILevelProgressSettings::STAGE_STATUS;
    engine::RegisterEnum<Stage>(
        {{"INCOMPLETE", Stage::INCOMPLETE}, {"COMPLETE", Stage::COMPLETE}, {"CURRENT", Stage::CURRENT}});

    // OnTapToggle, OnTapMapLevel and OnTapMapPage take one string, so several buttons can share a
    // handler and differ only in their text, such as "1" and "-1" for the page buttons. open_ and
    // page_ are not registered, so a scene file cannot preset which screen is open or which map
    // page shows.
    registry.Type<GameMenus>("GameMenus")
        .Field("panelPause", &GameMenus::panelPause)
        .Field("panelSettings", &GameMenus::panelSettings)
        .Field("panelMap", &GameMenus::panelMap)
        .Field("soundLabel", &GameMenus::soundLabel)
        .Field("musicLabel", &GameMenus::musicLabel)
        .Field("vibrationLabel", &GameMenus::vibrationLabel)
        .Field("soundImage", &GameMenus::soundImage)
        .Field("musicImage", &GameMenus::musicImage)
        .Field("vibrationImage", &GameMenus::vibrationImage)
        .Field("onColor", &GameMenus::onColor)
        .Field("offColor", &GameMenus::offColor)
        .Field("mapCells", &GameMenus::mapCells)
        .Field("mapCellImages", &GameMenus::mapCellImages)
        .Field("mapCellNumbers", &GameMenus::mapCellNumbers)
        .Field("mapCellKinds", &GameMenus::mapCellKinds)
        .Field("mapCellStates", &GameMenus::mapCellStates)
        .Field("mapPageText", &GameMenus::mapPageText)
        .Field("mapPrevButton", &GameMenus::mapPrevButton)
        .Field("mapNextButton", &GameMenus::mapNextButton)
        .Field("clearedColor", &GameMenus::clearedColor)
        .Field("nextColor", &GameMenus::nextColor)
        .Field("lockedColor", &GameMenus::lockedColor)
        .Method("OnTapPause", &GameMenus::OnTapPause)
        .Method("OnTapResume", &GameMenus::OnTapResume)
        .Method("OnTapSettings", &GameMenus::OnTapSettings)
        .Method("OnTapMap", &GameMenus::OnTapMap)
        .Method("OnTapBack", &GameMenus::OnTapBack)
        .Method("OnTapToggle", &GameMenus::OnTapToggle)
        .Method("OnTapMapLevel", &GameMenus::OnTapMapLevel)
        .Method("OnTapMapPage", &GameMenus::OnTapMapPage)
        .Requires("GameStateManager")
        .Requires("GameManager");
    // hasShowTouchHandToHangClothes is a field too: a scene that sets it to true starts with the
    // clothes hint counted as shown, and ShowTouchHand then returns at once.
    registry.Type<UIManager>("UIManager")
        .Field("tutorialHand", &UIManager::tutorialHand)
        .Field("panelDialogueStart", &UIManager::panelDialogueStart)
        .Field("panelClear", &UIManager::panelClear)
        .Field("panelGameOver", &UIManager::panelGameOver)
        .Field("panelGameplay", &UIManager::panelGameplay)
        .Field("tutorialText", &UIManager::tutorialText)
        .Field("tutorialText2", &UIManager::tutorialText2)
        .Field("lossText", &UIManager::lossText)
        .Field("hasShowTouchHandToHangClothes", &UIManager::hasShowTouchHandToHangClothes)
        .Field("showStartHand", &UIManager::showStartHand)
        .Method("OnTapStart", &UIManager::OnTapStart)
        .Method("OnTapPlayNext", &UIManager::OnTapPlayNext)
        .Method("OnTapReplay", &UIManager::OnTapReplay)
        .Method("HideTutorial", &UIManager::HideTutorial)
        .Requires("EventManager")
        .Requires("GameManager");
    // levelButtons holds object names, not links like the panels of UIManager. Renaming such an
    // object in a scene means changing this list too, or ShowLevelButtons no longer matches it.
    registry.Type<::UIGameplay>("UIGameplay")
        .Field("inGameText", &::UIGameplay::inGameText)
        .Field("tutorialText", &::UIGameplay::tutorialText)
        .Field("tutorialTextValue", &::UIGameplay::tutorialTextValue)
        .Field("levelButtons", &::UIGameplay::levelButtons)
        .Field("hintAtBottom", &::UIGameplay::hintAtBottom)
        .Method("OnTapReplay", &::UIGameplay::OnTapReplay)
        .Requires("EventManager");
    registry.Type<TutorialManager>("TutorialManager").Requires("EventManager");
    registry.Type<TouchHandScript>("TouchHandScript");
    // With followLevelNumber set, SetupUI replaces stagesStatus and stagesLineStatus if the
    // scene's name gives a level number; otherwise the scene's values stand. The tick and cross
    // statuses are used as given. Each status list pairs by index with its list of objects or
    // images.
    registry.Type<UILevelProgressSettings>("UILevelProgressSettings")
        .Field("allTicks", &UILevelProgressSettings::allTicks)
        .Field("ticksStatus", &UILevelProgressSettings::ticksStatus)
        .Field("allCrosses", &UILevelProgressSettings::allCrosses)
        .Field("crossesStatus", &UILevelProgressSettings::crossesStatus)
        .Field("stagesStatus", &UILevelProgressSettings::stagesStatus)
        .Field("stagesUI", &UILevelProgressSettings::stagesUI)
        .Field("stagesLineStatus", &UILevelProgressSettings::stagesLineStatus)
        .Field("stageLinesUI", &UILevelProgressSettings::stageLinesUI)
        .Field("activeStageColor", &UILevelProgressSettings::activeStageColor)
        .Field("completedStageColor", &UILevelProgressSettings::completedStageColor)
        .Field("incompleteStageColor", &UILevelProgressSettings::incompleteStageColor)
        .Field("followLevelNumber", &UILevelProgressSettings::followLevelNumber)
        .Field("levelText", &UILevelProgressSettings::levelText);
}

void RegisterPresentationTypes(engine::TypeRegistry& registry) {
    engine::RegisterEnum<VFXName>({{"HIT_ENEMY", VFXName::HIT_ENEMY},
                                   {"HIT_PLAYER", VFXName::HIT_PLAYER},
                                   {"SPAWN", VFXName::SPAWN},
                                   {"COLLECT", VFXName::COLLECT},
                                   {"POWERUP", VFXName::POWERUP}});
    engine::RegisterEnum<ANIMATION_TYPE>({{"IDLE", ANIMATION_TYPE::IDLE},
                                          {"PULL", ANIMATION_TYPE::PULL},
                                          {"FALL_DOWN", ANIMATION_TYPE::FALL_DOWN},
                                          {"RUN", ANIMATION_TYPE::RUN},
                                          {"WIN", ANIMATION_TYPE::WIN}});

    // The string hitPLayerFX repeats the member's spelling, capital L included. Scene files go by
    // the registered string, so changing it here means changing the files as well.
    registry.Type<VFXManager>("VFXManager")
        .Field("hitEnemyFX", &VFXManager::hitEnemyFX)
        .Field("hitPLayerFX", &VFXManager::hitPLayerFX)
        .Field("spawnFX", &VFXManager::spawnFX)
        .Field("collectFX", &VFXManager::collectFX)
        .Field("powerupFX", &VFXManager::powerupFX)
        .Requires("SoundManager");
    registry.Type<Feedback>("Feedback")
        .Field("confettiFX", &Feedback::confettiFX)
        .Field("puffFX", &Feedback::puffFX)
        .Field("shakeAmplitude", &Feedback::shakeAmplitude)
        .Field("shakeSeconds", &Feedback::shakeSeconds)
        .Field("tearVibration", &Feedback::tearVibration)
        .Field("clearVibration", &Feedback::clearVibration)
        .Field("lossVibration", &Feedback::lossVibration)
        .Requires("EventManager")
        .Requires("SoundManager");
    registry.Type<::AnimationsManager>("AnimationsManager")
        .Field("characterAnimations", &::AnimationsManager::characterAnimations);
    // The class is global, yet the names given to Requires carry no :: because they refer to the
    // registered text, not to a C++ name. AnimationsManager is registered just above, EventManager
    // earlier in RegisterFrameTypes.
    registry.Type<::CharacterAnimationController>("CharacterAnimationController")
        .Requires("EventManager")
        .Requires("AnimationsManager");
    registry.Type<AnimationClipPlayer>("AnimationClipPlayer")
        .Field("clipPlayer", &AnimationClipPlayer::clipPlayer)
        .Field("clip", &AnimationClipPlayer::clip);
}

}  // namespace VESK_COMMON
