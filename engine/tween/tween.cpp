/*
 * Animates values through getter and setter pairs held in shared records. The functions in the
 * tween namespace wrap a target in weak handles and pass them to Make, which files a record with
 * the scene's manager; the returned handle shares that record, so options set on it apply from the
 * next advance. Each advance turns elapsed time into a played fraction, eases it and writes the
 * blended value. Ending a tween only raises its done flag. Records leave the list at the end of
 * Advance, which keeps its indices valid while callbacks add or kill tweens.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Played fraction of the current loop at `t` seconds after the delay, and whether the last loop is over.
float CurveFraction(const detail::TweenData& d, float t, bool& finished) {
    // An endless tween keeps its -1 here, so the tests for loops > 0 below also mean "can finish".
    const int loops = d.loops == 0 ? 1 : d.loops;
    finished = false;
    if (d.duration <= 0) {
        finished = loops > 0;
        const int last = loops > 0 ? loops - 1 : 0;
        // With no duration the value jumps straight to where the last loop ends: two Yoyo loops
        // end back at the start (0), one or three at the end (1). An endless one rests at 1 and
        // never finishes.
        return d.loopType == LoopType::Yoyo && last % 2 == 1 ? 0.0f : 1.0f;
    }
    int loop = 0;
    float local = 0;
    if (loops > 0 && t >= d.duration * static_cast<float>(loops)) {
        finished = true;
        loop = loops - 1;
        // Set outright rather than computed, since at exactly t = duration * loops the division
        // below would begin a loop that does not exist.
        local = 1;
    } else {
        loop = static_cast<int>(std::floor(t / d.duration));
        local = (t - static_cast<float>(loop) * d.duration) / d.duration;
    }
    // Odd loops run backwards. With duration 2 and t = 2.5, loop is 1 and local 0.25, so a Yoyo
    // tween gets 0.75. The mirroring comes before easing, so the way back retraces the same eased
    // path.
    return d.loopType == LoopType::Yoyo && loop % 2 == 1 ? 1.0f - local : local;
}

void ApplyAt(detail::TweenData& d, float fraction) {
    const float k = Evaluate(d.ease, fraction);
    d.set(d.start + (d.end - d.start) * k);
}

TweenManager& ManagerOf(GameObject& owner) { return owner.scene().Service<TweenManager>(); }

// The start value is not read here but when the tween first plays, so a delayed tween begins from
// whatever the value is by then. A negative duration becomes 0, which makes the tween jump on its
// first played advance.
Tween Make(GameObject& owner, Ref<Object> key, Ref<Object> alive, std::function<Vec4()> get,
           std::function<void(Vec4)> set, Vec4 end, float duration) {
    auto d = std::make_shared<detail::TweenData>();
    d->key = key;
    d->alive = alive;
    d->get = std::move(get);
    d->set = std::move(set);
    d->end = end;
    d->duration = std::max(0.0f, duration);
    return ManagerOf(owner).Add(std::move(d));
}

// Kill key of a component: a rectangle is its object's transform, anything else is itself.
Ref<Object> KeyOf(Component& c) {
    if (dynamic_cast<ui::RectTransform*>(&c)) return Ref<Object>(&c.gameObject());
    return Ref<Object>(&c);
}

}  // namespace

Tween& Tween::SetEase(Ease ease) {
    if (data_) data_->ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    if (data_) {
        // Any negative count is stored as -1 and 0 becomes 1, so a stored count is never 0.
        data_->loops = count < 0 ? -1 : std::max(1, count);
        data_->loopType = type;
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (data_) data_->delay = std::max(0.0f, seconds);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (data_) data_->onComplete = std::move(callback);
    return *this;
}

void Tween::Kill(bool complete) {
    if (!active()) return;
    // Complete calls the getter and setter without checking the target, so callers must test alive
    // first, as the manager's kill methods also do.
    if (complete && data_->alive.Alive()) TweenManager::Complete(*data_);
    data_->done = true;
}

TweenManager::TweenManager(Scene&) {}

Tween TweenManager::Add(std::shared_ptr<detail::TweenData> data) {
    tweens_.push_back(data);
    return Tween(std::move(data));
}

void TweenManager::Complete(detail::TweenData& d) {
    if (d.done) return;
    // A tween still waiting out its delay has no start value yet. It is needed even for a jump to
    // the end, because an even number of Yoyo loops finishes on it.
    if (!d.started) {
        d.start = d.get();
        d.started = true;
    }
    detail::TweenData copy = d;
    // An endless tween has no last loop, so the copy plays one and lands on the end value. The
    // huge time passed below then selects the final loop whatever the duration.
    copy.loops = d.loops < 0 ? 1 : d.loops;
    bool finished = false;
    ApplyAt(d, CurveFraction(copy, std::numeric_limits<float>::max(), finished));
    // Raised before the callback, so a callback that kills this same tween finds it over and
    // cannot complete it twice.
    d.done = true;
    if (auto callback = d.onComplete) callback();
}

void TweenManager::Advance(float dt) {
    // The count is fixed up front so tweens added by callbacks wait for the next advance. Walking
    // by index and holding a shared pointer survives the list reallocating when they are added.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<detail::TweenData> d = tweens_[i];
        if (d->done) continue;
        if (!d->alive.Alive()) {
            d->done = true;
            continue;
        }
        d->elapsed += dt;
        if (d->elapsed < d->delay) continue;
        if (!d->started) {
            d->start = d->get();
            d->started = true;
        }
        bool finished = false;
        // Time past the delay is kept: with a delay of 1 and elapsed at 1.02, the tween starts
        // 0.02 seconds in.
        ApplyAt(*d, CurveFraction(*d, d->elapsed - d->delay, finished));
        if (finished) {
            d->done = true;
            if (auto callback = d->onComplete) callback();
        }
    }
    std::erase_if(tweens_, [](const auto& d) { return d->done; });
}

void TweenManager::AdvanceFrame(int64_t frame, float dt) {
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    Advance(dt);
}

int TweenManager::Kill(const Ref<Object>& key, bool complete) {
    int killed = 0;
    // A completion may kill or make tweens, so walk a copy.
    const auto snapshot = tweens_;
    for (const auto& d : snapshot) {
        // done is tested again for each entry because an earlier completion in this walk may have
        // ended it; such a tween is not counted.
        if (d->done || !(d->key == key)) continue;
        if (complete && d->alive.Alive()) Complete(*d);
        d->done = true;
        ++killed;
    }
    return killed;
}

void TweenManager::KillAll(bool complete) {
    const auto snapshot = tweens_;
    for (const auto& d : snapshot) {
        if (d->done) continue;
        if (complete && d->alive.Alive()) Complete(*d);
        d->done = true;
    }
}

// A tween waiting out its delay counts as tweening. Ended ones must be filtered out, since they
// stay listed until the next Advance.
bool TweenManager::IsTweening(const Ref<Object>& key) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const auto& d) { return !d->done && d->key == key && d->alive.Alive(); });
}

size_t TweenManager::Count() const {
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& d) { return !d->done && d->alive.Alive(); }));
}

void InstallTweens(Engine& engine) {
    engine.AddAfterUpdateHook([&engine](Scene& scene) {
        if (auto* m = scene.FindService<TweenManager>())
            m->AdvanceFrame(engine.time().frameCount, engine.time().deltaTime);
    });
}

void RegisterTweenTypes(TypeRegistry&) {
    RegisterEnum<Ease>(EaseNames());
    RegisterEnum<LoopType>({{"Restart", LoopType::Restart}, {"Yoyo", LoopType::Yoyo}});
}

namespace tween {

namespace {

// A transform is reached through its object, which is what a weak handle can name.
Transform* TransformOf(const Ref<GameObject>& o) { return o ? &o->transform() : nullptr; }

}  // namespace

// Each axis blends from its own start, so a scale of (1, 2, 1) going to 3 passes (2, 2.5, 2)
// halfway along the eased curve. The lambdas use the weak handle unchecked, relying on the alive
// test made before they are called.
Tween ScaleTo(Transform& target, float endValue, float duration) {
    Ref<GameObject> o(&target.gameObject());
    return Make(
        target.gameObject(), o, o, [o] { return Vec4(TransformOf(o)->localScale(), 0); },
        [o](Vec4 v) { TransformOf(o)->SetLocalScale(Vec3(v)); }, Vec4(endValue, endValue, endValue, 0), duration);
}

Tween MoveTo(Transform& target, Vec3 endValue, float duration) {
    Ref<GameObject> o(&target.gameObject());
    // Replaces the OutQuad default; a caller can still chain another SetEase on the result.
    return Make(
               target.gameObject(), o, o, [o] { return Vec4(TransformOf(o)->position(), 0); },
               [o](Vec4 v) { TransformOf(o)->SetPosition(Vec3(v)); }, Vec4(endValue, 0), duration)
        .SetEase(Ease::Linear);
}

Tween LocalMoveTo(Transform& target, Vec3 endValue, float duration) {
    Ref<GameObject> o(&target.gameObject());
    return Make(
        target.gameObject(), o, o, [o] { return Vec4(TransformOf(o)->localPosition(), 0); },
        [o](Vec4 v) { TransformOf(o)->SetLocalPosition(Vec3(v)); }, Vec4(endValue, 0), duration);
}

Tween AnchorPosYTo(ui::RectTransform& target, float endValue, float duration) {
    Ref<ui::RectTransform> r(&target);
    return Make(
        target.gameObject(), KeyOf(target), r, [r] { return Vec4(r->anchoredPosition().y, 0, 0, 0); },
        [r](Vec4 v) {
            // x is read again at each write, so horizontal changes made while the tween runs are
            // kept.
            r->SetAnchoredPosition({r->anchoredPosition().x, v.x});
        },
        Vec4(endValue, 0, 0, 0), duration);
}

Tween AnchorPosTo(ui::RectTransform& target, Vec2 endValue, float duration) {
    Ref<ui::RectTransform> r(&target);
    return Make(
        target.gameObject(), KeyOf(target), r, [r] { return Vec4(r->anchoredPosition(), 0, 0); },
        [r](Vec4 v) { r->SetAnchoredPosition(Vec2(v)); }, Vec4(endValue, 0, 0), duration);
}

Tween FadeTo(ui::Image& target, float endValue, float duration) {
    Ref<ui::Image> g(&target);
    return Make(
        target.gameObject(), g, g, [g] { return Vec4(g->color.a, 0, 0, 0); }, [g](Vec4 v) { g->color.a = v.x; },
        Vec4(endValue, 0, 0, 0), duration);
}

Tween FadeTo(ui::Text& target, float endValue, float duration) {
    Ref<ui::Text> g(&target);
    return Make(
        target.gameObject(), g, g, [g] { return Vec4(g->color.a, 0, 0, 0); }, [g](Vec4 v) { g->color.a = v.x; },
        Vec4(endValue, 0, 0, 0), duration);
}

Tween FloatTo(Object& owner, std::function<float()> get, std::function<void(float)> set, float endValue,
              float duration) {
    GameObject* object = dynamic_cast<GameObject*>(&owner);
    if (!object)
        if (auto* c = dynamic_cast<Component*>(&owner)) object = &c->gameObject();
    // An owner that is neither an object nor a component has no scene to run in. The empty handle
    // returned accepts every option call and does nothing.
    if (!object) return {};
    Ref<Object> o(&owner);
    return Make(
        *object, o, o, [get] { return Vec4(get(), 0, 0, 0); }, [set](Vec4 v) { set(v.x); }, Vec4(endValue, 0, 0, 0),
        duration);
}

int Kill(Transform& target, bool complete) { return Kill(target.gameObject(), complete); }

int Kill(GameObject& target, bool complete) {
    auto* m = target.scene().FindService<TweenManager>();
    return m ? m->Kill(Ref<Object>(&target), complete) : 0;
}

int Kill(Component& target, bool complete) {
    auto* m = target.scene().FindService<TweenManager>();
    return m ? m->Kill(KeyOf(target), complete) : 0;
}

bool IsTweening(Transform& target) {
    auto* m = target.gameObject().scene().FindService<TweenManager>();
    return m && m->IsTweening(Ref<Object>(&target.gameObject()));
}

bool IsTweening(Component& target) {
    auto* m = target.scene().FindService<TweenManager>();
    return m && m->IsTweening(KeyOf(target));
}

}  // namespace tween

}  // namespace engine
