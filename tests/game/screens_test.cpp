// The level screens on the real level scenes: panel switching with the start
// tap and the end events, the start hand and the clothes hint, the next-level
// and replay loads, the gameplay hint, the finger-following hand, the tutorial
// manager's listeners and the stage strip's colours.

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw.h"
#include "game/frame/game_state.h"
#include "game/frame/screens.h"
#include "support/test_engine.h"

namespace {

using namespace VESK_COMMON;
using engine::GameObject;

// Reads the panels while TAPPED_START is being raised.
class PanelProbe : public engine::Behaviour {
public:
    // Kept as a member so that StopListening is handed the same action that StartListening
    // registered.
    Action onStarted;
    // Both flags start at the opposite of what the test expects, so a handler that never ran
    // cannot pass for a correct reading.
    bool sawStartPanel = false, sawGameplayPanel = true;
    int calls = 0;
    // The action has to be bound before OnEnable registers it.
    void Awake() override { onStarted = Action::Bind(this, &PanelProbe::Started); }
    void OnEnable() override { EventManager::StartListening(EVENT_TYPE::TAPPED_START, onStarted); }
    void OnDisable() override { EventManager::StopListening(EVENT_TYPE::TAPPED_START, onStarted); }
    void Started() {
        ++calls;
        sawStartPanel = UIManager::Instance->panelDialogueStart->activeSelf();
        sawGameplayPanel = UIManager::Instance->panelGameplay->activeSelf();
    }
};

// Gives each test its own engine and shortcuts to the level's screens. The shortcuts look objects
// up again on each call, so they keep working after a test has loaded another scene.
class ScreensTest : public testing::Test {
protected:
    // Loads a scene at once and runs one frame, so tests begin with the start panel already up. A
    // failed load is reported with the engine's message but does not stop the test here.
    engine::Scene& LoadLevel(const std::string& name = "_Level1") {
        EXPECT_TRUE(e->LoadSceneNow(name)) << e->loadError();
        e.Run(1);  // the first frame shows the start panel
        return *e->activeScene();
    }
    // Goes through the scene's full object list, so hidden panels are found too, and skips
    // destroyed objects. A missing name throws, which ends the test instead of handing back a bad
    // reference.
    GameObject& Obj(const std::string& name) {
        for (const auto& o : e->activeScene()->objects())
            if (o->name() == name && !o->destroyed()) return *o;
        throw std::runtime_error("no object " + name);
    }
    // Reads Instance on every call: after a reload this is the new scene's manager, whereas a
    // reference saved earlier would belong to the old one.
    UIManager& ui() { return *UIManager::Instance; }
    GameObject& hand() { return ui().tutorialHand->gameObject(); }
    // An event nobody has registered for counts as 0. The key is checked first because at() throws
    // when it is absent.
    size_t Listeners(EVENT_TYPE type) {
        auto& d = *EventManager::Instance()->eventDictionary;
        return d.count(type) ? d.at(type).size() : 0;
    }
    testing_support::TestEngine e;
};

// Calls LoadSceneNow directly because LoadLevel would already run the first frame, and the state
// before that frame is half of what is checked here.
TEST_F(ScreensTest, StartPanelShowsOnTheFirstFrameWithTheHandHidden) {
    ASSERT_TRUE(e->LoadSceneNow("_Level1")) << e->loadError();
    EXPECT_FALSE(Obj("StartPanel").activeSelf());
    EXPECT_FALSE(Obj("TutorialHand").activeSelf());  // hidden on creation
    e.Run(1);
    EXPECT_TRUE(Obj("StartPanel").activeSelf());
    EXPECT_FALSE(Obj("GameplayPanel").activeSelf());
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 0u);
}

