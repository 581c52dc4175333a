/*
 * Gives characters their clips and plays them. AnimationsManager publishes itself in Awake;
 * CharacterAnimationController takes the shared list from it in Start, finds its Animation
 * component and begins with IDLE, after which PlayAnim chooses clips by enum value. A missing
 * manager or component is logged and leaves the controller unable to play. AnimationClipPlayer
 * stands apart: it plays the clips handed to it on a given Animation and reports their end through
 * the log or a callback.
 */
#include "game/frame/animation.h"

#include "engine/core/log.h"
#include "game/frame/field_check.h"

void AnimationsManager::Awake() { Instance = engine::Ref<AnimationsManager>(this); }

std::vector<engine::AnimationClipRef> AnimationsManager::ReturnAnimationList(engine::GameObject* obj) const {
    if (obj && obj->GetComponent<CharacterAnimationController>()) return characterAnimations;
    return {};
}

void CharacterAnimationController::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &CharacterAnimationController::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &CharacterAnimationController::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &CharacterAnimationController::GameOver);
}

void CharacterAnimationController::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void CharacterAnimationController::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

// Done in Start and not in Awake, so that the manager's Awake can set Instance first, whichever of
// the two objects wakes earlier.
void CharacterAnimationController::Start() { SetUp(&gameObject()); }

void CharacterAnimationController::SetUp(engine::GameObject* obj) {
    const AnimationsManager* manager = AnimationsManager::Instance.Get();
    if (!manager) {
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "CharacterAnimationController") +
                           ": the scene has no AnimationsManager to give the clip list");
        return;
    }
    animationClips = manager->ReturnAnimationList(obj);
    // The component is taken from this object, whereas `obj` only decides which clips are given.
    animationComponent = engine::Ref<engine::Animation>(GetComponent<engine::Animation>());
    if (!animationComponent) {
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "CharacterAnimationController") +
                           ": no Animation component on the object, so the character cannot play clips");
        return;
    }
    PlayAnim(ANIMATION_TYPE::IDLE);
}

void CharacterAnimationController::PlayAnim(ANIMATION_TYPE animationType) {
    const auto index = static_cast<size_t>(animationType);
    engine::Animation* player = animationComponent.Get();
    // The enum value is the index, so the clip list must follow the order of ANIMATION_TYPE: RUN
    // is 3 and needs at least four clips. With fewer, the call does nothing and the current clip
    // goes on.
    if (!player || static_cast<int32_t>(animationType) < 0 || index >= animationClips.size()) return;
    animationState = player->Play(animationClips[index]);
}

void CharacterAnimationController::Started() {}
void CharacterAnimationController::Cleared() {}
void CharacterAnimationController::GameOver() {}

namespace VESK_COMMON {

namespace {
std::string ClipName(const engine::AnimationClipRef& clip) { return clip ? clip->name : std::string("(no clip)"); }
}  // namespace

void AnimationClipPlayer::Awake() { Instance = engine::Ref<AnimationClipPlayer>(this); }

void AnimationClipPlayer::OnEnable() {
    // Plays the clip held in `clip`, which the play methods below do not change; they only replace
    // clipPlayer.
    if (engine::Animation* player = clipPlayer.Get()) player->Play(clip);
}

void AnimationClipPlayer::PlayLoopAnimation(engine::Animation& player, const engine::AnimationClipRef& animationClip) {
    clipPlayer = engine::Ref<engine::Animation>(&player);
    player.Play(animationClip);
}

void AnimationClipPlayer::PlayAnimation(engine::Animation& player, const engine::AnimationClipRef& animationClip) {
    clipPlayer = engine::Ref<engine::Animation>(&player);
    engine::AnimationState state = player.Play(animationClip);
    const std::string name = ClipName(animationClip);
    // The name is captured by value because the handler can run after this call has returned, when
    // the arguments may be gone.
    state.SetOnEnd([name] { engine::Log::Info(name + " ended"); });
}

// The clip and the callback are taken by value so that they live in the coroutine's frame across
// the wait. `player` is a reference used only before the wait, so it must still exist when the
// routine first runs.
engine::Routine AnimationClipPlayer::PlayAnimationWithCallback(engine::Animation& player,
                                                               engine::AnimationClipRef animationClip,
                                                               std::function<void()> callbackFunc) {
    clipPlayer = engine::Ref<engine::Animation>(&player);
    const engine::AnimationState state = player.Play(animationClip);
    // Only a clip that plays to its end calls back; one replaced by another clip never ends.
    // The wait holds the state, so it is a named local: g++ 12 frees a temporary awaited in
    // place twice when the routine is destroyed while it waits (a scene unload).
    auto clipEnded = engine::WaitUntil([state] { return state.ended(); });
    co_await clipEnded;
    engine::Log::Info(ClipName(animationClip) + " ended");
    // Calling an empty std::function throws, so this test lets a caller pass none.
    if (callbackFunc) callbackFunc();
}

}  // namespace VESK_COMMON
