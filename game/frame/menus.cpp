/*
 * Runs the pause, settings and level map screens as a stack of panels in open_, where only the top
 * one shows. Opening a panel pauses the engine, and the engine resumes when the stack is emptied.
 * The switches and the player's progress live in the engine settings, and the screens are filled
 * from there. The map combines that progress with the build list and with the kind of level read
 * from each scene file. GameManager shares the progress rules by calling RecordCleared after a
 * clear.
 */
#include "game/frame/menus.h"

#include <algorithm>
#include <map>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/json_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/frame/field_check.h"
#include "game/frame/game_state.h"
#include "game/frame/sound_manager.h"

namespace VESK_COMMON {

namespace {

engine::Engine& Host() { return engine::Engine::Current(); }

constexpr const char* kLevelScenePrefix = "_Level";

void SetActive(const engine::Ref<engine::GameObject>& object, bool on) {
    // A reference the scene left empty is passed over, so a missing button does not stop the rest
    // of a screen.
    if (engine::GameObject* g = object.Get()) g->SetActive(on);
}

template <typename T>
T* At(const std::vector<engine::Ref<T>>& list, size_t i) {
    // The lists beside mapCells may be shorter, as Awake only warns about it; a missing item gives
    // null and its part of the cell is skipped.
    return i < list.size() ? list[i].Get() : nullptr;
}

// A whole decimal number of at most six digits, or -1.
int SmallNumber(const std::string& text, bool allowMinus) {
    size_t i = 0;
    bool minus = false;
    if (allowMinus && !text.empty() && text[0] == '-') {
        minus = true;
        i = 1;
    }
    // Refuses empty text and a lone minus; the limit of six digits keeps the sum below from
    // overflowing.
    if (i == text.size() || text.size() - i > 6) return -1;
    int n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        n = n * 10 + (text[i] - '0');
    }
    return minus ? -n : n;
}

}  // namespace

// A switch that was never stored reads as 1, so it is on until the player turns it off.
bool SettingOn(const char* key) { return Host().settings().GetInt(key, 1) != 0; }

int32_t LevelReached(const std::string& levelKey) {
    const engine::Settings& settings = Host().settings();
    // Levels below the result count as cleared, and the result itself is the furthest one open.
    // With 3 reached and level 1 chosen for a replay, it stays 3. The 0 covers negative stored
    // numbers.
    return std::max({settings.GetInt(kLevelReachedKey, 0), settings.GetInt(levelKey, 0), int32_t{0}});
}

void RecordCleared(int32_t level, int32_t totalNumOfLevels) {
    // The upper limit is inclusive, to match GameManager::Cleared, where totalNumOfLevels is
    // itself a level.
    if (level < 0 || level > totalNumOfLevels) return;
    engine::Settings& settings = Host().settings();
    // The mark only rises: clearing level 1 again with 4 stored compares 4 with 2 and writes
    // nothing.
    if (settings.GetInt(kLevelReachedKey, 0) < level + 1) settings.SetInt(kLevelReachedKey, level + 1);
}

// The first object placed from one of the three stage templates decides the kind; objects after it
// are not looked at.
LEVEL_KIND KindOfLevel(const std::string& sceneName) {
    // Scene files do not change during a run: each is read once.
    static std::map<std::string, LEVEL_KIND> known;
    const std::string path = Host().content().dir() + "/scenes/" + sceneName + ".json";
    if (auto it = known.find(path); it != known.end()) return it->second;
    LEVEL_KIND kind = LEVEL_KIND::UNKNOWN;
    nlohmann::json doc;
    std::string error;
    // The name check comes first, so a name that fails it is never used to open a file. The type
    // checks must precede the loop, as indexing a non-object with a key throws.
    if (engine::SafeName(sceneName) && engine::ReadJsonFile(path, doc, &error, "scene") && doc.is_object() &&
        doc.contains("objects") && doc["objects"].is_array()) {
        for (const auto& object : doc["objects"]) {
            // Entries of another shape are skipped, as reading a non-string as a string would
            // throw.
            if (!object.is_object() || !object.contains("template") || !object["template"].is_string()) continue;
            const std::string stage = object["template"].get<std::string>();
            if (stage == "wall_stage") kind = LEVEL_KIND::WALL_ROPE;
            if (stage == "puller_stage") kind = LEVEL_KIND::ROPE_PULLER;
            if (stage == "clothes_stage") kind = LEVEL_KIND::CLOTHES;
            if (kind != LEVEL_KIND::UNKNOWN) break;
        }
    }
    if (kind == LEVEL_KIND::UNKNOWN)
        engine::Log::Warning("level map: scene \"" + sceneName +
                             "\" places no wall_stage, puller_stage or clothes_stage" +
                             (error.empty() ? "" : " (" + error + ")") + "; its kind is not shown");
    // UNKNOWN is kept as well, so an unreadable scene is read and warned about once, not at each
    // redraw of the map.
    known[path] = kind;
    return kind;
}