TEST_F(ScreensTest, StartTapRaisesTappedStartBeforeThePanelsSwap) {
    LoadLevel();
    ui().showStartHand = true;  // the rope-puller levels let their own hint speak instead
    // The probe must be listening as soon as it is added, since the tap follows with no frame in
    // between.
    PanelProbe& probe = e->activeScene()->CreateObject("Probe").AddComponent<PanelProbe>();
    ui().OnTapStart();
    ASSERT_EQ(probe.calls, 1);
    // Inside the event the old panels were still up; the checks after these two show the swapped
    // state once OnTapStart has returned.
    EXPECT_TRUE(probe.sawStartPanel);
    EXPECT_FALSE(probe.sawGameplayPanel);
    EXPECT_FALSE(Obj("StartPanel").activeSelf());
    EXPECT_TRUE(Obj("GameplayPanel").activeSelf());
    EXPECT_TRUE(hand().activeSelf());
    EXPECT_TRUE(Obj("TutorialText").activeSelf());
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_ACTIVE);
}

TEST_F(ScreensTest, AFingerTapOnTheStartButtonStartsTheLevel) {
    LoadLevel();
    // The centre is an optional that holds a value only while the button can be found on screen,
    // which is why the same call also serves further down to show that a button is gone.
    const auto centre = engine::ui::ScreenCentreOf(*e->activeScene(), "StartButton");
    ASSERT_TRUE(centre.has_value());
    // Press and release are fed in separate frames, so the button sees a full tap: down in one
    // frame, up in the next.
    e->input().FeedPointer(engine::PointerAction::Down, *centre);
    e.Run(1);
    e->input().FeedPointer(engine::PointerAction::Up, *centre);
    e.Run(1);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_ACTIVE);
    EXPECT_TRUE(Obj("GameplayPanel").activeSelf());
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*e->activeScene(), "StartButton").has_value());
    EXPECT_TRUE(engine::ui::ScreenCentreOf(*e->activeScene(), "PauseButton").has_value());
    // Retry waits on the pause screen.
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*e->activeScene(), "GameplayReplayButton").has_value());
}

// Each loop lasts 2 s and jumps back to the start, so six loops take 12 s. The samples at 1 s and
// 3 s fall on the same point of the rise, and the hand is checked shortly before and shortly after
// the end.
TEST_F(ScreensTest, StartHandRisesInSixRestartLoopsThenHidesItself) {
    LoadLevel();
    auto& rect = *ui().tutorialHand;
    const float from = rect.anchoredPosition().y;
    ui().showStartHand = true;
    ui().OnTapStart();
    e.RunFor(1.0);
    const float midway = rect.anchoredPosition().y;
    EXPECT_GT(midway, from);
    EXPECT_LT(midway, 500.0f);
    e.RunFor(2.0);  // one loop later the hand is at the same point of its rise again
    EXPECT_NEAR(rect.anchoredPosition().y, midway, 1.0f);
    // Brings the total to 1 + 2 + 8.5 = 11.5 s, still inside the sixth loop, so the hand must be
    // showing.
    e.RunFor(8.5);
    EXPECT_TRUE(hand().activeSelf());
    e.RunFor(1.0);  // 12 s in all
    EXPECT_FALSE(hand().activeSelf());
    EXPECT_FALSE(Obj("TutorialText").activeSelf());
    EXPECT_FALSE(engine::tween::IsTweening(hand().transform()));
}

TEST_F(ScreensTest, HideTutorialKillsTheHandTweenSoItDoesNotHideAgain) {
    LoadLevel();
    ui().OnTapStart();
    e.RunFor(0.5);
    ui().HideTutorial();
    EXPECT_FALSE(hand().activeSelf());
    EXPECT_FALSE(Obj("TutorialText").activeSelf());
    EXPECT_FALSE(engine::tween::IsTweening(hand().transform()));
    // Shown again by hand: a surviving tween would hide it when its loops end.
    hand().SetActive(true);
    // With no tween left nothing moves the hand, so its height is later compared exactly. The 13 s
    // wait is longer than the 12 s that the six loops would need.
    const float y = ui().tutorialHand->anchoredPosition().y;
    e.RunFor(13.0);
    EXPECT_TRUE(hand().activeSelf());
    EXPECT_EQ(ui().tutorialHand->anchoredPosition().y, y);
}

