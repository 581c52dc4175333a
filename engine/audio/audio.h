#pragma once
// Audio clips, the output they play through, and the audio-source component.
// The null output plays nothing and records every sound, so tests and the
// trace see what a player would hear.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

// A sound file of content/sounds, decoded on first play by the output.
struct AudioClip {
    std::string name;
    std::string path;
};
using ClipRef = std::shared_ptr<const AudioClip>;

struct PlayRecord {
    std::string clip;
    float pitch = 1;
    float volume = 1;
    bool oneShot = false;
    bool loop = false;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts a voice; a source's own voice (not one-shot) replaces its last one.
    virtual void Play(uint32_t source, const AudioClip& clip, const PlayRecord& how) = 0;
    virtual void Stop(uint32_t source) = 0;
    virtual void SetVolume(uint32_t source, float volume) = 0;
    virtual bool IsPlaying(uint32_t source) const = 0;
    // Holds every voice where it is (true) or lets them go on (false); plays made while held
    // wait with them.
    virtual void SetPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

protected:
    bool paused_ = false;
};

class NullAudioOutput : public AudioOutput {
public:
    void Play(uint32_t source, const AudioClip& clip, const PlayRecord& how) override;
    void Stop(uint32_t source) override;
    void SetVolume(uint32_t, float) override {}
    bool IsPlaying(uint32_t source) const override;

    const std::vector<PlayRecord>& played() const { return played_; }
    void Clear() { played_.clear(); }

private:
    std::vector<PlayRecord> played_;
    std::vector<uint32_t> looping_;
};

class AudioSource : public Component {
public:
    ClipRef clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    void Awake() override;
    void OnDisable() override;

    // Plays `clip` as the source's own sound, restarting whatever it played.
    void Play();
    void Stop();
    // Plays a clip on top of whatever sounds, at the source's pitch and volume.
    void PlayOneShot(const ClipRef& oneShot, float volumeScale = 1);
    void SetVolume(float v);
    // Silences the source (its volume kept) or lets it sound again; a voice that plays goes on, muted.
    void SetMute(bool on);
    bool isPlaying() const;

private:
    void Emit(const AudioClip& c, const PlayRecord& how);
};

}  // namespace engine
