/*
 * Sends the sounds of an AudioSource to the engine's audio output and writes each to the trace.
 * Play and PlayOneShot settle the volume and go through Emit, which traces first and then calls
 * the output, with the source's handle index telling it whose voice it is. The null output just
 * keeps records and a list of looping sources.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

void NullAudioOutput::Play(uint32_t source, const AudioClip& clip, const PlayRecord& how) {
    played_.push_back(how);
    played_.back().clip = clip.name;
    // Only loops are listed, so IsPlaying is false right after a sound that plays through once.
    if (!how.oneShot && how.loop && std::find(looping_.begin(), looping_.end(), source) == looping_.end())
        looping_.push_back(source);
}

void NullAudioOutput::Stop(uint32_t source) { std::erase(looping_, source); }

bool NullAudioOutput::IsPlaying(uint32_t source) const {
    return std::find(looping_.begin(), looping_.end(), source) != looping_.end();
}

void AudioSource::Awake() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Emit(const AudioClip& c, const PlayRecord& how) {
    Engine& e = scene().engine();
    // Rounding to 4 decimals keeps float noise out of the trace: 0.1f widens to about 0.1000000015
    // and is written as 0.1.
    e.trace().Emit("sound", {{"clip", c.name},
                             {"pitch", std::round(how.pitch * 1e4) / 1e4},
                             {"volume", std::round(how.volume * 1e4) / 1e4},
                             {"oneShot", how.oneShot},
                             {"source", gameObject().name()}});
    e.audio().Play(handleIndex(), c, how);
}

void AudioSource::Play() {
    if (!clip) return;
    Engine& e = scene().engine();
    // Without this the null output would still list the source as looping when it plays again with
    // `loop` turned off.
    e.audio().Stop(handleIndex());
    const float v = mute ? 0 : volume;
    Emit(*clip, {clip->name, pitch, v, false, loop});
}

void AudioSource::Stop() { scene().engine().audio().Stop(handleIndex()); }

void AudioSource::PlayOneShot(const ClipRef& oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("PlayOneShot on \"" + gameObject().name() + "\" was given no clip");
        return;
    }
    const float v = mute ? 0 : volume * volumeScale;
    Emit(*oneShot, {oneShot->name, pitch, v, true, false});
}

void AudioSource::SetVolume(float v) {
    // Stored even while muted, so that SetMute(false) can send it. Assigning the field directly
    // does not reach a voice already playing.
    volume = v;
    scene().engine().audio().SetVolume(handleIndex(), mute ? 0 : v);
}

void AudioSource::SetMute(bool on) {
    mute = on;
    scene().engine().audio().SetVolume(handleIndex(), on ? 0 : volume);
}

bool AudioSource::isPlaying() const { return scene().engine().audio().IsPlaying(handleIndex()); }

}  // namespace engine
