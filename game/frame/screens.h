#pragma once
// The screens of a level: the four panels that UIManager switches with the
// level's events and its buttons, the gameplay hint, the start hand and the
// clothes hint, a hand that follows the finger, and the stage-progress strip.

#include <string>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/frame/event_manager.h"

namespace VESK_COMMON {

class UIManager : public engine::Behaviour {
public:
    static inline engine::Ref<UIManager> Instance;

    engine::Ref<engine::ui::RectTransform> tutorialHand;
    engine::Ref<engine::GameObject> panelDialogueStart;
    engine::Ref<engine::GameObject> panelClear;
    engine::Ref<engine::GameObject> panelGameOver;
    engine::Ref<engine::GameObject> panelGameplay;
    engine::Ref<engine::ui::Text> tutorialText;
    engine::Ref<engine::GameObject> tutorialText2;
    // The loss card's line: it says why the level was lost when a rule said so, and keeps the
    // words the scene gives it otherwise.
    engine::Ref<engine::ui::Text> lossText;
    Action onCleared, onGameOver;
    bool hasShowTouchHandToHangClothes = false;
    // Whether the start tap shows the hand and its text (levels whose own hint says it all set false).
    bool showStartHand = true;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void OnTapStart();
    void OnTapPlayNext();
    void OnTapReplay();

    void ShowStartTouchHand();
    void HideTutorial();
    // Shows the clothes hint, once per scene; `pos` is not used.
    void ShowTouchHand(engine::Vec3 pos);
    void Complete();
    void LevelCleared();
    void GameOver();

private:
    std::string lossFallback;
};

class TutorialManager : public engine::Behaviour {
public:
    static inline engine::Ref<TutorialManager> Instance;

    Action onStarted, onCleared, onGameOver, onTutorialHide;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void Started();
    void Cleared();
    void GameOver();
    void HideTutorial();
};

// Moves its UI element to the first finger while any finger moves or rests.
class TouchHandScript : public engine::Behaviour {
public:
    void Update() override;
};

class UILevelProgressSettings : public engine::Behaviour {
public:
    enum class STAGE_STATUS : int32_t { INCOMPLETE = 0, COMPLETE = 1, CURRENT = 2 };

    static inline engine::Ref<UILevelProgressSettings> Instance;

    std::vector<engine::Ref<engine::GameObject>> allTicks;
    std::vector<bool> ticksStatus;
    std::vector<engine::Ref<engine::GameObject>> allCrosses;
    std::vector<bool> crossesStatus;
    std::vector<STAGE_STATUS> stagesStatus;
    std::vector<engine::Ref<engine::ui::Image>> stagesUI;
    std::vector<STAGE_STATUS> stagesLineStatus;
    std::vector<engine::Ref<engine::ui::Image>> stageLinesUI;
    engine::Color activeStageColor{1, 1, 1, 1};
    engine::Color completedStageColor{1, 1, 1, 1};
    engine::Color incompleteStageColor{1, 1, 1, 1};
    // When set, the statuses come from the level's number (the scene "_LevelN"):
    // the stages before it complete, its own current, the rest to come; with more
    // levels than stages the strip shows the run of stages that holds the level.
    bool followLevelNumber = false;
    // Shows "LEVEL n" (n counted from 1) when linked.
    engine::Ref<engine::ui::Text> levelText;

    void Awake() override;
    void Start() override;
    void SetupUI();
    // Stage statuses for level `level` (from 0) over `stages` stages, and for the `stages` - 1 lines.
    static std::vector<STAGE_STATUS> StagesFor(int level, size_t stages);
    static std::vector<STAGE_STATUS> LinesFor(int level, size_t stages);
};

}  // namespace VESK_COMMON

class UIGameplay : public engine::Behaviour {
public:
    static inline engine::Ref<UIGameplay> Instance;

    engine::Ref<engine::GameObject> inGameText;
    engine::Ref<engine::ui::Text> tutorialText;
    std::string tutorialTextValue = "DRAG TO HANG \n CLOTHES";
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    // The level's own in-game elements, by object name: shown from the start tap
    // until the level ends, when they are hidden again. Elements that a level
    // does not name keep what the scene file gives them (inactive, for buttons).
    std::vector<std::string> levelButtons;
    // Shows the hint card at the foot of the screen instead of under the stage strip, for levels
    // whose pegs or goal stand where the card would be.
    bool hintAtBottom = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void Started();
    void Cleared();
    void GameOver();
    void CompletedTutorialJumpTween();
    void OnTapReplay();

private:
    void ShowLevelButtons(bool on);
};
