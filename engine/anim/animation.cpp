/*
 * Plays keyed clips on an object's transform tree. Play makes a new playback record, puts parts
 * the clip leaves alone back to their rest pose and poses time 0. From then on a hook after Update
 * has the scene's AnimationSystem advance its enabled players once per frame, and Advance poses
 * each track through Bind, which finds an object by path and notes its rest pose before the first
 * write. The record is shared with the AnimationState handles, so callers and waiting routines
 * learn from it that a clip is over.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

detail::WaitAwaiter AnimationState::WaitForEnd() const {
    // The lambda holds its own share of the record, so the wait may outlive this handle. An empty
    // state counts as over at once, and Stop ends the wait too.
    auto data = data_;
    return WaitUntil([data] { return !data || !data->playing; });
}

AnimationClipRef Animation::GetClip(const std::string& name) const {
    for (const AnimationClipRef& c : clips)
        if (c && c->name == name) return c;
    if (clip && clip->name == name) return clip;
    return nullptr;
}

AnimationState Animation::Play(const std::string& name) {
    AnimationClipRef c = GetClip(name);
    if (!c) {
        Log::Warning("Animation on \"" + gameObject().name() + "\" has no clip named \"" + name + "\"");
        return {};
    }
    return Play(c);
}

AnimationState Animation::Play(const AnimationClipRef& next) {
    if (!next) return {};
    // The running clip keeps its time, speed and onEnd. One that has ended or was stopped fails
    // this test and restarts from 0.
    if (data_ && data_->playing && data_->clip == next) return state_;
    if (data_) data_->playing = false;
    // Parts the new clip leaves alone return to their pose from before any clip.
    for (Binding& b : bindings_) {
        const bool animated =
            std::any_of(next->tracks.begin(), next->tracks.end(), [&](const ClipTrack& t) { return t.path == b.path; });
        if (animated) continue;
        if (GameObject* o = b.object.Get()) {
            o->transform().SetLocalPosition(b.restPosition);
            o->transform().SetLocalRotation(b.restRotation);
        }
    }
    // A fresh record per play lets older handles go on reporting the outcome of their own clip.
    data_ = std::make_shared<detail::AnimationStateData>();
    data_->clip = next;
    state_ = AnimationState(data_);
    Pose(*next, 0);
    return state_;
}

void Animation::Stop() {
    if (data_) data_->playing = false;
}

// The result points into bindings_, which a later Bind may reallocate, so use it before binding
// another path.
Animation::Binding* Animation::Bind(const std::string& path) {
    for (Binding& b : bindings_)
        if (b.path == path) return b.object ? &b : nullptr;
    Transform* t = &transform();
    std::stringstream parts(path);
    std::string part;
    // "Torso/ArmR" finds Torso, then ArmR from there. Empty parts are skipped, so a path without
    // names stays on this object.
    while (t && std::getline(parts, part, '/'))
        if (!part.empty()) t = t->Find(part);
    if (!t) {
        // Pose asks again every frame: missing_ limits the warning to one per path, while the
        // lookup is retried and can succeed later.
        if (std::find(missing_.begin(), missing_.end(), path) == missing_.end()) {
            missing_.push_back(path);
            Log::Warning("Animation on \"" + gameObject().name() + "\": clip path \"" + path + "\" names no object");
        }
        return nullptr;
    }
    bindings_.push_back({path, Ref<GameObject>(&t->gameObject()), t->localPosition(), t->localRotation()});
    return &bindings_.back();
}

void Animation::Pose(const AnimationClip& c, float t) {
    for (const ClipTrack& track : c.tracks) {
        Binding* b = Bind(track.path);
        if (!b) continue;
        Transform& target = b->object->transform();
        if (auto p = track.PositionAt(t)) target.SetLocalPosition(*p);
        if (auto q = track.RotationAt(t)) target.SetLocalRotation(*q);
    }
}

void Animation::Advance(float dt) {
    if (!data_ || !data_->playing || !data_->clip) return;
    const AnimationClip& c = *data_->clip;
    data_->time += dt * data_->speed;
    if (c.loop) {
        // The stored time is not wrapped: 2.5 s into a 1 s clip poses 0.5, exactly 1 s poses 0,
        // and a time below 0 holds the start.
        Pose(c, std::fmod(std::max(0.0f, data_->time), c.length));
        return;
    }
    if (data_->time < c.length) {
        Pose(c, std::max(0.0f, data_->time));
        return;
    }
    data_->time = c.length;
    Pose(c, c.length);
    // Cleared before the callback runs, so a callback that plays this same clip gets a restart,
    // not the finished state.
    data_->playing = false;
    data_->ended = true;
    // The callback may play another clip; hold the state it belongs to.
    auto finished = data_;
    if (auto callback = finished->onEnd) callback();
}

void Animation::OnEnable() {
    scene().Service<AnimationSystem>().Add(*this);
    // Disabling leaves the record as it is, so a clip interrupted that way goes on from its time;
    // an ended or stopped one starts over.
    if (playAutomatically && clip && !isPlaying()) Play(clip);
}

void Animation::OnDisable() {
    if (auto* s = scene().FindService<AnimationSystem>()) s->Remove(*this);
}

void AnimationSystem::Add(Animation& a) {
    Ref<Animation> r(&a);
    if (std::find(players_.begin(), players_.end(), r) == players_.end()) players_.push_back(r);
}

void AnimationSystem::Remove(Animation& a) { std::erase(players_, Ref<Animation>(&a)); }

void AnimationSystem::Advance(float dt) {
    std::erase_if(players_, [](const Ref<Animation>& r) { return !r.Alive(); });
    // A clip's end callback may enable or disable players; walk a copy.
    const auto snapshot = players_;
    // Players disabled or destroyed by an earlier callback are still in the copy, hence both
    // tests. Players added meanwhile wait for the next call.
    for (const Ref<Animation>& r : snapshot)
        if (Animation* a = r.Get(); a && a->isActiveAndEnabled()) a->Advance(dt);
}

void AnimationSystem::AdvanceFrame(int64_t frame, float dt) {
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    Advance(dt);
}

void InstallAnimation(Engine& engine) {
    engine.AddAfterUpdateHook([&engine](Scene& scene) {
        if (auto* s = scene.FindService<AnimationSystem>())
            s->AdvanceFrame(engine.time().frameCount, engine.time().deltaTime);
    });
}

void RegisterAnimationTypes(TypeRegistry& registry) {
    // PlayNamed is bound because Play is overloaded, which leaves &Animation::Play ambiguous here.
    registry.Type<Animation>("Animation")
        .Field("clip", &Animation::clip)
        .Field("clips", &Animation::clips)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Method("Play", &Animation::PlayNamed)
        .Method("Stop", &Animation::Stop);
}

}  // namespace engine
