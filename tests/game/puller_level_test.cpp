// The rope-puller levels as a player meets them: fingers and the pointer on the
// real level scenes, the level's own elements on screen, the stage strip, the
// flying crate before the start, and the rule that a level with no move left
// is lost.

#include <map>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/physics/ray.h"
#include "engine/physics/rigidbody.h"
#include "engine/spline/spline.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_draw.h"
#include "game/controls/drag_along_plane.h"
#include "game/controls/path_draw.h"
#include "game/controls/player_pad_control.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/frame/screens.h"
#include "game/puller/goals.h"
#include "game/puller/level_data.h"
#include "game/puller/level_framing.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_dragger.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_puller.h"
#include "game/puller/rope_puller_variants.h"
#include "game/puller/scenery.h"
#include "game/rope/physics_behaviours.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace {

using engine::TouchPhase;
using VESK_COMMON::GAME_STATE;
using VESK_COMMON::GameStateManager;

class PullerLevel : public testing::Test {
protected:
    engine::Scene& Start(const std::string& level) {
        EXPECT_TRUE(e->LoadSceneNow(level)) << e->loadError();
        e.Run(1);
        VESK_COMMON::UIManager::Instance->OnTapStart();
        e.Run(2);
        return *e->activeScene();
    }
    engine::Vec2 Screen(engine::Vec3 world) {
        const engine::Vec3 p = engine::Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    // A tap by a finger (id 1) or by the mouse.
    void Tap(engine::Vec2 at, bool touch) {
        if (touch)
            e->input().FeedTouch(1, TouchPhase::Began, at);
        else
            e->input().FeedPointer(engine::PointerAction::Down, at);
        e.Run(1);
        if (touch)
            e->input().FeedTouch(1, TouchPhase::Ended, at);
        else
            e->input().FeedPointer(engine::PointerAction::Up, at);
        e.Run(2);
    }
    RopePullerMain* Puller(const std::string& name) {
        engine::GameObject* o = e->activeScene()->Find(name);
        return o ? o->GetComponent<RopePullerMain>() : nullptr;
    }
    RopePullerMain* Placed() {
        for (RopePullerMain* p : e->activeScene()->FindObjectsOfType<RopePullerMain>())
            if (p->isCreatedByUser) return p;
        return nullptr;
    }
    GAME_STATE State() { return GameStateManager::Instance->gameState; }
    bool Shown(const std::string& name) { return engine::ui::ScreenCentreOf(*e->activeScene(), name).has_value(); }
    testing_support::TestEngine e;
};

// With fingers only, a puller goes where the finger lifts, not where the mouse
// was last.
TEST_F(PullerLevel, AFingerPlacesThePullerUnderItself) {
    Start("_Level3");
    const engine::Vec3 spot{0, 0, -12.5f};
    e->input().FeedPointer(engine::PointerAction::Move, Screen({4, 0, -8}));  // a stale mouse over other ground
    e.Run(1);
    Tap(Screen(spot), true);
    RopePullerMain* placed = Placed();
    ASSERT_NE(placed, nullptr);
    // It throws at once and walks back a little; it stood where the finger lifted.
    EXPECT_NEAR(placed->transform().position().x, spot.x, 0.5f);
    EXPECT_NEAR(placed->transform().position().z, spot.z, 0.5f);
    EXPECT_EQ(LevelData::Instance->numOfPuller, 1);
}

// A press on a puller throws its rope and starts it reeling, by mouse and by finger.
TEST_F(PullerLevel, APressOnAPullerThrowsItsRope) {
    for (bool touch : {false, true}) {
        Start("_Level1");
        RopePullerMain* red = Puller("RopePuller_RED");
        ASSERT_NE(red, nullptr);
        Tap(Screen(red->transform().position() + engine::Vec3(0, 0.9f, 0)), touch);
        EXPECT_EQ(red->pullerState, PULLER_STATE::IS_RETRACTING) << (touch ? "finger" : "mouse");
        EXPECT_EQ(Puller("RopePuller_GREEN")->pullerState, PULLER_STATE::CAN_MAKE_ROPE);
    }
}

// A press on a button is the button's, also where a puller stands behind it:
// the button's puller throws, the one behind stays put.
TEST_F(PullerLevel, APressOnAButtonDoesNotThrowThePullerBehindIt) {
    for (bool touch : {false, true}) {
        Start("_Level1");
        const auto button = engine::ui::ScreenCentreOf(*e->activeScene(), "GreenButton");
        ASSERT_TRUE(button.has_value());
        // Stand red on the ground under the button's centre.
        const engine::Ray ray = engine::Camera::main()->ScreenPointToRay(*button);
        ASSERT_LT(ray.direction.y, 0);
        const engine::Vec3 ground = ray.origin + ray.direction * (-ray.origin.y / ray.direction.y);
        RopePullerMain* red = Puller("RopePuller_RED");
        red->transform().SetPosition(ground);
        e.Run(1);
        const engine::Vec2 under = Screen(ground + engine::Vec3(0, 0.9f, 0));
        ASSERT_NEAR(under.x, button->x, 60);
        ASSERT_NEAR(under.y, button->y, 60);
        Tap(*button, touch);
        EXPECT_EQ(Puller("RopePuller_GREEN")->pullerState, PULLER_STATE::CAN_RETRACT) << (touch ? "finger" : "mouse");
        EXPECT_EQ(red->pullerState, PULLER_STATE::CAN_MAKE_ROPE) << (touch ? "finger" : "mouse");
    }
}

// A tap on the interface is the interface's; a tap on the sky hits no ground.
TEST_F(PullerLevel, TapsOnTheInterfaceOrTheSkyPlaceNothing) {
    for (bool touch : {false, true}) {
        Start("_Level3");
        const auto panel = engine::ui::ScreenCentreOf(*e->activeScene(), "PullersLeftPanel");
        ASSERT_TRUE(panel.has_value());
        Tap(*panel, touch);
        const engine::Vec2 screen = e->screenSize();
        Tap({screen.x * 0.5f, screen.y - 20}, touch);
        EXPECT_EQ(LevelData::Instance->numOfPuller, 2) << (touch ? "finger" : "mouse");
        EXPECT_EQ(Placed(), nullptr);
    }
}

// The preview follows the pointer over the ground, shown on every frame.
TEST_F(PullerLevel, ThePreviewStaysShownOverTheGround) {
    Start("_Level3");
    engine::GameObject* preview = nullptr;
    for (const auto& o : e->activeScene()->objects())
        if (o->name() == "PullerPreview") preview = o.get();
    ASSERT_NE(preview, nullptr);
    e->input().FeedPointer(engine::PointerAction::Move, Screen({2, 0, -12}));
    for (int frame = 0; frame < 5; ++frame) {
        e.Run(1);
        EXPECT_TRUE(preview->activeSelf()) << frame;
    }
    EXPECT_NEAR(preview->transform().position().x, 2, 0.1f);
    EXPECT_NEAR(preview->transform().position().z, -12, 0.1f);
}

// Each level shows its own elements only, and only while it runs.
TEST_F(PullerLevel, EachLevelShowsItsOwnButtonsWhileItRuns) {
    struct Case {
        const char* level;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> all = {"RedButton",     "GreenButton", "BlueButton",
                                          "RetractButton", "CutButton",   "PullersLeftPanel"};
    const Case cases[] = {{"_Level1", {"RedButton", "GreenButton"}},
                          {"_Level3", {"PullersLeftPanel"}},
                          {"_Level6", {"RedButton", "GreenButton", "BlueButton"}},
                          {"_Level7", {}},
                          {"_Level10", {"RedButton", "GreenButton", "BlueButton"}},
                          {"_Level11", {}},
                          {"_Level14", {"RedButton", "GreenButton"}},
                          {"_Level15", {}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(e->LoadSceneNow(c.level)) << e->loadError();
        e.Run(1);
        for (const auto& name : all) EXPECT_FALSE(Shown(name)) << c.level << " under the start panel: " << name;
        VESK_COMMON::UIManager::Instance->OnTapStart();
        e.Run(1);
        for (const auto& name : all) {
            const bool own = std::find(c.shown.begin(), c.shown.end(), name) != c.shown.end();
            EXPECT_EQ(Shown(name), own) << c.level << ": " << name;
        }
        EXPECT_TRUE(Shown("HintCard")) << c.level;
        EXPECT_FALSE(Shown("TutorialHand")) << c.level;
        VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
        e.Run(1);
        for (const auto& name : all) EXPECT_FALSE(Shown(name)) << c.level << " behind the end card: " << name;
        EXPECT_FALSE(Shown("HintCard")) << c.level;
        EXPECT_TRUE(Shown("ReplayButton")) << c.level;
    }
}

// The strip marks the stages before the level's complete and its own current.
TEST_F(PullerLevel, TheStageStripShowsTheLevelsPlace) {
    using S = VESK_COMMON::UILevelProgressSettings::STAGE_STATUS;
    struct Case {
        const char* level;
        std::vector<S> stages;
        const char* label;
    };
    const Case cases[] = {{"_Level1", {S::COMPLETE, S::CURRENT, S::INCOMPLETE}, "LEVEL 2"},
                          {"_Level6", {S::CURRENT, S::INCOMPLETE, S::INCOMPLETE}, "LEVEL 7"},
                          {"_Level10", {S::COMPLETE, S::CURRENT, S::INCOMPLETE}, "LEVEL 11"}};
    for (const Case& c : cases) {
        Start(c.level);
        auto& strip = *VESK_COMMON::UILevelProgressSettings::Instance.Get();
        EXPECT_EQ(strip.stagesStatus, c.stages) << c.level;
        EXPECT_EQ(strip.levelText->text, c.label);
        const auto& first = strip.stagesUI[0]->color;
        EXPECT_EQ(first, c.stages[0] == S::CURRENT ? strip.activeStageColor : strip.completedStageColor) << c.level;
    }
}

// The flying crate waits for the start tap: a late start does not lose at once.
TEST_F(PullerLevel, TheFlyingCrateWaitsForTheStart) {
    ASSERT_TRUE(e->LoadSceneNow("_Level6")) << e->loadError();
    e.Run(1);
    engine::GameObject& crate = *e->activeScene()->Find("Crate");
    const float before = crate.transform().position().y;
    e.RunFor(15);
    EXPECT_NEAR(crate.transform().position().y, before, 1e-3f);
    VESK_COMMON::UIManager::Instance->OnTapStart();
    e.RunFor(1);
    EXPECT_EQ(State(), GAME_STATE::GAME_ACTIVE);
    EXPECT_GT(crate.transform().position().y, before);  // and rises from here
}

// Once no puller can throw and no rope can be reeled in, the level is lost
// after a short grace; while a move is left it keeps running.
TEST_F(PullerLevel, ALevelWithNoMoveLeftIsLostAfterAGrace) {
    Start("_Level1");
    // No steady pull: the crate stays where the cut leaves it.
    e->activeScene()->Find("Crate")->GetComponent<ObjectToPull>()->forceValue = 0;
    InGameUI& ui = *InGameUI::Instance.Get();
    ui.OnClickRopePullerBtn("Green");
    e.RunFor(0.2);
    ui.OnClickCutRopes();
    e.RunFor(5);
    EXPECT_EQ(State(), GAME_STATE::GAME_ACTIVE);    // red can still throw
    Puller("RopePuller_RED")->NoGroundBelowFeet();  // and now it cannot
    e.RunFor(2.5);
    EXPECT_EQ(State(), GAME_STATE::GAME_ACTIVE);
    e.RunFor(1.0);
    EXPECT_EQ(State(), GAME_STATE::GAME_OVER);
    EXPECT_TRUE(Shown("ReplayButton"));
}

// In play, each level shows its own hint, and the interface's elements (the
// level's buttons, the pullers-left counter, the hint card, the stage strip,
// the level label and the pause button) lie inside the screen and clear of each other, on
// both phone shapes.
TEST_F(PullerLevel, EachLevelHasItsOwnHintAndNoElementsOverlap) {
    const char* levels[] = {"_Level1", "_Level3", "_Level6", "_Level7", "_Level10", "_Level11", "_Level14", "_Level15"};
    const char* elements[] = {"RedButton",  "GreenButton",      "BlueButton",  "RetractButton",
                              "CutButton",  "PullersLeftPanel", "EscapePanel", "HintCard",
                              "StageStrip", "LevelLabel",       "PauseButton"};
    for (const engine::Vec2 size : {engine::Vec2(1080, 1920), engine::Vec2(1080, 2340)}) {
        e->SetScreenSize(size);
        std::map<std::string, std::string> hints;  // hint -> the level that shows it
        for (const char* level : levels) {
            engine::Scene& scene = Start(level);
            const std::string where = std::string(level) + " at 1080x" + std::to_string(int(size.y));
            engine::GameObject* hint = scene.Find("GameplayHint");
            ASSERT_NE(hint, nullptr) << where;
            ASSERT_TRUE(hint->activeInHierarchy()) << where;
            const std::string text = hint->GetComponent<engine::ui::Text>()->text;
            EXPECT_FALSE(text.empty()) << where;
            const auto [seen, fresh] = hints.emplace(text, level);
            EXPECT_TRUE(fresh) << where << " shows the hint of " << seen->second << ": " << text;
            if (std::string(level) == "_Level6") {
                EXPECT_EQ(text.find("GOAL"), std::string::npos) << text;  // it has no goal
            }
            std::vector<std::pair<std::string, engine::render::Rect>> shown;
            for (const char* name : elements) {
                engine::GameObject* o = scene.Find(name);
                if (!o || !o->activeInHierarchy()) continue;
                const auto r = engine::ui::ScreenRectOf(*o);
                if (!r) continue;
                EXPECT_GE(r->x, 0) << where << ": " << name;
                EXPECT_GE(r->y, 0) << where << ": " << name;
                EXPECT_LE(r->x + r->width, size.x) << where << ": " << name;
                EXPECT_LE(r->y + r->height, size.y) << where << ": " << name;
                shown.emplace_back(name, *r);
            }
            EXPECT_GE(shown.size(), 4u) << where;  // the hint card, the strip, the label and RETRY at least
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    const auto& a = shown[i].second;
                    const auto& b = shown[j].second;
                    const bool apart =
                        a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
                    EXPECT_TRUE(apart) << where << ": " << shown[i].first << " overlaps " << shown[j].first;
                }
        }
    }
}

// Every puller, the crate, the goal and every standing obstacle (rocks, fences,
// the flying crate's sky limit) are on screen in play, clear of the interface
// bands at the top and the bottom, on a 9:16 phone and on a 19.5:9 one. The
// train comes in from off screen on its rails and is not counted.
TEST_F(PullerLevel, EveryLevelFramesWhatMattersOnBothPhoneShapes) {
    struct Thing {
        std::string what;
        const engine::GameObject* object;
        std::vector<float> heights;  // above its feet, the points that must be seen
    };
    const char* levels[] = {"_Level1", "_Level3", "_Level6", "_Level7", "_Level10", "_Level11", "_Level14", "_Level15"};
    for (const engine::Vec2 size : {engine::Vec2(1080, 1920), engine::Vec2(1080, 2340)}) {
        e->SetScreenSize(size);
        for (const char* level : levels) {
            engine::Scene& scene = Start(level);
            const std::string where = std::string(level) + " at 1080x" + std::to_string(int(size.y));
            std::vector<Thing> things;
            const std::vector<float> character = {0.0f, 1.8f};
            for (auto* p : scene.FindObjectsOfType<RopePullerMain>())
                things.push_back({"puller", &p->gameObject(), character});
            for (auto* p : scene.FindObjectsOfType<RopePuller>())
                things.push_back({"puller", &p->gameObject(), character});
            for (auto* c : scene.FindObjectsOfType<ObjectToPull>())
                things.push_back({"crate", &c->gameObject(), character});
            for (auto* g : scene.FindObjectsOfType<GoalTrigger>()) things.push_back({"goal", &g->gameObject(), {0.0f}});
            for (auto* o : scene.FindObjectsOfType<ObstacleCollider>()) {
                const engine::Transform* parent = o->transform().parent();
                if (parent && parent->gameObject().GetComponent<engine::SplineFollower>()) continue;  // the train
                things.push_back({"obstacle", &o->gameObject(), {0.0f}});
            }
            const auto count = [&](const char* what) {
                return std::count_if(things.begin(), things.end(), [&](const Thing& t) { return t.what == what; });
            };
            EXPECT_EQ(count("crate"), 1) << where;
            // The flying crate's level has no goal: the crate clears it by landing.
            EXPECT_EQ(count("goal"), std::string(level) == "_Level6" ? 0 : 1) << where;
            const auto framings = scene.FindObjectsOfType<LevelFraming>();
            ASSERT_EQ(framings.size(), 1u) << where;
            const LevelFraming& framing = *framings[0];
            for (const Thing& t : things) {
                for (float up : t.heights) {
                    engine::Vec3 at = t.object->transform().position();
                    at.y = std::max(at.y - 0.5f, 0.0f) + up;
                    const engine::Vec3 p = engine::Camera::main()->WorldToScreenPoint(at);
                    const std::string what = where + ": " + t.what + " " + t.object->name();
                    EXPECT_GT(p.z, 0) << what;
                    EXPECT_GE(p.x, 0) << what;
                    EXPECT_LE(p.x, size.x) << what;
                    EXPECT_GE(p.y, size.y * framing.bottomBand) << what;
                    EXPECT_LE(p.y, size.y * (1 - framing.topBand)) << what;
                }
            }
        }
    }
}

// A placed puller walks back only while it reels in and only inside the view:
// one placed beside the goal stops with the crate in sight instead of dragging
// it off the screen for ever.
TEST_F(PullerLevel, APlacedPullerStopsWalkingOnceReeledInAndInView) {
    const engine::Vec3 spots[] = {{-7, 0, -6}, {-3, 0, 9}};  // beside the goal, beyond the crate
    for (const engine::Vec3 spot : spots) {
        Start("_Level3");
        Tap(Screen(spot), true);
        RopePullerMain* placed = Placed();
        ASSERT_NE(placed, nullptr);
        e.RunFor(20);
        const engine::Vec3 settled = placed->transform().position();
        e.RunFor(5);
        EXPECT_LT(glm::distance(placed->transform().position(), settled), 0.05f) << spot.x << ", " << spot.z;
        for (const engine::GameObject* o : {&placed->gameObject(), e->activeScene()->Find("Crate")}) {
            const engine::Vec3 v = engine::Camera::main()->WorldToViewportPoint(o->transform().position());
            EXPECT_GT(v.x, 0) << o->name();
            EXPECT_LT(v.x, 1) << o->name();
            EXPECT_GT(v.y, 0) << o->name();
            EXPECT_LT(v.y, 1) << o->name();
        }
    }
}

// A colour button whose pullers can no longer act is greyed out and takes no
// presses; the others stay live.
TEST_F(PullerLevel, TheButtonOfASpentColourIsGreyedOut) {
    Start("_Level10");
    const auto live = [&](const char* name) {
        return e->activeScene()->Find(name)->GetComponent<engine::ui::Button>()->IsInteractable();
    };
    EXPECT_TRUE(live("RedButton"));
    Puller("RopePuller_RED")->NoGroundBelowFeet();
    e.Run(1);
    EXPECT_FALSE(live("RedButton"));
    EXPECT_EQ(e->activeScene()->Find("RedLabel")->GetComponent<engine::ui::Text>()->text, "OUT");
    EXPECT_TRUE(live("GreenButton"));
    EXPECT_TRUE(live("BlueButton"));
    InGameUI::Instance->OnClickRopePullerBtn("Green");  // thrown: it can still reel in
    for (int i = 0; i < 5; ++i) {
        e.Run(1);
        EXPECT_TRUE(live("GreenButton")) << "frame " << i;
    }
}

// The crumbling ground shows its cracks, shakes under the runner, and only then
// breaks: the runner falls into the pit with it and is gone.
TEST_F(PullerLevel, CrumblingGroundCracksBeforeItBreaksUnderThePuller) {
    Start("_Level10");
    engine::Scene& scene = *e->activeScene();
    auto* ground = scene.Find("Cliff")->GetComponent<CrumblingGround>();
    ASSERT_NE(ground, nullptr);
    RopePullerMain* runner = Puller("RopePuller_RED");
    EXPECT_TRUE(scene.Find("Crack1")->activeInHierarchy());  // visible before it bites
    for (int i = 0; i < 600 && !ground->Cracking(); ++i) e.Run(1);
    ASSERT_TRUE(ground->Cracking());
    EXPECT_TRUE(ground->cracks->activeInHierarchy());
    EXPECT_EQ(runner->pullerState, PULLER_STATE::CAN_MAKE_ROPE);  // still standing
    EXPECT_FALSE(ground->pit->activeInHierarchy());
    e.RunFor(ground->crackSeconds + 0.1);
    EXPECT_TRUE(ground->Broken());
    EXPECT_EQ(runner->pullerState, PULLER_STATE::NOGROUND);
    EXPECT_TRUE(ground->pit->activeInHierarchy());
    const float before = runner->transform().position().y;
    e.RunFor(0.3);
    EXPECT_LT(runner->transform().position().y, before - 0.2f);  // falls with the ground
    e.RunFor(1.5);
    EXPECT_FALSE(runner->gameObject().activeSelf());
}

// Each rule that ends a puller level names its cause on the loss card.
TEST_F(PullerLevel, EveryLossSaysWhy) {
    struct Case {
        const char* level;
        const char* button;  // the colour thrown once, the tractor pressed, or nothing
        double seconds;
        const char* reason;
    };
    const Case cases[] = {{"_Level1", "Red", 8, "The crate hit the rocks."},
                          {"_Level6", nullptr, 10, "The crate flew away."},
                          {"_Level14", "Red", 12, "The train hit the crate."},
                          {"_Level11", "TractorPond", 8, "The crate fell in the pond."}};
    for (const Case& c : cases) {
        Start(c.level);
        if (engine::GameObject* tractor = e->activeScene()->Find(c.button ? c.button : "")) {
            tractor->GetComponent<RopePuller>()->OnMouseDown();  // pressed
        } else if (c.button) {
            InGameUI::Instance->OnClickRopePullerBtn(c.button);
            e.Run(2);
            InGameUI::Instance->OnUnClickRopePullerBtn(c.button);
        }
        e.RunFor(c.seconds);
        EXPECT_EQ(State(), GAME_STATE::GAME_OVER) << c.level;
        EXPECT_EQ(VESK_COMMON::EventManager::LossReason(), c.reason) << c.level;
    }
}

// A thrown rope lies against the rocks instead of passing through them, and the
// crate it drags into them still loses.
TEST_F(PullerLevel, ARopeLiesAgainstTheRocks) {
    struct Case {
        const char* level;
        const char* thrower;  // pressed (a drag-driven puller) or its colour button
    };
    const Case cases[] = {{"_Level1", "RopePuller_RED"}, {"_Level15", "WalkingPuller"}};
    for (const Case& c : cases) {
        Start(c.level);
        engine::Scene& scene = *e->activeScene();
        engine::GameObject& thrower = *scene.Find(c.thrower);
        RopeGenerator* generator = thrower.GetComponent<RopeGenerator>();
        if (auto* pressed = thrower.GetComponent<RopePuller>())
            pressed->OnMouseDown();
        else
            InGameUI::Instance->OnClickRopePullerBtn("Red");
        e.RunFor(0.4);
        const engine::RopeActor* rope = generator->rope.Get();
        ASSERT_NE(rope, nullptr) << c.level;
        int inside = 0;
        for (const char* name : {"Rock1", "Rock2"}) {
            const engine::Transform& rock = scene.Find(name)->transform();
            for (int i = 0; i < rope->activeParticleCount(); ++i) {
                // In the rock's own frame its box is -0.5..0.5 on each axis.
                const engine::Vec3 local = glm::inverse(rock.rotation()) *
                                           (rope->GetParticlePosition(i) - rock.position()) / rock.localScale();
                if (std::abs(local.x) < 0.5f && std::abs(local.y) < 0.5f && std::abs(local.z) < 0.5f) ++inside;
            }
        }
        EXPECT_EQ(inside, 0) << c.level;
        e.RunFor(4);
        EXPECT_EQ(State(), GAME_STATE::GAME_OVER) << c.level;
        EXPECT_EQ(VESK_COMMON::EventManager::LossReason(), "The crate hit the rocks.") << c.level;
    }
}

// Only the tractor whose rope is on the crate drives off; the other stays put.
TEST_F(PullerLevel, ATractorWithoutItsRopeStaysPut) {
    Start("_Level11");
    engine::Scene& scene = *e->activeScene();
    engine::GameObject& home = *scene.Find("TractorHome");
    const engine::Vec3 at = home.transform().position();
    scene.Find("TractorPond")->GetComponent<RopePuller>()->OnMouseDown();
    e.RunFor(3);
    EXPECT_FALSE(home.GetComponent<RopePullerNew>()->isPulling);
    EXPECT_LT(glm::distance(home.transform().position(), at), 0.05f);
    EXPECT_TRUE(scene.Find("TractorPond")->GetComponent<RopePullerNew>()->isPulling);
}

// Before the start tap nothing moves towards a loss, however long the title
// stays up, and a late start plays like an early one.
TEST_F(PullerLevel, NothingMovesBeforeTheStartTap) {
    const char* levels[] = {"_Level1", "_Level3", "_Level6", "_Level7", "_Level10", "_Level11", "_Level14", "_Level15"};
    for (const char* level : levels) {
        ASSERT_TRUE(e->LoadSceneNow(level)) << e->loadError();
        e.Run(1);
        engine::Scene& scene = *e->activeScene();
        std::vector<std::pair<engine::GameObject*, engine::Vec3>> watched;
        for (auto* o : scene.FindObjectsOfType<ObjectToPull>())
            watched.emplace_back(&o->gameObject(), o->transform().position());
        for (auto* p : scene.FindObjectsOfType<RopePullerMain>())
            watched.emplace_back(&p->gameObject(), p->transform().position());
        for (auto* t : scene.FindObjectsOfType<TrainEngineController>())
            watched.emplace_back(&t->gameObject(), t->transform().position());
        e.RunFor(25);
        EXPECT_NE(State(), GAME_STATE::GAME_OVER) << level;
        for (const auto& [object, at] : watched)
            EXPECT_LT(glm::distance(object->transform().position(), at), 0.01f) << level << ": " << object->name();
        VESK_COMMON::UIManager::Instance->OnTapStart();
        e.RunFor(3);
        EXPECT_EQ(State(), GAME_STATE::GAME_ACTIVE) << level << " lost right after a late start";
    }
}

// The train warns from the moment its wait starts: the crossing light blinks
// and the horn sounds, and the train is in view for more than 1.5 s before it
// reaches the crate's crossing.
TEST_F(PullerLevel, TheTrainIsSignalledAndSeenBeforeItStrikes) {
    Start("_Level14");
    engine::Scene& scene = *e->activeScene();
    auto* train = scene.FindObjectOfType<TrainEngineController>();
    ASSERT_NE(train, nullptr);
    EXPECT_FALSE(train->Warning());
    InGameUI::Instance->OnClickRopePullerBtn("Red");
    e.Run(2);
    InGameUI::Instance->OnUnClickRopePullerBtn("Red");
    int lightOn = 0;
    double warnedAt = -1, seenAt = -1, struckAt = -1;
    const engine::GameObject* engineBody = scene.Find("Locomotive");
    ASSERT_NE(engineBody, nullptr);
    for (int frame = 0; frame < 60 * 15 && struckAt < 0; ++frame) {
        e.Run(1);
        const double now = e->time().time;
        if (train->Warning() && warnedAt < 0) warnedAt = now;
        lightOn += train->warningLight->activeSelf() ? 1 : 0;
        if (State() == GAME_STATE::GAME_OVER) {
            struckAt = now;
            break;
        }
        const engine::Vec3 front = engineBody->transform().position() + engine::Vec3(3, 0, 0);
        const engine::Vec3 v = engine::Camera::main()->WorldToViewportPoint(front);
        if (seenAt < 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1) seenAt = now;
    }
    ASSERT_GE(warnedAt, 0);
    ASSERT_GE(struckAt, 0);
    EXPECT_GT(lightOn, 0);
    EXPECT_GT(struckAt - warnedAt, 4.0);
    ASSERT_GE(seenAt, 0);
    EXPECT_GT(struckAt - seenAt, 1.5);
}

// A puller standing on the rails when the train passes is knocked down.
TEST_F(PullerLevel, TheTrainKnocksDownAPullerOnTheRails) {
    Start("_Level14");
    RopePullerMain* red = Puller("RopePuller_RED");
    red->transform().SetPosition({-7.5f, 0, 1.5f});  // on the rails, where the train comes in
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    e.RunFor(0.5);
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    for (int i = 0; i < 60 * 15 && red->pullerState != PULLER_STATE::FALL; ++i) e.Run(1);
    EXPECT_EQ(red->pullerState, PULLER_STATE::FALL);
    EXPECT_FALSE(red->CanStillAct());
}

// A hand-dragged rope end flicked away and let go leaves a slack rope, never one
// held far beyond its rest length; a press that misses the end lights the ring
// that shows where to grab, and a press beside the small ball still takes it.
TEST_F(PullerLevel, AFlickedRopeEndLeavesASlackRopeAndAMissShowsWhereToGrab) {
    Start("_Level7");
    engine::Scene& scene = *e->activeScene();
    engine::GameObject& end = *scene.Find("RopeEnd");
    auto* dragger = end.GetComponent<RopeDragger>();
    const engine::GameObject& post = *scene.Find("RopePost");
    e->input().FeedPointer(engine::PointerAction::Down, Screen(end.transform().position() + engine::Vec3(1.0f, 0, 0)));
    e.Run(1);
    const engine::Vec2 from = Screen(end.transform().position());
    for (int i = 1; i <= 12; ++i) {
        e->input().FeedPointer(engine::PointerAction::Move, from + engine::Vec2(450.0f * i / 12, 0));
        e.Run(1);
    }
    e->input().FeedPointer(engine::PointerAction::Up, from + engine::Vec2(450, 0));
    e.RunFor(2);
    const float straight = glm::distance(end.transform().position(), post.transform().position());
    ASSERT_GT(straight, 4.0f);  // the press beside the ball took the end, and it moved
    EXPECT_GE(dragger->rope->restLength(), straight);
    engine::GameObject& ring = *end.GetComponent<VESK_CONTROLS::DragAlongPlane>()->missHint.Get();
    EXPECT_FALSE(ring.activeInHierarchy());
    Tap(Screen({-6, 0, 8}), false);
    EXPECT_TRUE(ring.activeInHierarchy());
    e.RunFor(2);
    EXPECT_FALSE(ring.activeInHierarchy());
}

// Level 15's hand strokes beside the puller, inside its drawn strip, until the
// first path is drawn.
TEST_F(PullerLevel, TheStrokeHintShowsWhereToDrawUntilAPathIsDrawn) {
    Start("_Level15");
    engine::Scene& scene = *e->activeScene();
    auto* hint = scene.FindObjectOfType<VESK_CONTROLS::StrokeHint>();
    ASSERT_NE(hint, nullptr);
    engine::GameObject* hand = hint->hand.Get();
    auto* pad = scene.Find("WalkingPuller")->GetComponent<VESK_CONTROLS::PlayerPadControl>();
    const engine::Vec3 puller = scene.Find("WalkingPuller")->transform().position();
    for (const engine::Vec3 p : {hint->from, hint->to}) {
        EXPECT_GE(p.z, pad->minZ);
        EXPECT_LE(p.z, pad->maxZ);
    }
    EXPECT_GT(glm::distance(hint->from, puller), 1.0f);  // not on the puller: a press there throws
    EXPECT_LT(glm::distance(hint->from, puller), 2.0f);
    e.RunFor(0.5);
    EXPECT_TRUE(hand->activeSelf());
    const engine::Vec2 a = Screen(hint->from), b = Screen(hint->to);
    e->input().FeedPointer(engine::PointerAction::Down, a);
    e.Run(1);
    for (int i = 1; i <= 10; ++i) {
        e->input().FeedPointer(engine::PointerAction::Move, a + (b - a) * (i / 10.0f));
        e.Run(1);
    }
    e->input().FeedPointer(engine::PointerAction::Up, b);
    e.Run(2);
    EXPECT_FALSE(hand->activeSelf());
    EXPECT_EQ(scene.Find("WalkingPuller")->GetComponent<RopePuller>()->pullerState, PULLER_STATE::CAN_MAKE_ROPE);
}

}  // namespace
