#pragma once
// The level's sound service: an effect source, a music source, the four effect
// clips, and a random pitch for every effect so repeats do not sound the same.

#include "engine/audio/audio.h"
#include "engine/core/component.h"

namespace VESK_COMMON {

class SoundManager : public engine::Behaviour {
public:
    static inline engine::Ref<SoundManager> Instance;

    engine::Ref<engine::AudioSource> sfxSource;
    engine::Ref<engine::AudioSource> bgmSource;
    float lowPitchRange = 0.95f;
    float highPitchRange = 1.05f;
    engine::ClipRef cutRope;
    engine::ClipRef win;
    engine::ClipRef lose;
    engine::ClipRef collect;

    void Awake() override;

    // One-shot effect at a random pitch in [lowPitchRange, highPitchRange].
    void PlaySfx(const engine::ClipRef& clip);
    // Plays the clip as the effect source's own clip, restarting it.
    void PlaySingle(const engine::ClipRef& clip);
    void StopSfxClip(const engine::ClipRef& clip);
    void PlaySfx();
    void StopSfx();
    void PlayMusic();
    void StopMusic();
};

}  // namespace VESK_COMMON
