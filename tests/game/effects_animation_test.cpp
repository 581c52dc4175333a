// The effect spawner and the character animation on the real level scenes:
// effects by name, the collect sound, effects that remove themselves, clips by
// ANIMATION_TYPE, and the clip player's end log and callback.

#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/effects/particle_effect.h"
#include "game/frame/animation.h"
#include "game/frame/effects.h"
#include "game/frame/event_manager.h"
#include "game/frame/sound_manager.h"
#include "support/test_engine.h"

namespace {

using namespace VESK_COMMON;
using engine::Vec3;

// Each test starts one frame into a freshly loaded _Level1. FeedbackTest below derives from this
// fixture and shares its engine and helpers.
class PresentationTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no
        // test runs against a level that did not load.
        ASSERT_TRUE(e->LoadSceneNow("_Level1")) << e->loadError();
        e.Run(1);
    }
    // Searches the scene anew on every call. The returned vector is a snapshot of raw pointers, so
    // once time has passed that could end an effect, ask again instead of reading an old result.
    std::vector<engine::ParticleEffect*> Effects() {
        return e->activeScene()->FindObjectsOfType<engine::ParticleEffect>();
    }
    // The cast is unchecked: it holds only while the test engine plays through a NullAudioOutput.
    const engine::NullAudioOutput& Audio() { return static_cast<engine::NullAudioOutput&>(e->audio()); }
    // Counts one-shot plays of the named clip; the comparison binds tighter than +=, so each entry
    // adds 0 or 1. Plays that are not one-shot are left out.
    size_t Plays(const std::string& clip) {
        size_t n = 0;
        for (const auto& p : Audio().played()) n += p.clip == clip && p.oneShot;
        return n;
    }
    testing_support::TestEngine e;
};

TEST_F(PresentationTest, CollectPlaysItsSoundAndSpawnsOneEffectThatRemovesItself) {
    ASSERT_TRUE(Effects().empty());
    // The last argument asks for looping; false must reach the effect as loop off, with Destroy as
    // its stop action.
    VFXManager::Instance->PlayParticle(VFXName::COLLECT, {1, 2, 3}, false);
    EXPECT_EQ(Plays("collect"), 1u);
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->gameObject().name(), "vfx_collect");
    EXPECT_EQ(effects[0]->transform().position(), Vec3(1, 2, 3));
    EXPECT_FALSE(effects[0]->loop);
    EXPECT_EQ(effects[0]->stopAction, engine::ParticleStopAction::Destroy);
    e.Run(1);
    // The pointer was taken before this frame. One frame is enough for particles to appear and too
    // short for the effect to end, so it may still be read here.
    EXPECT_GT(effects[0]->particleCount(), 0);
    e.RunFor(3.0);
    // Asks the scene again, because by now effects[0] should point to a destroyed effect.
    EXPECT_TRUE(Effects().empty());
}

TEST_F(PresentationTest, EachNameSpawnsItsOwnTemplateWithoutASound) {
    const std::vector<std::pair<VFXName, std::string>> cases = {{VFXName::HIT_ENEMY, "vfx_hit_enemy"},
                                                                {VFXName::HIT_PLAYER, "vfx_hit_player"},
                                                                {VFXName::SPAWN, "vfx_spawn"},
                                                                {VFXName::POWERUP, "vfx_powerup"}};
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(file);
        VFXManager::Instance->PlayParticle(name, {0, 1, 0}, false);
        const auto effects = Effects();
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0]->gameObject().name(), file);
        // Waits until the effect is gone, so that the next pass, which expects exactly one, counts
        // only its own.
        e.RunFor(3.0);
        EXPECT_TRUE(Effects().empty());
    }
    EXPECT_EQ(Plays("collect"), 0u);
    // A value outside the cases above: the call must come back without spawning anything.
    VFXManager::Instance->PlayParticle(static_cast<VFXName>(9), {0, 0, 0}, false);
    EXPECT_TRUE(Effects().empty());
}

