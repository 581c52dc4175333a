#pragma once
// The game around the levels: the player's stored switches (sound, music, vibration), the
// furthest level reached, and the screens over a level that use them: the pause screen, the
// settings screen and the level map. While one of them shows, the game stands still
// (Engine::Pause); the level goes on once the last one closes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/graphic.h"

namespace VESK_COMMON {

// Stored switches: 1 on, 0 off; a key that is absent (an older settings file) reads as on.
inline constexpr const char* kSoundKey = "sound";
inline constexpr const char* kMusicKey = "music";
inline constexpr const char* kVibrationKey = "vibration";
// The first level not yet cleared: every level before it has been cleared once (past the last
// level when all have). Absent in an older file, where the stored level number stands for it.
inline constexpr const char* kLevelReachedKey = "levelReached";

bool SettingOn(const char* key);
// The furthest level reached: the larger of the stored "levelReached" and the level number
// stored under `levelKey`, never below 0.
int32_t LevelReached(const std::string& levelKey);
// Records that `level` was cleared: the level after it is reached, unless a later one already is.
void RecordCleared(int32_t level, int32_t totalNumOfLevels);

// The kind of a level, from the stage its scene file places.
enum class LEVEL_KIND : int32_t { UNKNOWN = 0, WALL_ROPE = 1, ROPE_PULLER = 2, CLOTHES = 3 };
LEVEL_KIND KindOfLevel(const std::string& sceneName);
// The word the map shows for a kind: "WALL ROPE", "ROPE PULLER", "CLOTHES" ("" when unknown).
const char* KindWord(LEVEL_KIND kind);

class GameMenus : public engine::Behaviour {
public:
    static inline engine::Ref<GameMenus> Instance;

    engine::Ref<engine::GameObject> panelPause;
    engine::Ref<engine::GameObject> panelSettings;
    engine::Ref<engine::GameObject> panelMap;
    // The settings' switch labels and their buttons' images (on, off colours).
    engine::Ref<engine::ui::Text> soundLabel, musicLabel, vibrationLabel;
    engine::Ref<engine::ui::Image> soundImage, musicImage, vibrationImage;
    engine::Color onColor{0.28f, 0.78f, 0.3f, 1};
    engine::Color offColor{0.55f, 0.58f, 0.62f, 1};
    // The map: one page of cells, each a button with its image and three texts (the level's number
    // counted from 1, its kind, and DONE / NEXT / LOCKED), the page's line, the page buttons.
    std::vector<engine::Ref<engine::GameObject>> mapCells;
    std::vector<engine::Ref<engine::ui::Image>> mapCellImages;
    std::vector<engine::Ref<engine::ui::Text>> mapCellNumbers;
    std::vector<engine::Ref<engine::ui::Text>> mapCellKinds;
    std::vector<engine::Ref<engine::ui::Text>> mapCellStates;
    engine::Ref<engine::ui::Text> mapPageText;
    engine::Ref<engine::GameObject> mapPrevButton, mapNextButton;
    engine::Color clearedColor{0.62f, 0.86f, 0.6f, 1};
    engine::Color nextColor{1, 0.78f, 0.2f, 1};
    engine::Color lockedColor{0.56f, 0.6f, 0.66f, 1};

    void Awake() override;
    void OnDisable() override;

    void OnTapPause();
    void OnTapResume();
    void OnTapSettings();
    void OnTapMap();
    void OnTapBack();
    // `which`: "sound", "music" or "vibration".
    void OnTapToggle(const std::string& which);
    // `cell`: the cell's index on the page ("0", "1" ...).
    void OnTapMapLevel(const std::string& cell);
    // `step`: "1" the next page, "-1" the one before.
    void OnTapMapPage(const std::string& step);

    // The level scenes of the build list in their order ("_Level0" ...).
    static std::vector<std::string> LevelScenes();
    int mapPage() const { return page_; }

private:
    void Open(engine::GameObject* panel);
    void ShowSettings();
    void ShowMapPage();
    std::string LevelKey() const;

    std::vector<engine::Ref<engine::GameObject>> open_;  // the screens shown, the top one last
    int page_ = 0;
};

}  // namespace VESK_COMMON