// The first call sets hasShowTouchHandToHangClothes, and later calls do nothing while it is set.
// The last call comes after the hint has hidden itself, which shows that the flag outlives the
// animation.
TEST_F(ScreensTest, ClothesHintShowsOncePerScene) {
    LoadLevel();
    GameObject& hint = Obj("ClothesHint");
    ui().ShowTouchHand({1, 2, 3});
    ui().ShowTouchHand({1, 2, 3});
    EXPECT_TRUE(hint.activeSelf());
    EXPECT_TRUE(ui().hasShowTouchHandToHangClothes);
    // Halfway through the first 0.5 s loop the hint must be larger than its normal size.
    e.RunFor(0.25);
    EXPECT_GT(hint.transform().localScale().x, 1.0f);
    // 0.25 + 2.35 = 2.6 s, just past the 2.5 s that the five loops take.
    e.RunFor(2.35);  // five loops of 0.5 s, then Complete hides it
    EXPECT_FALSE(hint.activeSelf());
    ui().ShowTouchHand({0, 0, 0});
    EXPECT_FALSE(hint.activeSelf());
    EXPECT_FALSE(engine::tween::IsTweening(hint.transform()));
}

// A later loss does not take the clear panel down: after both events both end panels are showing.
// The gameplay panel is hidden in each case.
TEST_F(ScreensTest, EndEventsShowTheirPanelsAndBothStayAfterAClearThenALoss) {
    struct Case {
        const char* label;
        std::vector<EVENT_TYPE> events;
        bool clear, gameOver;
    };
    const std::vector<Case> cases = {
        {"clear", {EVENT_TYPE::LEVEL_CLEAR}, true, false},
        {"loss", {EVENT_TYPE::GAME_OVER}, false, true},
        {"clear then loss", {EVENT_TYPE::LEVEL_CLEAR, EVENT_TYPE::GAME_OVER}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Loading again for each case brings back fresh panels, so one shown by the case before
        // cannot leak into this one.
        LoadLevel();
        ui().OnTapStart();
        // The panels are checked right after the events with no frame run, so the listeners have
        // to act inside TriggerEvent.
        for (EVENT_TYPE t : c.events) EventManager::TriggerEvent(t);
        EXPECT_EQ(Obj("ClearPanel").activeSelf(), c.clear);
        EXPECT_EQ(Obj("GameOverPanel").activeSelf(), c.gameOver);
        EXPECT_FALSE(Obj("GameplayPanel").activeSelf());
    }
}

// Counts are compared with those taken at the start because other objects may listen to the same
// events. Disabling must remove exactly one listener and enabling must add one back; a double
// registration would leave clear + 1.
TEST_F(ScreensTest, DisabledAndEnabledAgainListensOnce) {
    LoadLevel();
    const size_t clear = Listeners(EVENT_TYPE::LEVEL_CLEAR), over = Listeners(EVENT_TYPE::GAME_OVER);
    ui().SetEnabled(false);
    EXPECT_EQ(Listeners(EVENT_TYPE::LEVEL_CLEAR), clear - 1);
    ui().SetEnabled(true);
    EXPECT_EQ(Listeners(EVENT_TYPE::LEVEL_CLEAR), clear);
    EXPECT_EQ(Listeners(EVENT_TYPE::GAME_OVER), over);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    EXPECT_TRUE(Obj("ClearPanel").activeSelf());
}

// The next level comes from the stored "levelNumber", not from the name of the scene being played:
// with 2 stored, level 1 leads to level 2.
TEST_F(ScreensTest, NextLevelLoadsTheStoredNumber) {
    LoadLevel("_Level1");
    e->settings().SetInt("levelNumber", 2);
    ui().OnTapPlayNext();
    EXPECT_EQ(e->activeScene()->name(), "_Level1");  // loads wait for the end of the frame
    e.Run(1);
    EXPECT_EQ(e->activeScene()->name(), "_Level2");

    // After a clear the number has advanced already: level 2 leads on to level 3.
    ui().OnTapStart();
    // The clear raises the stored number from 2 to 3 before the button is tapped, so the button
    // only has to load what is stored.
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    ui().OnTapPlayNext();
    e.Run(1);
    EXPECT_EQ(e->activeScene()->name(), "_Level3");
}

// UIManager and UIGameplay each have a replay button, and both must lead to a fresh copy of the
// same scene, back in the TITLE state.
TEST_F(ScreensTest, BothReplayButtonsReloadTheSceneByBuildIndex) {
    for (const bool gameplay : {false, true}) {
        SCOPED_TRACE(gameplay ? "UIGameplay" : "UIManager");
        LoadLevel("_Level3");
        // The same scene name would also be seen if nothing had been reloaded. This reference to
        // the old manager must be dead afterwards, which proves that the scene was really
        // replaced.
        const engine::Ref<UIManager> before = UIManager::Instance;
        ui().OnTapStart();
        if (gameplay)
            UIGameplay::Instance->OnTapReplay();
        else
            ui().OnTapReplay();
        e.Run(1);
        EXPECT_EQ(e->activeScene()->name(), "_Level3");
        EXPECT_EQ(e->activeScene()->buildIndex(), e->content().BuildIndexOf("_Level3"));
        EXPECT_FALSE(before.Alive());
        e.Run(1);  // the fresh scene's first frame shows its start panel
        EXPECT_TRUE(Obj("StartPanel").activeSelf());
        EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::TITLE);
    }
}

