#pragma once
// The clip player: an Animation component plays one clip at a time on its
// object's tree, sampled every frame after Update. Play switches at once, with
// no cross-fade; parts that the new clip does not animate go back to the pose
// they had before any clip moved them. Playing the clip that is already
// playing keeps it running. The returned AnimationState tells when a
// non-looping clip has ended; a routine can wait for it (a named wait: it holds state):
//   auto fallEnded = animation.Play(fall).WaitForEnd();
//   co_await fallEnded;

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class TypeRegistry;

namespace detail {
struct AnimationStateData {
    AnimationClipRef clip;
    float time = 0;
    float speed = 1;
    bool playing = true;  // still what its player plays, and not ended
    bool ended = false;   // a non-looping clip played to its end
    std::function<void()> onEnd;
};
}  // namespace detail

// Playback of one clip. A default-made state is empty (ended() false, isPlaying() false).
class AnimationState {
public:
    AnimationState() = default;
    explicit AnimationState(std::shared_ptr<detail::AnimationStateData> data) : data_(std::move(data)) {}

    bool valid() const { return data_ != nullptr; }
    AnimationClipRef clip() const { return data_ ? data_->clip : nullptr; }
    float time() const { return data_ ? data_->time : 0; }
    // A non-looping clip has played to its end (a looping one never ends).
    bool ended() const { return data_ && data_->ended; }
    bool isPlaying() const { return data_ && data_->playing; }
    void SetSpeed(float speed) {
        if (data_) data_->speed = speed;
    }
    // Called once when the clip plays to its end (not when another clip replaces it).
    void SetOnEnd(std::function<void()> callback) {
        if (data_) data_->onEnd = std::move(callback);
    }
    // Resumes a routine once the clip has ended or another clip has replaced it
    // (await it as a named local, see WaitUntil).
    detail::WaitAwaiter WaitForEnd() const;

private:
    std::shared_ptr<detail::AnimationStateData> data_;
};

class Animation : public Behaviour {
public:
    AnimationClipRef clip;                // played when enabled, if playAutomatically
    std::vector<AnimationClipRef> clips;  // clips that Play(name) may choose from
    bool playAutomatically = true;

    AnimationState Play(const AnimationClipRef& clip);
    AnimationState Play() { return Play(clip); }
    // By name, from `clips` and `clip`; nothing (an empty state) when the name is unknown.
    AnimationState Play(const std::string& name);
    void PlayNamed(const std::string& name) { Play(name); }
    void Stop();
    bool isPlaying() const { return state_.isPlaying(); }
    const AnimationState& state() const { return state_; }
    AnimationClipRef GetClip(const std::string& name) const;

    // Advances the playing clip by `dt` seconds and poses what it animates.
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { Stop(); }

private:
    struct Binding {
        std::string path;
        Ref<GameObject> object;
        Vec3 restPosition{0, 0, 0};
        Quat restRotation{1, 0, 0, 0};
    };
    Binding* Bind(const std::string& path);
    void Pose(const AnimationClip& clip, float t);

    AnimationState state_;
    std::shared_ptr<detail::AnimationStateData> data_;
    std::vector<Binding> bindings_;     // every path a clip has moved, with its pose from before
    std::vector<std::string> missing_;  // paths already reported as absent
};

// The scene's playing Animation components (a Scene service).
class AnimationSystem {
public:
    explicit AnimationSystem(Scene&) {}
    void Add(Animation& a);
    void Remove(Animation& a);
    void Advance(float dt);
    // Advances once per frame, however many hooks ask.
    void AdvanceFrame(int64_t frame, float dt);

private:
    std::vector<Ref<Animation>> players_;
    int64_t lastFrame_ = -1;
};

// Samples the active scene's clips after Update every frame. Call once per engine.
void InstallAnimation(Engine& engine);
// Animation and its fields.
void RegisterAnimationTypes(TypeRegistry& registry);

}  // namespace engine
