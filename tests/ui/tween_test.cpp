// Tweens: values along the curve at a given time, loops of both kinds,
// completion after the last loop, Kill, and targets that die.

#include <cmath>

#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::Ease;
using engine::LoopType;
namespace tween = engine::tween;

// Each test starts a tween in a freshly loaded scene, steps the engine a known number of whole
// frames, and compares the animated property with a value worked out by hand. Time adds up over
// successive runs within a test. Completion callbacks count into locals, which shows both that a
// tween finished and how often it said so. Seconds become frames through this rate, which has to
// agree with the test engine's step.
constexpr int kFps = 60;

class TweenTest : public UiTest {
protected:
    TweenTest() {
        te.Load(Scene({CanvasEntry(), Element("hand", "canvas", {{"sizeDelta", {100, 100}}}, {{{"type", "Image"}}}),
                       Element("label", "canvas", {{"sizeDelta", {100, 100}}}, {{{"type", "Text"}, {"text", "hi"}}})}));
    }
    engine::GameObject& hand() { return Find("hand"); }
    engine::ui::RectTransform& handRect() { return *hand().GetComponent<engine::ui::RectTransform>(); }
    // Runs whole frames of 1/60 s: `seconds` should be a multiple of 1/60.
    void RunSeconds(double seconds) { te.Run(static_cast<int>(std::lround(seconds * kFps))); }
};

TEST_F(TweenTest, UniformScaleFollowsEaseOutQuadByDefault) {
    hand().transform().SetLocalScale({1, 1, 1});
    tween::ScaleTo(hand().transform(), 3, 1);
    // Ease-out quad: fraction 2t - t^2, so 1 + 2 (2t - t^2).
    double played = 0;
    // At 0.25, 0.5 and 0.75 s the curve gives 0.4375, 0.75 and 0.9375, so the scale should read
    // 1.875, 2.5 and 2.875.
    for (double t : {0.25, 0.5, 0.75}) {
        RunSeconds(t - played);
        played = t;
        const float want = 1 + 2 * static_cast<float>(2 * t - t * t);
        EXPECT_NEAR(hand().transform().localScale().x, want, 1e-4f) << "at t = " << t;
        EXPECT_NEAR(hand().transform().localScale().z, want, 1e-4f);
    }
    // This takes the clock to 1.25 s, past the 1 s duration; the comparison is then exact, so no
    // overshoot may remain.
    RunSeconds(0.5);
    EXPECT_EQ(hand().transform().localScale(), engine::Vec3(3, 3, 3));
}

struct LoopCase {
    const char* label;
    LoopType type;
    // Plays in total, the first included; -1 repeats without end.
    int loops;
    double at;    // seconds after the start
    float value;  // linear tween of anchored y from 0 to 100 over 1 s
    int completions;
};

class TweenLoops : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoops, PlayLoopsOfEachKindAndCompleteOnceAfterTheLast) {
    const LoopCase& c = GetParam();
    handRect().SetAnchoredPosition({0, 0});
    int completions = 0;
    tween::AnchorPosYTo(handRect(), 100, 1).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
        ++completions;
    });
    RunSeconds(c.at);
    EXPECT_NEAR(handRect().anchoredPosition().y, c.value, 1e-3f);
    EXPECT_EQ(completions, c.completions);
}

