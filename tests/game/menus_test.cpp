// The screens around the levels: the pause screen, the settings and their stored switches, the
// level map over the build list, and the stored progress they read (an older file included).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_draw.h"
#include "game/frame/game_state.h"
#include "game/frame/menus.h"
#include "game/frame/screens.h"
#include "game/frame/sound_manager.h"
#include "support/test_engine.h"

using namespace VESK_COMMON;

namespace {

class MenusTest : public testing::Test {
protected:
    // A data folder whose settings file holds `stored`.
    void StartWith(const nlohmann::json& stored) {
        dir_ = testing_support::TempDir("menus");
        std::ofstream(dir_ + "/settings.json") << stored.dump();
        engine::EngineConfig config;
        config.dataDir = dir_;
        e_ = std::make_unique<testing_support::TestEngine>(config);
    }
    testing_support::TestEngine& e() { return *e_; }
    engine::Scene& Level(const std::string& name) {
        EXPECT_TRUE(e()->LoadSceneNow(name)) << e()->loadError();
        e().Run(2);
        return *e()->activeScene();
    }
    bool Shown(const std::string& name) { return engine::ui::ScreenCentreOf(*e()->activeScene(), name).has_value(); }
    GameMenus& menus() { return *GameMenus::Instance.Get(); }
    std::string CellText(int cell, const char* part) {
        const auto& list = std::string(part) == "number" ? menus().mapCellNumbers
                           : std::string(part) == "kind" ? menus().mapCellKinds
                                                         : menus().mapCellStates;
        return list.at(static_cast<size_t>(cell))->text;
    }
    nlohmann::json Stored() {
        std::ifstream in(dir_ + "/settings.json");
        return nlohmann::json::parse(in);
    }

    std::string dir_;
    std::unique_ptr<testing_support::TestEngine> e_;
};

// A file written before the map and the switches: the entry scene opens its level, every switch
// reads as on, and the stored level counts as the furthest one reached.
TEST_F(MenusTest, AnOlderSettingsFileLoadsAsBefore) {
    StartWith({{"levelNumber", 5}});
    Level("Entry");
    e().Run(1);
    ASSERT_EQ(e()->activeScene()->name(), "_Level5");
    e().Run(1);
    EXPECT_EQ(e()->settings().GetInt("levelNumber", -1), 5);
    EXPECT_EQ(LevelReached("levelNumber"), 5);
    for (const char* key : {kSoundKey, kMusicKey, kVibrationKey}) EXPECT_TRUE(SettingOn(key)) << key;
    SoundManager& sound = *SoundManager::Instance.Get();
    EXPECT_FALSE(sound.sfxSource->mute);
    EXPECT_FALSE(sound.bgmSource->mute);
    // Nothing new is written until something changes.
    EXPECT_EQ(Stored(), (nlohmann::json{{"levelNumber", 5}}));
}

TEST_F(MenusTest, TheMapListsEveryLevelOfTheBuildListWithItsKindAndProgress) {
    StartWith({{"levelNumber", 5}});
    Level("_Level5");
    UIManager::Instance->OnTapStart();
    e().Run(1);
    menus().OnTapPause();
    menus().OnTapMap();
    e().Run(1);
    ASSERT_TRUE(Shown("MapPanel"));
    const std::vector<std::string> levels = GameMenus::LevelScenes();
    // The build list is the truth: every "_LevelN" it holds, from 0 on.
    const auto& scenes = e()->content().scenes();
    EXPECT_EQ(levels.size(), static_cast<size_t>(std::count_if(scenes.begin(), scenes.end(), [](const std::string& s) {
                  return s.rfind("_Level", 0) == 0;
              })));
    ASSERT_GE(levels.size(), 16u);
    struct Cell {
        int cell;
        const char* number;
        const char* kind;
        const char* state;
    };
    for (const Cell& c :
         {Cell{0, "1", "WALL ROPE", "DONE"}, Cell{1, "2", "ROPE PULLER", "DONE"}, Cell{2, "3", "CLOTHES", "DONE"},
          Cell{4, "5", "WALL ROPE", "DONE"}, Cell{5, "6", "CLOTHES", "PLAY"}, Cell{6, "7", "ROPE PULLER", "LOCKED"},
          Cell{14, "15", "ROPE PULLER", "LOCKED"}}) {
        EXPECT_EQ(CellText(c.cell, "number"), c.number) << c.cell;
        EXPECT_EQ(CellText(c.cell, "kind"), c.kind) << c.cell;
        EXPECT_EQ(CellText(c.cell, "state"), c.state) << c.cell;
    }
    EXPECT_EQ(menus().mapPageText->text, "1 / " + std::to_string((levels.size() + 14) / 15));
    EXPECT_FALSE(Shown("MapPrevButton"));
    EXPECT_TRUE(Shown("MapNextButton"));
    // Every cell a finger can hit: at least 150 px each way on a 1080-wide screen.
    for (int i = 0; i < 15; ++i) {
        const auto r = engine::ui::ScreenRectOf(*menus().mapCells[static_cast<size_t>(i)].Get());
        ASSERT_TRUE(r.has_value());
        EXPECT_GE(r->width, 150);
        EXPECT_GE(r->height, 150);
    }

    // The last page shows what is left, and no page after it.
    const int pages = static_cast<int>((levels.size() + 14) / 15);
    for (int p = 1; p < pages; ++p) menus().OnTapMapPage("1");
    menus().OnTapMapPage("1");  // past the last page: stays
    e().Run(1);
    EXPECT_EQ(menus().mapPage(), pages - 1);
    EXPECT_FALSE(Shown("MapNextButton"));
    const int onLast = static_cast<int>(levels.size()) - (pages - 1) * 15;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Shown("MapCell" + std::to_string(i)), i < onLast) << i;
    EXPECT_EQ(CellText(onLast - 1, "number"), std::to_string(levels.size()));
    menus().OnTapMapPage("-1");
    EXPECT_EQ(menus().mapPage(), pages - 2);
}