TEST_F(PresentationTest, ALoopingEffectStays) {
    VFXManager::Instance->PlayParticle(VFXName::POWERUP, {0, 0, 0}, true);
    // Longer than the three seconds after which the tests above expect their one-shot effects to
    // be gone, so an effect still here was kept by its loop flag.
    e.RunFor(5.0);
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_TRUE(Effects()[0]->isPlaying());
}

TEST_F(PresentationTest, CharacterStartsIdleAndPlaysClipsByType) {
    engine::GameObject* hero = e->activeScene()->Find("RopePuller_GREEN");
    ASSERT_NE(hero, nullptr);
    auto* controller = hero->GetComponent<CharacterAnimationController>();
    ASSERT_NE(controller, nullptr);
    const auto& clips = AnimationsManager::Instance->characterAnimations;
    // The list is indexed by the value of ANIMATION_TYPE, so its size and order must match the
    // enum: entry 0 is the idle clip and entry 2 the fall.
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(controller->animationClips, clips);
    EXPECT_EQ(controller->animationState.clip(), clips[0]);

    const std::vector<std::pair<ANIMATION_TYPE, std::string>> cases = {{ANIMATION_TYPE::WIN, "puller_win"},
                                                                       {ANIMATION_TYPE::PULL, "puller_pull"},
                                                                       {ANIMATION_TYPE::FALL_DOWN, "puller_fall_down"},
                                                                       {ANIMATION_TYPE::RUN, "puller_run"},
                                                                       {ANIMATION_TYPE::IDLE, "puller_idle"}};
    // IDLE comes last because the character already starts idle; this way every pass has to change
    // the clip. Both ends are checked: the state the controller keeps and the clip the Animation
    // component really plays.
    for (const auto& [type, name] : cases) {
        controller->PlayAnim(type);
        EXPECT_EQ(controller->animationState.clip(), clips[static_cast<size_t>(type)]);
        EXPECT_EQ(hero->GetComponent<engine::Animation>()->state().clip()->name, name);
    }
    // Puts a known clip in place first, so the call with 5, one past the last index of 4, has
    // something it could wrongly replace.
    controller->PlayAnim(ANIMATION_TYPE::WIN);
    controller->PlayAnim(static_cast<ANIMATION_TYPE>(5));  // past the end of the list: nothing changes
    EXPECT_EQ(controller->animationState.clip()->name, "puller_win");
}

TEST_F(PresentationTest, TheClipListIsOnlyForCharacters) {
    engine::GameObject* hero = e->activeScene()->Find("RopePuller_GREEN");
    EXPECT_EQ(AnimationsManager::Instance->ReturnAnimationList(hero).size(), 5u);
    // An object that is no character and a null pointer both give an empty list, so callers can
    // loop over the result without a check.
    EXPECT_TRUE(AnimationsManager::Instance->ReturnAnimationList(e->activeScene()->Find("Ground")).empty());
    EXPECT_TRUE(AnimationsManager::Instance->ReturnAnimationList(nullptr).empty());
}