const char* KindWord(LEVEL_KIND kind) {
    switch (kind) {
    case LEVEL_KIND::WALL_ROPE:
        return "WALL ROPE";
    case LEVEL_KIND::ROPE_PULLER:
        return "ROPE PULLER";
    case LEVEL_KIND::CLOTHES:
        return "CLOTHES";
    case LEVEL_KIND::UNKNOWN:
        break;
    }
    return "";
}

std::vector<std::string> GameMenus::LevelScenes() {
    // The build list is the truth: "_Level0", "_Level1" ... as far as they run without a gap.
    std::vector<std::string> out;
    const std::vector<std::string>& scenes = Host().content().scenes();
    // Stopping at the first gap makes the index in the list equal the level number, which the map
    // relies on. With _Level0, _Level1 and _Level3 the list has two entries.
    for (size_t n = 0;; ++n) {
        const std::string name = kLevelScenePrefix + std::to_string(n);
        if (std::find(scenes.begin(), scenes.end(), name) == scenes.end()) break;
        out.push_back(name);
    }
    return out;
}

void GameMenus::Awake() {
    Instance = engine::Ref<GameMenus>(this);
    CheckSet(*this, panelPause, "GameMenus.panelPause");
    CheckSet(*this, panelSettings, "GameMenus.panelSettings");
    CheckSet(*this, panelMap, "GameMenus.panelMap");
    const size_t cells = mapCells.size();
    if (mapCellImages.size() != cells || mapCellNumbers.size() != cells || mapCellKinds.size() != cells ||
        mapCellStates.size() != cells)
        engine::Log::Warning(
            WhereIs(*this, "GameMenus.mapCells") +
            ": mapCellImages, mapCellNumbers, mapCellKinds and mapCellStates must have one item per cell");
}

// The screens go with their scene; a pause they held must not outlive them.
void GameMenus::OnDisable() {
    // Open screens mark the pause as this menu's own; with none open, a pause set elsewhere is
    // left in place.
    if (!open_.empty() && Host().paused()) Host().Resume();
    open_.clear();
}

std::string GameMenus::LevelKey() const {
    const GameManager* game = GameManager::Instance.Get();
    // The fallback equals GameManager's default key, so the map finds the same progress in a scene
    // without a GameManager.
    return game ? game->keyLevelNumber : "levelNumber";
}

void GameMenus::Open(engine::GameObject* panel) {
    if (!panel) return;
    // The panel below is hidden but stays on the stack, so OnTapBack can show it again.
    if (!open_.empty()) SetActive(open_.back(), false);
    open_.push_back(engine::Ref<engine::GameObject>(panel));
    panel->SetActive(true);
    // Called for each panel opened, while Resume is called once at the end, so this relies on
    // Pause not counting its calls.
    Host().Pause();
}

void GameMenus::OnTapPause() {
    // Only a level in play pauses (the button shows with the gameplay panel only).
    const GameStateManager* state = GameStateManager::Instance.Get();
    if (!state || state->gameState != GAME_STATE::GAME_ACTIVE || !open_.empty()) return;
    Open(panelPause.Get());
}

// Closes every open screen at once, whereas OnTapBack goes back by one.
void GameMenus::OnTapResume() {
    for (const auto& panel : open_) SetActive(panel, false);
    open_.clear();
    Host().Resume();
}

void GameMenus::OnTapBack() {
    if (open_.empty()) return;
    SetActive(open_.back(), false);
    open_.pop_back();
    if (open_.empty()) {
        Host().Resume();
        return;
    }
    SetActive(open_.back(), true);
    // The map is filled again on return; other panels come back as they were left.
    if (open_.back().Get() == panelMap.Get()) ShowMapPage();
}

void GameMenus::OnTapSettings() {
    ShowSettings();
    Open(panelSettings.Get());
}

void GameMenus::OnTapMap() {
    // The page that holds the level to play next.
    const std::vector<std::string> levels = LevelScenes();
    // At least 1, so the page division below cannot divide by zero when the scene links no cells.
    const int cells = static_cast<int>(std::max<size_t>(mapCells.size(), 1));
    const int last = static_cast<int>(levels.size()) - 1;
    // With four levels all cleared, reached is 4 and is held to 3, the last level; three cells per
    // page then give page 1. An empty build list gives page 0.
    const int next = std::min(LevelReached(LevelKey()), std::max(last, 0));
    page_ = next / cells;
    ShowMapPage();
    Open(panelMap.Get());
}

void GameMenus::OnTapToggle(const std::string& which) {
    const char* key = which == "sound"       ? kSoundKey
                      : which == "music"     ? kMusicKey
                      : which == "vibration" ? kVibrationKey
                                             : nullptr;
    if (!key) {
        engine::Log::Warning(WhereIs(*this, "GameMenus.OnTapToggle") + ": no switch \"" + which +
                             "\" (sound, music, vibration)");
        return;
    }
    Host().settings().SetInt(key, SettingOn(key) ? 0 : 1);
    // ApplySettings is not given the new value, so the setting has to be stored before this call.
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->ApplySettings();
    ShowSettings();
}

