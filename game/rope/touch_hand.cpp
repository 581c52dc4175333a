/*
 * Pulses the hand's scale from the level's start event and fades its image out. Two paths lead to
 * the same fade: the end of the pulse, and a rope made through Controls. The listeners are held
 * from OnEnable to OnDisable, and the level Actions they use are bound beforehand in Awake.
 */
#include "game/rope/touch_hand.h"

#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "game/rope/tap_ropes.h"

namespace {
constexpr float kPulseScale = 0.0085f;
constexpr float kPulseSeconds = 0.5f;
constexpr int kPulseLoops = 100;
constexpr float kFadeSeconds = 3;
}  // namespace

void TouchHand::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &TouchHand::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &TouchHand::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &TouchHand::GameOver);
}

void TouchHand::OnEnable() {
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
    Controls::OnMadeRope.Subscribe(engine::Listener<>::Bind(this, &TouchHand::Hide));
}

void TouchHand::OnDisable() {
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
    Controls::OnMadeRope.Unsubscribe(engine::Listener<>::Bind(this, &TouchHand::Hide));
}

void TouchHand::Started() {
    // The callback holds a Ref and tests it before use, so a pulse that completes when the Ref no
    // longer yields a hand does nothing.
    const engine::Ref<TouchHand> self(this);
    engine::tween::ScaleTo(transform(), kPulseScale, kPulseSeconds)
        .SetLoops(kPulseLoops, engine::LoopType::Yoyo)
        .OnComplete([self] {
            if (TouchHand* hand = self.Get()) hand->Complete();
        });
}

void TouchHand::Complete() {
    if (auto* image = GetComponent<engine::ui::Image>()) engine::tween::FadeTo(*image, 0, kFadeSeconds);
}

// The pulse keeps running on the faded hand; its end fades it once more, to no effect.
void TouchHand::Hide() {
    if (auto* image = GetComponent<engine::ui::Image>()) engine::tween::FadeTo(*image, 0, kFadeSeconds);
}

void TouchHand::Cleared() {}
void TouchHand::GameOver() {}
