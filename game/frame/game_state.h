#pragma once
// The life of a level: the game state that input and end-of-level behaviours
// consult, the stored level number with its analytics reports, and the entry
// scene's loader of the stored level.

#include <string>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "game/frame/event_manager.h"

namespace VESK_COMMON {

enum class GAME_STATE : int32_t {
    TITLE = 0,
    CHECKLIST = 1,
    INITIAL_DIALOGUE = 2,
    GAME_ACTIVE = 3,
    GAME_OVER = 4,
    LEVEL_CLEAR = 5,
};

// The level scene ("_LevelN") of the level number stored under `key`; a stored
// number with no such scene in the build list is warned about, stored as 0 and
// gives "_Level0".
std::string StoredLevelScene(const std::string& key);

class GameStateManager : public engine::Behaviour {
public:
    static inline engine::Ref<GameStateManager> Instance;

    GAME_STATE gameState = GAME_STATE::TITLE;
    Action onStarted, onCleared, onGameOver;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void Started();
    void Cleared();
    void GameOver();

private:
    void SetState(GAME_STATE state);
};

class GameManager : public engine::Behaviour {
public:
    static inline engine::Ref<GameManager> Instance;

    std::string keyLevelNumber = "levelNumber";
    float turnInterval = 1;
    engine::SpriteRef imageScrollPanel;
    int32_t totalNumOfLevels = 3;
    engine::Ref<engine::GameObject> canvasPullerUI;
    Action onStarted, onCleared, onGameOver;
    int32_t levelNum = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void Started();
    void Cleared();
    void GameOver();
};

class SceneLoader : public engine::Behaviour {
public:
    static inline engine::Ref<SceneLoader> Instance;

    void Awake() override;
    void Start() override;
};

const char* GameStateName(GAME_STATE state);

}  // namespace VESK_COMMON