TEST_F(MenusTest, ALockedLevelStaysShutAndAClearedOneIsPlayedAgain) {
    StartWith({{"levelNumber", 5}});
    Level("_Level5");
    menus().OnTapMap();  // from the clear card's path too: no level needs to be in play
    EXPECT_TRUE(e()->paused());
    menus().OnTapMapLevel("7");
    e().Run(2);
    EXPECT_EQ(e()->activeScene()->name(), "_Level5");
    EXPECT_EQ(e()->settings().GetInt("levelNumber", -1), 5);
    menus().OnTapMapLevel("3");
    e().Run(1);
    EXPECT_EQ(e()->activeScene()->name(), "_Level3");
    EXPECT_FALSE(e()->paused());
    // Chosen on the map, it is the level to play next; the furthest level reached stays.
    EXPECT_EQ(e()->settings().GetInt("levelNumber", -1), 3);
    EXPECT_EQ(LevelReached("levelNumber"), 5);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    EXPECT_EQ(e()->settings().GetInt("levelNumber", -1), 4);
    EXPECT_EQ(LevelReached("levelNumber"), 5);
}

TEST_F(MenusTest, ClearingTheLastLevelReachesPastItSoEveryLevelIsDone) {
    StartWith({{"levelNumber", 35}});
    Level("_Level35");
    const int32_t total = GameManager::Instance->totalNumOfLevels;
    e()->settings().SetInt("levelNumber", total);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    EXPECT_EQ(e()->settings().GetInt("levelNumber", -1), 0);  // the number cycles, as before
    EXPECT_EQ(LevelReached("levelNumber"), total + 1);
    menus().OnTapMap();
    e().Run(1);
    EXPECT_EQ(CellText(0, "state"), "DONE");
    // The map opens at the last page: its last level is done too.
    const size_t last = static_cast<size_t>(total) % 15;
    EXPECT_EQ(CellText(static_cast<int>(last), "state"), "DONE");
}

TEST_F(MenusTest, PauseShowsOnlyInPlayAndNeverOnTheTitleOrEndCards) {
    StartWith({{"levelNumber", 1}});
    Level("_Level1");
    EXPECT_FALSE(Shown("PauseButton"));
    menus().OnTapPause();  // before the start tap: nothing
    EXPECT_FALSE(e()->paused());
    UIManager::Instance->OnTapStart();
    e().Run(1);
    EXPECT_TRUE(Shown("PauseButton"));
    menus().OnTapPause();
    EXPECT_TRUE(e()->paused());
    e().Run(1);
    for (const char* name : {"ResumeButton", "GameplayReplayButton", "PauseMapButton", "PauseSettingsButton"})
        EXPECT_TRUE(Shown(name)) << name;
    menus().OnTapSettings();
    e().Run(1);
    EXPECT_FALSE(Shown("ResumeButton"));
    EXPECT_TRUE(Shown("SoundToggle"));
    menus().OnTapBack();  // back to the pause screen, still paused
    e().Run(1);
    EXPECT_TRUE(Shown("ResumeButton"));
    EXPECT_TRUE(e()->paused());
    menus().OnTapResume();
    e().Run(1);
    EXPECT_FALSE(e()->paused());
    EXPECT_FALSE(Shown("PausePanel"));
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    e().Run(1);
    EXPECT_FALSE(Shown("PauseButton"));
    EXPECT_TRUE(Shown("MapButton"));
    menus().OnTapPause();  // a level that ended does not pause
    EXPECT_FALSE(e()->paused());
    menus().OnTapMap();
    EXPECT_TRUE(e()->paused());
    // The settings open from the map too, and BACK returns to it.
    e().Run(1);
    EXPECT_TRUE(Shown("MapSettingsButton"));
    menus().OnTapSettings();
    e().Run(1);
    EXPECT_TRUE(Shown("SoundToggle"));
    EXPECT_FALSE(Shown("MapPanel"));
    menus().OnTapBack();
    e().Run(1);
    EXPECT_TRUE(Shown("MapCell0"));
    EXPECT_TRUE(e()->paused());
    menus().OnTapBack();
    e().Run(1);
    EXPECT_FALSE(e()->paused());
    EXPECT_TRUE(Shown("NextButton"));
}

