#pragma once
// Tweens: a value of a scene object animated from where it is to an end value
// over a duration, along an easing curve, with loops, a delay and a completion
// callback. The scene's TweenManager advances them after Update every frame
// with the frame time. Targets are weak: a destroyed target's tweens die
// quietly, without completing.
//
//   tween::ScaleTo(hand.transform(), 0.0085f, 0.5f).SetLoops(100, LoopType::Yoyo).OnComplete([&] { ... });
//   tween::Kill(hand.transform());

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"

namespace engine {

class Engine;
class TypeRegistry;
class GameObject;
class Scene;
class Transform;
class Component;
namespace ui {
class Image;
class Text;
class RectTransform;
}  // namespace ui

// Restart: every loop plays from the start value again. Yoyo: every other loop plays the previous one in reverse.
enum class LoopType { Restart, Yoyo };

namespace detail {
// One running tween. Values are carried as four floats (a scale uses three, an alpha one).
struct TweenData {
    Ref<Object> key;    // what Kill(target) matches: the object for transform tweens, else the component
    Ref<Object> alive;  // the tween dies with this object
    std::function<Vec4()> get;
    std::function<void(Vec4)> set;
    Vec4 start{0}, end{0};
    float duration = 0;
    float delay = 0;
    double elapsed = 0;  // seconds since the tween was made, delay included (double: long loops stay exact)
    Ease ease = Ease::OutQuad;
    int loops = 1;  // single plays; -1 repeats for ever
    LoopType loopType = LoopType::Restart;
    std::function<void()> onComplete;
    bool started = false;  // start value captured (at the first advance past the delay)
    bool done = false;     // completed or killed
};
}  // namespace detail

// Handle of a tween: set its options right after making it. Inert once the tween is over.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::TweenData> data) : data_(std::move(data)) {}

    Tween& SetEase(Ease ease);
    // `count` single plays (-1 for ever, 0 counts as 1).
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    // Called once, after the last loop has played (never for a killed tween).
    Tween& OnComplete(std::function<void()> callback);

    bool active() const { return data_ && !data_->done; }
    // Stops it; with `complete` it jumps to its final value and calls its completion first.
    void Kill(bool complete = false);

private:
    std::shared_ptr<detail::TweenData> data_;
};

// The tweens of one scene (a Scene service).
class TweenManager {
public:
    explicit TweenManager(Scene& scene);

    Tween Add(std::shared_ptr<detail::TweenData> data);
    // Advances every tween by `dt` seconds; tweens made during the advance start next time.
    void Advance(float dt);
    // Advances once per frame, however many hooks ask (installing twice does no harm).
    void AdvanceFrame(int64_t frame, float dt);
    // Ends every tween of `key`; returns how many ended.
    int Kill(const Ref<Object>& key, bool complete);
    void KillAll(bool complete = false);
    bool IsTweening(const Ref<Object>& key) const;
    // Tweens that have not ended.
    size_t Count() const;

    // Jumps a tween to its final value and calls its completion (Kill with complete).
    static void Complete(detail::TweenData& data);

private:
    std::vector<std::shared_ptr<detail::TweenData>> tweens_;
    int64_t lastFrame_ = -1;
};

// Advances the active scene's tweens after Update every frame. Call once per engine.
void InstallTweens(Engine& engine);
// The enumerations scenes name (Ease, LoopType).
void RegisterTweenTypes(TypeRegistry& registry);

namespace tween {

// Uniform local scale of a transform to `endValue`.
Tween ScaleTo(Transform& target, float endValue, float duration);
// World position of a transform (linear, no delay, as the move-a-transform tween is used).
Tween MoveTo(Transform& target, Vec3 endValue, float duration);
// Local position of a transform.
Tween LocalMoveTo(Transform& target, Vec3 endValue, float duration);
// The y of a rectangle's anchored position.
Tween AnchorPosYTo(ui::RectTransform& target, float endValue, float duration);
// The whole anchored position of a rectangle.
Tween AnchorPosTo(ui::RectTransform& target, Vec2 endValue, float duration);
// The alpha of an image's or a text's colour.
Tween FadeTo(ui::Image& target, float endValue, float duration);
Tween FadeTo(ui::Text& target, float endValue, float duration);
// Any float reached through a getter and a setter while `owner` lives (`owner` is also the kill key).
Tween FloatTo(Object& owner, std::function<float()> get, std::function<void(float)> set, float endValue,
              float duration);

// Ends every tween of a target without completing it (or completing it). A
// rectangle and its object's transform are one target, as a UI element's
// transform is its rectangle; an image's or text's fades belong to that component.
int Kill(Transform& target, bool complete = false);
int Kill(GameObject& target, bool complete = false);
int Kill(Component& target, bool complete = false);
bool IsTweening(Transform& target);
bool IsTweening(Component& target);

}  // namespace tween

}  // namespace engine