TEST_F(PresentationTest, ACharacterWithoutAClipPlayerSaysSoAndPlaysNothing) {
    // The object gets the controller but no engine::Animation, so there is nothing to take a state
    // from.
    auto& lone = e->activeScene()->CreateObject("Lone").AddComponent<CharacterAnimationController>();
    e.Run(1);
    EXPECT_FALSE(lone.animationState.valid());
    lone.PlayAnim(ANIMATION_TYPE::WIN);
    EXPECT_FALSE(lone.animationState.valid());
    bool named = false;
    // Looks for the quoted object name in any error entry, so the exact wording of the message
    // stays free.
    for (const auto& entry : engine::Log::Entries())
        named = named || (entry.level == engine::LogLevel::Error && entry.text.find("\"Lone\"") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST_F(PresentationTest, ClipPlayerLogsTheEndAndCallsBack) {
    engine::GameObject* hero = e->activeScene()->Find("RopePuller_GREEN");
    engine::Animation& player = *hero->GetComponent<engine::Animation>();
    auto& clipPlayer = e->activeScene()->CreateObject("Clips").AddComponent<AnimationClipPlayer>();
    const auto fall = AnimationsManager::Instance->characterAnimations[2];
    // Reads the whole log each time, so the count adds up over the test: 1 after the first fall, 2
    // after the second.
    auto ended = [] {
        size_t n = 0;
        for (const auto& entry : engine::Log::Entries()) n += entry.text == "puller_fall_down ended";
        return n;
    };

    // Called directly, while PlayAnimationWithCallback returns a routine that runs only once it is
    // handed to StartCoroutine.
    clipPlayer.PlayAnimation(player, fall);
    EXPECT_EQ(clipPlayer.clipPlayer.Get(), &player);
    e.RunFor(0.1);
    EXPECT_EQ(ended(), 0u);
    // The clip has already played for 0.1 seconds, so this goes about 0.2 past its end, which
    // leaves room for the frame step.
    e.RunFor(fall->length + 0.1);
    EXPECT_EQ(ended(), 1u);

    // A clip replaced before its end never ends: its routine keeps waiting and does not call back.
    bool idleCalled = false, fallCalled = false;
    // The callbacks write to local flags by reference, so the flags must outlive every frame that
    // could call them.
    clipPlayer.StartCoroutine(clipPlayer.PlayAnimationWithCallback(
        player, AnimationsManager::Instance->characterAnimations[0], [&] { idleCalled = true; }));
    e.Run(1);
    // Uses the same player, so the fall takes the place of the idle clip that the first routine is
    // still waiting on.
    clipPlayer.StartCoroutine(clipPlayer.PlayAnimationWithCallback(player, fall, [&] { fallCalled = true; }));
    e.RunFor(0.1);
    EXPECT_FALSE(fallCalled);
    e.RunFor(fall->length + 0.1);
    EXPECT_TRUE(fallCalled);
    EXPECT_FALSE(idleCalled);
    EXPECT_EQ(ended(), 2u);
}

// The routine waits on a condition that holds the clip's state; unloading the scene destroys
// the waiting routine and that state with it (the sanitizer build checks the frees).
TEST_F(PresentationTest, AClipRoutineWaitingWhenItsSceneUnloadsEndsWithoutACallback) {
    engine::GameObject* hero = e->activeScene()->Find("RopePuller_GREEN");
    engine::Animation& player = *hero->GetComponent<engine::Animation>();
    auto& clipPlayer = e->activeScene()->CreateObject("Clips").AddComponent<AnimationClipPlayer>();
    bool called = false;
    // The handle is kept outside the scene so that it can still be asked after the unload.
    const engine::RoutineHandle waiting = clipPlayer.StartCoroutine(clipPlayer.PlayAnimationWithCallback(
        player, AnimationsManager::Instance->characterAnimations[0], [&] { called = true; }));
    e.Run(3);
    EXPECT_FALSE(waiting.Done());
    e->UnloadScene();
    // Done also holds for a routine that was destroyed while waiting; only the untouched flag
    // shows that it did not finish normally.
    EXPECT_TRUE(waiting.Done());
    EXPECT_FALSE(called);
}

}  // namespace

// The answers of the moments that matter (Feedback, in level_frame) on a real level.
class FeedbackTest : public PresentationTest {
protected:
    // Lists the durations in the order they were traced since the last ClearEvents. Comparing the
    // whole list also catches a vibration too many.
    std::vector<int> Vibrations() {
        std::vector<int> ms;
        for (const auto& v : e->trace().EventsOf("vibrate")) ms.push_back(v["ms"].get<int>());
        return ms;
    }
    // Counts scene objects by exact name, whereas Effects counts particle components. The two can
    // differ: one confetti object comes with more than three effects.
    size_t EffectsNamed(const std::string& name) {
        size_t n = 0;
        for (const auto& o : e->activeScene()->objects()) n += o->name() == name;
        return n;
    }
};

TEST_F(FeedbackTest, ATearSnapsPuffsShakesTheDrawnViewOnlyAndVibrates) {
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    e.Run(1);
    engine::Camera* cam = engine::Camera::main(*e->activeScene());
    ASSERT_NE(cam, nullptr);
    const Vec3 camAt = cam->transform().position();
    ASSERT_NE(Feedback::Instance.Get(), nullptr);
    // No frame runs before the next three checks, so the sound, the puff and the vibration must
    // come from the call itself.
    Feedback::Instance->Tear({2, 1, 0});
    EXPECT_EQ(Plays("tear"), 1u);
    EXPECT_EQ(EffectsNamed("vfx_puff"), 1u);
    EXPECT_EQ(Vibrations(), std::vector<int>{40});
    e.Run(3);
    EXPECT_GT(glm::length(cam->drawShake), 1e-4f);
    // The limit is on the length of the whole offset. Two axes at full amplitude give about 1.41
    // times the amplitude and pass; three would give 1.73 and fail.
    EXPECT_LE(glm::length(cam->drawShake), Feedback::Instance->shakeAmplitude * 1.5f);
    EXPECT_EQ(cam->transform().position(), camAt);  // rays and touches never see the shake
    e.RunFor(Feedback::Instance->shakeSeconds + 0.1);
    // An exact comparison: the offset has to be set back to zero at the end, not merely fade close
    // to it.
    EXPECT_EQ(cam->drawShake, Vec3(0));
    e.RunFor(2.0);
    EXPECT_EQ(EffectsNamed("vfx_puff"), 0u);
}

TEST_F(FeedbackTest, AClearThrowsConfettiThatGoesAwayAndEachEndVibrates) {
    struct Case {
        EVENT_TYPE end;
        const char* sound;
        size_t confetti;
        int vibration;
    };
    const Case cases[] = {{EVENT_TYPE::LEVEL_CLEAR, "win", 1, 120}, {EVENT_TYPE::GAME_OVER, "lose", 0, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        // Each case gets its own level, so the game over is not raised in a level that was already
        // cleared.
        ASSERT_TRUE(e->LoadSceneNow("_Level1")) << e->loadError();
        e.Run(1);
        // Without this the second case would read {120, 250} instead of {250}. It comes before the
        // events are raised, so nothing of this case is lost.
        e->trace().ClearEvents();
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(1);
        EventManager::TriggerEvent(c.end);
        EXPECT_GE(Plays(c.sound), 1u);
        EXPECT_EQ(Vibrations(), std::vector<int>{c.vibration});
        e.Run(1);  // late in the frame, once the end camera is on
        EXPECT_EQ(EffectsNamed("vfx_confetti"), c.confetti);
        e.Run(1);
        if (c.confetti) {
            const auto parts = Effects();
            // Fatal, because the lines below index the first two parts.
            ASSERT_GT(parts.size(), 3u);  // a burst of each colour
            // The colours start together at one place, yet fly apart: no part hides another.
            ASSERT_FALSE(parts[0]->particles().empty());
            ASSERT_FALSE(parts[1]->particles().empty());
            EXPECT_NE(parts[0]->particles()[0].position, parts[1]->particles()[0].position);
        }
        e.RunFor(3.0);
        EXPECT_EQ(EffectsNamed("vfx_confetti"), 0u);
        EXPECT_TRUE(Effects().empty());
    }
}

TEST(LooksAndSounds, EffectsAndSoundsDrawNoneOfTheLevelsRandomNumbers) {
    // Builds a new engine for each run, so both start from the same state, and the first is gone
    // before the second exists. The load is checked with EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    auto nextDraws = [](bool withLooks) {
        testing_support::TestEngine e;
        EXPECT_TRUE(e->LoadSceneNow("_Level1")) << e->loadError();
        e.Run(1);
        if (withLooks) {
            Feedback::Instance->Tear({0, 1, 0});
            VFXManager::Instance->PlayParticle(VFXName::HIT_ENEMY, {0, 1, 0}, false);
            // Played several times, so that a random number drawn per play would show up.
            for (int i = 0; i < 5; ++i) SoundManager::Instance->PlaySfx(SoundManager::Instance->throwRope);
            e.Run(30);
        } else {
            // The same 30 frames as in the other branch: the level's own draws then match, and
            // only the looks and sounds can make a difference.
            e.Run(30);
        }
        std::vector<float> draws;
        // A single extra draw would shift the sequence, so comparing the next few values exposes
        // it without counting draws.
        for (int i = 0; i < 4; ++i) draws.push_back(e->random().Value());
        return draws;
    };
    EXPECT_EQ(nextDraws(true), nextDraws(false));
}
