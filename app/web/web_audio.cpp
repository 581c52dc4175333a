// Audio output through Web Audio (app/web/tether_web.js): each play is a buffer source node
// with its own gain, pitch as the playback rate; a source's own voice replaces its last one,
// one-shots mix on top. Clips are decoded once from the packed WAV files.

#include <emscripten.h>

#include "app/session.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"

extern "C" {
int tether_audio_available();
void tether_audio_play(uint32_t source, const char* path, float pitch, float volume, int oneShot, int loop);
void tether_audio_stop(uint32_t source);
void tether_audio_set_volume(uint32_t source, float volume);
int tether_audio_is_playing(uint32_t source);
void tether_audio_pause(int paused);
}

namespace app {

namespace {

class WebAudioOutput : public engine::AudioOutput {
public:
    void Play(uint32_t source, const engine::AudioClip& clip, const engine::PlayRecord& how) override {
        tether_audio_play(source, clip.path.c_str(), how.pitch, how.volume, how.oneShot ? 1 : 0, how.loop ? 1 : 0);
    }
    void Stop(uint32_t source) override { tether_audio_stop(source); }
    void SetVolume(uint32_t source, float volume) override { tether_audio_set_volume(source, volume); }
    bool IsPlaying(uint32_t source) const override { return tether_audio_is_playing(source) != 0; }
    void SetPaused(bool paused) override {
        paused_ = paused;
        tether_audio_pause(paused ? 1 : 0);
    }
};

}  // namespace

std::unique_ptr<engine::AudioOutput> MakePlatformAudio() {
    if (!tether_audio_available()) {
        engine::Log::Warning("this browser has no Web Audio; playing no sound");
        return std::make_unique<engine::NullAudioOutput>();
    }
    return std::make_unique<WebAudioOutput>();
}

}  // namespace app
