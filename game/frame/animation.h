#pragma once
// Character animation: the scene's shared clip list, the controller on each
// puller character that plays a clip by ANIMATION_TYPE, and a small player of
// single clips with end logging and a callback.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "game/frame/event_manager.h"

enum class ANIMATION_TYPE : int32_t { IDLE = 0, PULL = 1, FALL_DOWN = 2, RUN = 3, WIN = 4 };

class AnimationsManager : public engine::Behaviour {
public:
    static inline engine::Ref<AnimationsManager> Instance;

    std::vector<engine::AnimationClipRef> characterAnimations;

    void Awake() override;
    // The shared clip list for a character (an object with a CharacterAnimationController); empty otherwise.
    std::vector<engine::AnimationClipRef> ReturnAnimationList(engine::GameObject* obj) const;
};

class CharacterAnimationController : public engine::Behaviour {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Ref<engine::Animation> animationComponent;
    engine::AnimationState animationState;
    std::vector<engine::AnimationClipRef> animationClips;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void SetUp(engine::GameObject* obj);
    void PlayAnim(ANIMATION_TYPE animationType);
    void Started();
    void Cleared();
    void GameOver();
};

namespace VESK_COMMON {

class AnimationClipPlayer : public engine::Behaviour {
public:
    static inline engine::Ref<AnimationClipPlayer> Instance;

    engine::Ref<engine::Animation> clipPlayer;
    engine::AnimationClipRef clip;

    void Awake() override;
    void OnEnable() override;

    void PlayLoopAnimation(engine::Animation& player, const engine::AnimationClipRef& animationClip);
    // Plays the clip and logs "<name> ended" when it has played to its end.
    void PlayAnimation(engine::Animation& player, const engine::AnimationClipRef& animationClip);
    // A routine for the caller to start: plays, waits for the end, logs it, calls
    // back. A clip that another play replaces never ends, so it never calls back.
    engine::Routine PlayAnimationWithCallback(engine::Animation& player, engine::AnimationClipRef animationClip,
                                              std::function<void()> callbackFunc);
};

}  // namespace VESK_COMMON