// Every second yoyo loop runs backwards: at 1.25 s the second is a quarter done, giving 100 - 25 =
// 75, while at 2.25 s the third has climbed to 25 again. Afterwards the value rests where the last
// loop ended. The labels become test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Loops, TweenLoops,
                         ::testing::Values(LoopCase{"restart_second_loop", LoopType::Restart, 3, 1.25, 25, 0},
                                           LoopCase{"restart_third_loop", LoopType::Restart, 3, 2.5, 50, 0},
                                           LoopCase{"restart_after_last", LoopType::Restart, 3, 3.5, 100, 1},
                                           LoopCase{"yoyo_second_loop_returns", LoopType::Yoyo, 3, 1.25, 75, 0},
                                           LoopCase{"yoyo_third_loop_goes_again", LoopType::Yoyo, 3, 2.25, 25, 0},
                                           LoopCase{"yoyo_odd_count_ends_at_the_end", LoopType::Yoyo, 3, 4, 100, 1},
                                           LoopCase{"yoyo_even_count_ends_at_the_start", LoopType::Yoyo, 2, 4, 0, 1},
                                           LoopCase{"yoyo_endless_never_completes", LoopType::Yoyo, -1, 5.5, 50, 0},
                                           LoopCase{"single_play_before_its_end", LoopType::Restart, 1, 0.5, 50, 0}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(TweenTest, KillStopsEveryTweenOfTheTargetWithoutCompleting) {
    handRect().SetAnchoredPosition({0, 0});
    int completions = 0;
    // Six loops of 2 s last 12 s, so the 15 s run further down would reach this completion if the
    // tween had survived.
    tween::AnchorPosYTo(handRect(), 500, 2).SetLoops(6).OnComplete([&] { ++completions; });
    tween::ScaleTo(hand().transform(), 2, 1).OnComplete([&] { ++completions; });
    auto* image = hand().GetComponent<engine::ui::Image>();
    tween::FadeTo(*image, 0, 1);
    RunSeconds(0.5);
    const float y = handRect().anchoredPosition().y;
    // The rectangle and its object's transform are one target; the image's fade is its own.
    EXPECT_EQ(tween::Kill(handRect()), 2);
    EXPECT_FALSE(tween::IsTweening(hand().transform()));
    EXPECT_TRUE(tween::IsTweening(*image));
    RunSeconds(15);
    EXPECT_EQ(handRect().anchoredPosition().y, y);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(image->color.a, 0) << "the fade ran on";
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEndAndCompletesOnce) {
    handRect().SetAnchoredPosition({0, 0});
    int completions = 0;
    // An odd number of yoyo loops ends at the far value, so completing early must land on 500
    // although the first loop is just a quarter done.
    tween::AnchorPosYTo(handRect(), 500, 2).SetLoops(3, LoopType::Yoyo).OnComplete([&] { ++completions; });
    RunSeconds(0.5);
    tween::Kill(handRect(), true);
    EXPECT_EQ(handRect().anchoredPosition().y, 500);
    EXPECT_EQ(completions, 1);
    RunSeconds(10);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, FadesOfImageAndTextAlpha) {
    auto* image = hand().GetComponent<engine::ui::Image>();
    auto* text = Find("label").GetComponent<engine::ui::Text>();
    image->color.a = 1;
    text->color.a = 1;
    tween::FadeTo(*image, 0, 3);
    tween::FadeTo(*text, 0.5f, 3).SetEase(Ease::Linear);
    RunSeconds(1.5);
    EXPECT_NEAR(image->color.a, 0.25f, 1e-4f);  // 1 - (2t - t^2) at t = 0.5
    EXPECT_NEAR(text->color.a, 0.75f, 1e-4f);
    EXPECT_EQ(image->color.r, 1) << "only alpha changes";
}

TEST_F(TweenTest, MoveIsLinearInWorldPosition) {
    engine::GameObject& box = te->activeScene()->CreateObject("box");
    box.transform().SetPosition({0, 0, 0});
    // No ease is set, so this checks the default of MoveTo: a quarter of the time gives x = 1,
    // where ease-out quad would already be at 1.75.
    tween::MoveTo(box.transform(), {4, -2, 8}, 2);
    RunSeconds(0.5);
    const engine::Vec3 p = box.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4f);
    EXPECT_NEAR(p.y, -0.5f, 1e-4f);
    EXPECT_NEAR(p.z, 2, 1e-4f);
}

TEST_F(TweenTest, ADelayedTweenStartsFromTheValueWhenItBegins) {
    handRect().SetAnchoredPosition({0, 0});
    tween::AnchorPosYTo(handRect(), 100, 1).SetEase(Ease::Linear).SetDelay(1);
    RunSeconds(0.5);
    EXPECT_EQ(handRect().anchoredPosition().y, 0);
    // Moved while the delay is still running: the tween must take 50 as its start, so half a
    // second into it y is 50 + 50 / 2 = 75. A start taken at creation would give 50.
    handRect().SetAnchoredPosition({handRect().anchoredPosition().x, 50});
    RunSeconds(1);
    EXPECT_NEAR(handRect().anchoredPosition().y, 75, 1e-3f);
}

TEST_F(TweenTest, ADestroyedTargetsTweensDieQuietly) {
    int completions = 0;
    tween::ScaleTo(hand().transform(), 2, 1).OnComplete([&] { ++completions; });
    // No Kill here: destroying the object must be enough to drop the tween, leaving neither a
    // callback nor an entry in the manager.
    te->activeScene()->Destroy(hand());
    RunSeconds(2);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(te->activeScene()->Service<engine::TweenManager>().Count(), 0u);
}

TEST_F(TweenTest, ACompletionMayStartTheNextTween) {
    // The touch hand's pattern: a pulse, then a fade started from the pulse's completion.
    auto* image = hand().GetComponent<engine::ui::Image>();
    hand().transform().SetLocalScale({1, 1, 1});
    // Four loops of 0.5 s end with the 2 s run below. The callback adds a tween while the
    // completion is being delivered, which the manager has to allow.
    tween::ScaleTo(hand().transform(), 0.5f, 0.5f).SetLoops(4, LoopType::Yoyo).OnComplete([&] {
        tween::FadeTo(*image, 0, 3).SetEase(Ease::Linear);
    });
    RunSeconds(2);
    EXPECT_NEAR(hand().transform().localScale().x, 1, 1e-5f) << "an even count of yoyo loops ends where it began";
    EXPECT_EQ(image->color.a, 1);
    // The fade begins with the frame after the completion, so it is one frame of 1/180 behind.
    RunSeconds(1.5);
    // The tolerance is a little more than one frame's 1/180 = 0.0056, so a start one frame earlier
    // or later also passes.
    EXPECT_NEAR(image->color.a, 0.5f + 1.0f / 180, 0.007f);
}

}  // namespace
}  // namespace ui_test
