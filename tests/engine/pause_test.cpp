/*
 * Checks that a pause holds game time, scripts, routines and tweens while frames, input and the
 * interface go on, and that a resume waits for a touch in progress to end. The fixture loads a
 * scene with one counting component; the tests note counts or values, pause, run frames and
 * compare. The counts are static, so they outlive a scene load and are reset before each test.
 * Input is fed before the frame that is to see it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/content/registry.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "support/test_engine.h"

namespace {

// Counts the hooks that game time drives, and a routine's waits of a tenth of a second.
class Ticker : public engine::Behaviour {
public:
    static inline int fixed = 0, updates = 0, late = 0, waits = 0, presses = 0;
    void Start() override { StartCoroutine(Tick()); }
    void FixedUpdate() override { ++fixed; }
    void Update() override {
        ++updates;
        // Read only here, so a press counts only when a frame that runs updates sees it; a touch
        // made during the pause leaves the count alone.
        if (engine::Engine::Current().input().GetMouseButtonDown()) ++presses;
    }
    void LateUpdate() override { ++late; }

private:
    engine::Routine Tick() {
        for (;;) {
            co_await engine::WaitForSeconds(0.1f);
            ++waits;
        }
    }
};

class PauseTest : public testing::Test {
protected:
    void SetUp() override {
        Ticker::fixed = Ticker::updates = Ticker::late = Ticker::waits = Ticker::presses = 0;
        e->registry().Type<Ticker>("Ticker");
        e.Load(nlohmann::json::parse(R"({"objects": [
            {"id": "t", "name": "T", "components": [{"type": "Ticker"}]}
        ]})"));
        e.Run(3);
    }
    // Gives press and release a frame each, so the engine sees them apart; a tap takes two frames.
    void Tap(engine::Vec2 p) {
        e->input().FeedPointer(engine::PointerAction::Down, p);
        e.Run(1);
        e->input().FeedPointer(engine::PointerAction::Up, p);
        e.Run(1);
    }
    testing_support::TestEngine e;
};

TEST_F(PauseTest, APausedFrameRunsNoStepNoUpdateNoRoutineAndNoGameTime) {
    e.RunFor(0.5);
    const int fixed = Ticker::fixed, updates = Ticker::updates, late = Ticker::late, waits = Ticker::waits;
    const double time = e->time().time;
    const int64_t frames = e->time().frameCount;
    e->Pause();
    EXPECT_TRUE(e->paused());
    EXPECT_TRUE(e->audio().paused());
    e.Run(120);
    EXPECT_EQ(Ticker::fixed, fixed);
    EXPECT_EQ(Ticker::updates, updates);
    EXPECT_EQ(Ticker::late, late);
    EXPECT_EQ(Ticker::waits, waits);
    EXPECT_EQ(e->time().time, time);
    EXPECT_EQ(e->time().frameCount, frames + 120);  // frames still count: a replay's clock goes on
    e->Resume();
    e.Run(1);  // nothing touches the screen: the game goes on at once
    EXPECT_FALSE(e->paused());
    EXPECT_FALSE(e->audio().paused());
    e.RunFor(0.5);
    EXPECT_GT(Ticker::fixed, fixed + 20);
    EXPECT_GT(Ticker::updates, updates + 20);
    // At 60 frames a second a wait of 0.1 s takes 6 or 7 frames, so the 31 frames since the resume
    // hold at least four.
    EXPECT_GE(Ticker::waits, waits + 4);
}

TEST_F(PauseTest, ResumingWaitsUntilTheFingerLiftsSoTheLevelNeverSeesThatTouch) {
    e->Pause();
    e->input().FeedPointer(engine::PointerAction::Down, {500, 500});
    e.Run(1);
    e->Resume();  // as a button's click would, while the finger is still down
    e.Run(5);
    EXPECT_TRUE(e->paused());
    e->input().FeedPointer(engine::PointerAction::Up, {500, 500});
    e.Run(1);
    EXPECT_TRUE(e->paused()) << "the lift itself is still the pause's";
    e.Run(1);
    EXPECT_FALSE(e->paused());
    EXPECT_EQ(Ticker::presses, 0);
    // A fresh tap counts once, which shows that the zero above comes from the held-back touch and
    // not from dead input.
    Tap({500, 500});
    EXPECT_EQ(Ticker::presses, 1);
}

TEST_F(PauseTest, ATweenStandsStillWhilePaused) {
    engine::Scene& scene = *e->activeScene();
    engine::GameObject* t = scene.Find("T");
    ASSERT_NE(t, nullptr);
    engine::tween::ScaleTo(t->transform(), 3.0f, 1.0f);
    e.RunFor(0.25);
    const float midway = t->transform().localScale().x;
    e->Pause();
    e.Run(120);
    EXPECT_EQ(t->transform().localScale().x, midway);
    e->Resume();
    // A quarter of the one-second tween ran before the pause, so 0.75 s remain and one second is
    // enough to reach 3.
    e.RunFor(1.0);
    EXPECT_FLOAT_EQ(t->transform().localScale().x, 3.0f);
}

TEST_F(PauseTest, ASceneLoadEndsThePause) {
    e->Pause();
    e.Load(nlohmann::json::parse(R"({"objects": [{"name": "U", "components": [{"type": "Ticker"}]}]})"), "Other");
    EXPECT_FALSE(e->paused());
    // Taken after the load because the static count goes on across scenes; exactly two more in two
    // frames means the first scene's Ticker no longer runs.
    const int updates = Ticker::updates;
    e.Run(2);
    EXPECT_EQ(Ticker::updates, updates + 2);
}

// The interface keeps working while the game is held: a button's click can resume it.
TEST_F(PauseTest, AButtonWorksWhilePausedAndCanResume) {
    struct Resumer : engine::Behaviour {
        void Go() { engine::Engine::Current().Resume(); }
    };
    // The click in the scene text finds Go by this name, so it is registered before the load.
    e->registry().Type<Resumer>("Resumer").Method("Go", &Resumer::Go);
    e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "c", "name": "C", "components": [{"type": "Canvas"}, {"type": "Resumer"}]},
        {"id": "b", "name": "B", "parent": "c", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Image"},
          {"type": "Button", "onClick": [{"target": {"ref": "c", "component": "Resumer"}, "method": "Go"}]}]},
        {"id": "t", "name": "T", "components": [{"type": "Ticker"}]}
    ]})"),
           "WithButton");
    e.Run(2);
    e->Pause();
    const int updates = Ticker::updates;
    Tap({540, 960});
    // The frame of the lift is still paused, so the resume asked for by the click takes effect one
    // frame later.
    e.Run(1);
    EXPECT_FALSE(e->paused());
    EXPECT_EQ(Ticker::presses, 0);
    EXPECT_GT(Ticker::updates, updates);
}

}  // namespace