// The pulse swings between full size and 0.85, one way per 0.5 s loop. An odd number of loops
// therefore ends small and an even number ends at full size, so the tenth ends at 1 after 5 s.
TEST_F(ScreensTest, GameplayHintPulsesTenTimesThenFadesOut) {
    LoadLevel();
    engine::ui::Text& hint = *UIGameplay::Instance->tutorialText;
    EXPECT_FALSE(hint.gameObject().activeSelf());
    ui().OnTapStart();
    EXPECT_TRUE(hint.gameObject().activeSelf());
    EXPECT_EQ(hint.text, UIGameplay::Instance->tutorialTextValue);
    e.RunFor(0.5);
    EXPECT_NEAR(hint.transform().localScale().x, 0.85f, 1e-4f);
    e.RunFor(4.5);  // ten loops of 0.5 s: back at full size, the fade begins
    EXPECT_NEAR(hint.transform().localScale().x, 1.0f, 1e-4f);
    // The wide tolerance allows for a fade that has already run for a frame or so.
    EXPECT_NEAR(hint.color.a, 1.0f, 0.05f);
    // At 8.1 s in all the fade must be over, with alpha at exactly 0.
    e.RunFor(3.1);
    EXPECT_EQ(hint.color.a, 0.0f);
}

// Two rules are covered: whether the hand moves depends on any finger being in the Moved or
// Stationary phase, but where it goes depends on the first finger alone. With the first resting
// and the second moving, it goes to (100, 300) and not to the second finger's (200, 400).
TEST_F(ScreensTest, TouchHandFollowsTheFirstFingerWhileAnyFingerMovesOrRests) {
    struct Case {
        const char* label;
        std::vector<engine::TouchPhase> phases;  // fingers 0, 1 ... in this frame
        bool moves;
    };
    using P = engine::TouchPhase;
    const std::vector<Case> cases = {
        {"began", {P::Began}, false},
        {"moved", {P::Moved}, true},
        {"stationary", {P::Stationary}, true},
        {"ended", {P::Ended}, false},
        {"first rests, second moves", {P::Stationary, P::Moved}, true},
        {"first ends, second began", {P::Ended, P::Began}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the fingers left down by the case before, which would otherwise count as touches
        // in this one.
        e->input().Reset();
        LoadLevel();
        GameObject& h = Obj("TutorialHand");
        h.SetActive(true);
        h.AddComponent<TouchHandScript>();
        e.Run(1);
        // A position that no finger uses, so staying put and following are easy to tell apart.
        h.transform().SetPosition({5, 6, 7});
        for (size_t i = 0; i < c.phases.size(); ++i) {
            // A finger that moves or rests must be down already.
            if (c.phases[i] != P::Began) e->input().FeedTouch(static_cast<int>(i) + 1, P::Began, {1, 1});
        }
        e.Run(1);
        // Put back because the frame that set the fingers down may have moved the hand.
        h.transform().SetPosition({5, 6, 7});
        // Finger ids start at 1, and finger i is placed at (100 + 100i, 300 + 100i), so each has a
        // position of its own.
        for (size_t i = 0; i < c.phases.size(); ++i)
            e->input().FeedTouch(static_cast<int>(i) + 1, c.phases[i],
                                 {100.0f + 100.0f * static_cast<float>(i), 300.0f + 100.0f * static_cast<float>(i)});
        e.Run(1);
        const engine::Vec3 p = h.transform().position();
        if (c.moves) {
            EXPECT_NEAR(p.x, 100.0f, 1e-3f);
            EXPECT_NEAR(p.y, 300.0f, 1e-3f);
        } else {
            EXPECT_NEAR(p.x, 5.0f, 1e-3f);
            EXPECT_NEAR(p.y, 6.0f, 1e-3f);
        }
        // The hand follows in x and y only; its depth of 7 is kept in each case.
        EXPECT_NEAR(p.z, 7.0f, 1e-3f);
    }
}

// Counts are taken relative to the loaded level, where others may listen to the same events.
// Disabling must take one listener from each of the four and enabling must bring each count back,
// not above it.
TEST_F(ScreensTest, TutorialManagerListensToAllFourEventsWhileEnabled) {
    LoadLevel();
    TutorialManager& tm = *TutorialManager::Instance;
    const EVENT_TYPE all[] = {EVENT_TYPE::TAPPED_START, EVENT_TYPE::LEVEL_CLEAR, EVENT_TYPE::GAME_OVER,
                              EVENT_TYPE::TUTORIAL_HIDE};
    std::vector<size_t> before;
    for (EVENT_TYPE t : all) before.push_back(Listeners(t));
    tm.SetEnabled(false);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Listeners(all[i]), before[i] - 1) << EventTypeName(all[i]);
    tm.SetEnabled(true);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Listeners(all[i]), before[i]) << EventTypeName(all[i]);
}

