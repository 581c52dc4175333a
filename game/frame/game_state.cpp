/*
 * Turns the three level events into the current game state, sounds, stored progress and analytics
 * reports. Both managers bind their handlers in Awake, subscribe in OnEnable and unsubscribe in
 * OnDisable. GameStateManager holds the state that other behaviours ask for, and GameManager moves
 * the stored level number on after a clear. SceneLoader opens the level which that number names.
 */
#include "game/frame/game_state.h"

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/frame/menus.h"
#include "game/frame/sound_manager.h"

namespace VESK_COMMON {

namespace {
engine::Engine& Host() { return engine::Engine::Current(); }
constexpr const char* kLevelScenePrefix = "_Level";
}  // namespace

const char* GameStateName(GAME_STATE state) { return engine::EnumName(state); }

std::string StoredLevelScene(const std::string& key) {
    engine::Settings& settings = Host().settings();
    const int32_t n = settings.GetInt(key, 0);
    const std::string name = kLevelScenePrefix + std::to_string(n);
    // A missing key reads as 0, and a negative number is refused before its name is looked up.
    if (n >= 0 && Host().content().BuildIndexOf(name) >= 0) return name;
    // A stored number with no level (an edited or older file) must not keep the game from starting.
    engine::Log::UserWarning("stored " + key + " " + std::to_string(n) + " names no level scene (no \"" + name +
                             "\" in the build list); starting from level 0");
    settings.SetInt(key, 0);
    // Returned without a lookup, so the build list has to contain "_Level0".
    return std::string(kLevelScenePrefix) + "0";
}

void GameStateManager::Awake() {
    Instance = engine::Ref<GameStateManager>(this);
    // Must be bound before OnEnable runs: StartListeningLevel skips empty actions without a word.
    onStarted = Action::Bind(this, &GameStateManager::Started);
    onCleared = Action::Bind(this, &GameStateManager::Cleared);
    onGameOver = Action::Bind(this, &GameStateManager::GameOver);
}

void GameStateManager::OnEnable() { StartListeningLevel(onStarted, onCleared, onGameOver); }

void GameStateManager::OnDisable() { StopListeningLevel(onStarted, onCleared, onGameOver); }

void GameStateManager::SetState(GAME_STATE state) {
    // The latest event wins; no order between states is enforced.
    gameState = state;
    Host().trace().Emit("state", {{"state", GameStateName(state)}});
}

void GameStateManager::Started() { SetState(GAME_STATE::GAME_ACTIVE); }

void GameStateManager::Cleared() {
    SetState(GAME_STATE::LEVEL_CLEAR);
    SoundManager* sound = SoundManager::Instance.Get();
    sound->PlaySfx(sound->win);
}

void GameStateManager::GameOver() {
    SetState(GAME_STATE::GAME_OVER);
    SoundManager* sound = SoundManager::Instance.Get();
    sound->PlaySfx(sound->lose);
}

void GameManager::Awake() {
    Instance = engine::Ref<GameManager>(this);
    onStarted = Action::Bind(this, &GameManager::Started);
    onCleared = Action::Bind(this, &GameManager::Cleared);
    onGameOver = Action::Bind(this, &GameManager::GameOver);
}

void GameManager::OnEnable() { StartListeningLevel(onStarted, onCleared, onGameOver); }

void GameManager::OnDisable() { StopListeningLevel(onStarted, onCleared, onGameOver); }

void GameManager::Start() {
    engine::Settings& settings = Host().settings();
    levelNum = settings.GetInt(keyLevelNumber, 0);
    if (levelNum == 0) settings.SetInt(keyLevelNumber, 0);  // the key exists from the first play on
    Host().analytics().GameStarted(std::to_string(levelNum));
}

void GameManager::Started() {}

void GameManager::Cleared() {
    engine::Settings& settings = Host().settings();
    const int32_t n = settings.GetInt(keyLevelNumber, 0);
    // The highest level number is totalNumOfLevels itself: with 3, clearing 2 gives 3 and clearing
    // 3 gives 0. The sum is done in 64 bits so the largest stored number cannot overflow.
    const int32_t next = n < 0 || int64_t{n} + 1 > totalNumOfLevels ? 0 : n + 1;
    levelNum = next;
    // Records the level just cleared, not the next one: after level 3 the number wraps to 0, and
    // the recorded 4 keeps the map open.
    RecordCleared(n, totalNumOfLevels);
    settings.SetInt(keyLevelNumber, next);
    Host().analytics().GameFinished(true, 0, std::to_string(next));
}

// The stored number is left alone, so the lost level is still the one to play next.
void GameManager::GameOver() { Host().analytics().GameFinished(false, 0); }

void SceneLoader::Awake() {
    Instance = engine::Ref<SceneLoader>(this);
    Host().analytics().GameStarted();
}

// This key must match GameManager::keyLevelNumber, or the loader reads a number that a clear never
// advances.
void SceneLoader::Start() { Host().LoadScene(StoredLevelScene("levelNumber")); }

}  // namespace VESK_COMMON
