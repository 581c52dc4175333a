#pragma once
// The level's sound service: an effect source, a music source, the four effect
// clips, and a random pitch for every effect so repeats do not sound the same.

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/ui/button.h"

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
    // One effect per action, so each one has its own answer (set per scene, in level_frame).
    engine::ClipRef throwRope;  // a rope thrown or shot
    engine::ClipRef reel;       // a rope reeled in
    engine::ClipRef tear;       // a rope torn by strain
    engine::ClipRef peg;        // a garment pegged
    engine::ClipRef hang;       // a garment hung on the line
    engine::ClipRef turn;       // a garment turned
    engine::ClipRef pick;       // a garment picked from the list
    engine::ClipRef thud;       // something fell onto the ground
    engine::ClipRef button;     // a button pressed
    engine::ClipRef splash;     // something fell into water
    engine::ClipRef whoosh;     // a swipe

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // One-shot effect at a random pitch in [lowPitchRange, highPitchRange].
    void PlaySfx(const engine::ClipRef& clip);
    // Plays the clip as the effect source's own clip, restarting it.
    void PlaySingle(const engine::ClipRef& clip);
    void StopSfxClip(const engine::ClipRef& clip);
    void PlaySfx();
    void StopSfx();
    void PlayMusic();
    void StopMusic();
    // Mutes the effects and the music as the player's stored switches say (the sources keep
    // their volumes); on creation and whenever a switch changes.
    void ApplySettings();
    // Plays `clip` as the level's music loop on bgmSource (its volume as set).
    void PlayMusicClip(const engine::ClipRef& clip);

private:
    void ButtonPressed(engine::ui::Button*);

    // Pitches come from a generator of their own (seeded from the run's seed), so a sound played
    // or not never shifts the random numbers the level itself draws.
    engine::Random pitchRandom_;
};

// The music loop of a kind of level: its stage carries it and starts it on bgmSource.
class LevelMusic : public engine::Behaviour {
public:
    engine::ClipRef clip;

    void Start() override;
};

}  // namespace VESK_COMMON