void GameMenus::ShowSettings() {
    auto show = [this](const engine::Ref<engine::ui::Text>& label, const engine::Ref<engine::ui::Image>& image,
                       const char* name, const char* key) {
        const bool on = SettingOn(key);
        if (engine::ui::Text* t = label.Get()) t->SetText(std::string(name) + (on ? ": ON" : ": OFF"));
        if (engine::ui::Image* i = image.Get()) i->color = on ? onColor : offColor;
    };
    show(soundLabel, soundImage, "SOUND", kSoundKey);
    show(musicLabel, musicImage, "MUSIC", kMusicKey);
    show(vibrationLabel, vibrationImage, "VIBRATION", kVibrationKey);
}

void GameMenus::ShowMapPage() {
    const std::vector<std::string> levels = LevelScenes();
    const int cells = static_cast<int>(mapCells.size());
    if (cells == 0) return;
    // Rounds up: 7 levels on 3 cells make 3 pages. The minimum of 1 keeps the upper limit of the
    // clamp below from falling under 0.
    const int pages = std::max(1, (static_cast<int>(levels.size()) + cells - 1) / cells);
    // OnTapMapPage steps page_ without a check, so a step past either end is pulled back here.
    page_ = std::clamp(page_, 0, pages - 1);
    const int reached = LevelReached(LevelKey());
    for (int c = 0; c < cells; ++c) {
        const int level = page_ * cells + c;
        const bool shown = level < static_cast<int>(levels.size());
        SetActive(mapCells[static_cast<size_t>(c)], shown);
        if (!shown) continue;
        // With 2 reached, levels 0 and 1 are done, 2 is next and 3 is locked. Once every level is
        // cleared, no cell is marked as next.
        const bool cleared = level < reached;
        const bool next = level == reached;
        if (auto* image = At(mapCellImages, static_cast<size_t>(c)))
            image->color = cleared ? clearedColor : next ? nextColor : lockedColor;
        // Players count from 1, so level 0 is shown as 1.
        if (auto* t = At(mapCellNumbers, static_cast<size_t>(c))) t->SetText(std::to_string(level + 1));
        if (auto* t = At(mapCellKinds, static_cast<size_t>(c)))
            t->SetText(KindWord(KindOfLevel(levels[static_cast<size_t>(level)])));
        if (auto* t = At(mapCellStates, static_cast<size_t>(c)))
            t->SetText(cleared ? "DONE" : next ? "PLAY" : "LOCKED");
    }
    if (auto* t = mapPageText.Get()) t->SetText(std::to_string(page_ + 1) + " / " + std::to_string(pages));
    SetActive(mapPrevButton, page_ > 0);
    SetActive(mapNextButton, page_ + 1 < pages);
}

void GameMenus::OnTapMapPage(const std::string& step) {
    const int s = SmallNumber(step, true);
    if (s != 1 && s != -1) {
        engine::Log::Warning(WhereIs(*this, "GameMenus.OnTapMapPage") + ": step \"" + step + "\" is not 1 or -1");
        return;
    }
    page_ += s;
    ShowMapPage();
}

void GameMenus::OnTapMapLevel(const std::string& cell) {
    const int c = SmallNumber(cell, false);
    const int cells = static_cast<int>(mapCells.size());
    // Text that is not a number comes back as -1 and is refused together with cells past the end.
    if (c < 0 || c >= cells) {
        engine::Log::Warning(WhereIs(*this, "GameMenus.OnTapMapLevel") + ": no map cell \"" + cell + "\"");
        return;
    }
    const std::vector<std::string> levels = LevelScenes();
    // The button names a cell of the current page: cell 2 on page 1 with three cells per page is
    // level 5.
    const int level = page_ * cells + c;
    // A locked level stays shut; the map says so on its cell.
    if (level >= static_cast<int>(levels.size()) || level > LevelReached(LevelKey())) return;
    // The chosen level is the one to play next: its clear goes on to the level after it. The
    // furthest level reached is stored first, as an older file only holds it in the level number.
    engine::Settings& settings = Host().settings();
    // Read before the level number is overwritten. If only a level number of 3 is stored and the
    // player picks 1, the mark would otherwise fall to 1 and lock levels 2 and 3.
    const int32_t reached = LevelReached(LevelKey());
    if (settings.GetInt(kLevelReachedKey, 0) < reached) settings.SetInt(kLevelReachedKey, reached);
    // Stored before the load, because GameManager reads this number when the new scene starts and
    // again on a clear. The stack is left filled, so OnDisable still knows to lift the pause.
    settings.SetInt(LevelKey(), level);
    Host().LoadScene(levels[static_cast<size_t>(level)]);
}

}  // namespace VESK_COMMON