// Builds a small canvas with three stage images, one line image, two ticks and a cross, all wired
// to one UILevelProgressSettings. The tests vary only the status lists.
class StageStripTest : public testing::Test {
protected:
    // The text is spliced in after a trailing comma, so it must hold at least one key and value
    // pair and must not end with a comma, or the JSON will not parse.
    engine::Scene& Load(const std::string& statuses) {
        return e.Load(nlohmann::json::parse(R"({"objects": [
            {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}]},
            {"id": "s0", "name": "S0", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"id": "s1", "name": "S1", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"id": "s2", "name": "S2", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"id": "l0", "name": "L0", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
            {"id": "t0", "name": "T0", "parent": "canvas"},
            {"id": "t1", "name": "T1", "parent": "canvas", "active": false},
            {"id": "c0", "name": "C0", "parent": "canvas", "active": false},
            {"id": "strip", "name": "Strip", "components": [{"type": "UILevelProgressSettings",
              "allTicks": [{"ref": "t0"}, {"ref": "t1"}], "ticksStatus": [false, true],
              "allCrosses": [{"ref": "c0"}], "crossesStatus": [true],
              "stagesUI": [{"ref": "s0", "component": "Image"}, {"ref": "s1", "component": "Image"}, {"ref": "s2", "component": "Image"}],
              "stageLinesUI": [{"ref": "l0", "component": "Image"}],
              "activeStageColor": [1, 0.5, 0, 1], "completedStageColor": [0, 1, 0, 1], "incompleteStageColor": [0.5, 0.5, 0.5, 1],
              )" + statuses + R"(}]}]})"));
    }
    // Found shown or hidden (Scene::Find sees only active objects).
    engine::GameObject& Any(const char* name) {
        for (const auto& o : e->activeScene()->objects())
            if (o->name() == name) return *o;
        throw std::runtime_error(std::string("no object ") + name);
    }
    // Finds active objects only. A missing one is reported and gives a colour that matches none of
    // the expected ones, so the test can go on to its other checks.
    engine::Color ColourOf(const char* name) {
        engine::GameObject* o = e->activeScene()->Find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->GetComponent<engine::ui::Image>()->color : engine::Color(-1);
    }
    testing_support::TestEngine e;
};