// Under a notch the pause button moves down with the rest of the interface, and stays a
// finger's size.
TEST_F(MenusTest, ThePauseButtonKeepsInsideTheSafeArea) {
    StartWith({{"levelNumber", 1}});
    for (const float top : {0.0f, 140.0f}) {
        e()->SetSafeInsets({0, 0, 30, top});
        Level("_Level1");
        UIManager::Instance->OnTapStart();
        e().Run(1);
        engine::GameObject* button = e()->activeScene()->Find("PauseButton");
        ASSERT_NE(button, nullptr);
        const auto r = engine::ui::ScreenRectOf(*button);
        ASSERT_TRUE(r.has_value());
        const engine::Vec2 screen = e()->screenSize();
        EXPECT_LE(r->y + r->height, screen.y - top) << top;
        EXPECT_LE(r->x + r->width, screen.x - 30) << top;
        EXPECT_GE(r->y + r->height, screen.y - top - 200) << "out of its corner at " << top;
        EXPECT_GE(r->width, 150);
        EXPECT_GE(r->height, 150);
    }
}

TEST_F(MenusTest, TheSwitchesAreStoredAndTakeEffectAtOnce) {
    StartWith({{"levelNumber", 1}});
    Level("_Level1");
    SoundManager& sound = *SoundManager::Instance.Get();
    const float musicVolume = sound.bgmSource->volume;
    struct Switch {
        const char* which;
        const char* key;
        const char* label;
    };
    for (const Switch& s : {Switch{"sound", kSoundKey, "SOUND"}, Switch{"music", kMusicKey, "MUSIC"},
                            Switch{"vibration", kVibrationKey, "VIBRATION"}}) {
        menus().OnTapSettings();
        menus().OnTapToggle(s.which);
        EXPECT_EQ(e()->settings().GetInt(s.key, -1), 0) << s.which;
        const auto& label = std::string(s.which) == "sound"   ? menus().soundLabel
                            : std::string(s.which) == "music" ? menus().musicLabel
                                                              : menus().vibrationLabel;
        EXPECT_EQ(label->text, std::string(s.label) + ": OFF");
        menus().OnTapBack();
    }
    EXPECT_TRUE(sound.sfxSource->mute);
    EXPECT_TRUE(sound.bgmSource->mute);
    EXPECT_EQ(sound.bgmSource->volume, musicVolume);  // the scene's volume is kept for when it is on again
    EXPECT_EQ(Stored()["sound"], 0);

    // A clear with vibration off vibrates nothing and its sound is silent.
    e()->trace().ClearEvents();
    UIManager::Instance->OnTapStart();
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    e().Run(2);
    int vibrations = 0, sounds = 0;
    for (const nlohmann::json& ev : e()->trace().events()) {
        if (ev["event"] == "vibrate") ++vibrations;
        if (ev["event"] == "sound" && ev["source"] == "Sfx") {
            ++sounds;
            EXPECT_EQ(ev["volume"], 0.0);
        }
    }
    EXPECT_EQ(vibrations, 0);
    EXPECT_GE(sounds, 1);

    menus().OnTapToggle("sound");  // on again
    EXPECT_FALSE(sound.sfxSource->mute);
    menus().OnTapToggle("volume");  // no such switch: said, nothing stored
    EXPECT_FALSE(Stored().contains("volume"));
}

TEST_F(MenusTest, ALevelStartsWithTheSwitchesAsTheyWereLeft) {
    StartWith({{"levelNumber", 1}, {"sound", 0}, {"music", 0}, {"vibration", 1}});
    Level("_Level1");
    SoundManager& sound = *SoundManager::Instance.Get();
    EXPECT_TRUE(sound.sfxSource->mute);
    EXPECT_TRUE(sound.bgmSource->mute);
    menus().OnTapSettings();
    EXPECT_EQ(menus().soundLabel->text, "SOUND: OFF");
    EXPECT_EQ(menus().musicLabel->text, "MUSIC: OFF");
    EXPECT_EQ(menus().vibrationLabel->text, "VIBRATION: ON");
}

}  // namespace