// COMPLETE, CURRENT and INCOMPLETE pick the completed, active and incomplete colours, for stages
// and lines alike. The ticks and the cross start in the opposite state to their status: T0 is
// visible and gets hidden, while T1 and C0 are hidden and get shown.
TEST_F(StageStripTest, SetupUiColoursStagesAndLinesAndShowsTicksAndCrosses) {
    Load(R"("stagesStatus": ["COMPLETE", "CURRENT", "INCOMPLETE"], "stagesLineStatus": ["CURRENT"])");
    EXPECT_EQ(ColourOf("S0"), engine::Color(1, 1, 1, 1));  // nothing before the first frame
    e.Run(1);
    EXPECT_EQ(ColourOf("S0"), engine::Color(0, 1, 0, 1));
    EXPECT_EQ(ColourOf("S1"), engine::Color(1, 0.5f, 0, 1));
    EXPECT_EQ(ColourOf("S2"), engine::Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(ColourOf("L0"), engine::Color(1, 0.5f, 0, 1));
    EXPECT_FALSE(Any("T0").activeSelf());
    EXPECT_TRUE(Any("T1").activeSelf());
    EXPECT_TRUE(Any("C0").activeSelf());
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 0u);
}

// One status for three stages colours S0 and leaves S1 and S2 white. The shortfall gives a single
// warning for the whole list, not one per stage left out.
TEST_F(StageStripTest, AShorterStatusListLeavesTheRestAndSaysWhich) {
    Load(R"("stagesStatus": ["COMPLETE"], "stagesLineStatus": ["CURRENT"])");
    e.Run(1);
    EXPECT_EQ(ColourOf("S0"), engine::Color(0, 1, 0, 1));
    EXPECT_EQ(ColourOf("S1"), engine::Color(1, 1, 1, 1));
    EXPECT_EQ(ColourOf("S2"), engine::Color(1, 1, 1, 1));
    ASSERT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
    bool named = false;
    // Each warning overwrites the result, which is enough because exactly one was asserted above.
    for (const auto& entry : engine::Log::Entries())
        if (entry.level == engine::LogLevel::Warning)
            named =
                entry.text.find("Strip") != std::string::npos && entry.text.find("stagesStatus") != std::string::npos;
    EXPECT_TRUE(named);
}

// The UIManager here has none of its references set. The first frame must log the missing panel
// with its object and field, and the tap, the loss and the hint must still run through, leaving
// the state at GAME_OVER.
TEST(ScreensContent, AMissingPanelIsNamedInTheLogAndNothingCrashes) {
    testing_support::TestEngine e;
    e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
        {"id": "ui", "name": "Screens", "components": [{"type": "UIManager"}]}]})"));
    e.Run(1);
    bool named = false;
    for (const auto& entry : engine::Log::Entries())
        named = named || (entry.text.find("\"Screens\"") != std::string::npos &&
                          entry.text.find("UIManager.panelClear") != std::string::npos);
    EXPECT_TRUE(named);
    UIManager::Instance->OnTapStart();
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    UIManager::Instance->ShowTouchHand({0, 0, 0});
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_OVER);
}

}  // namespace
