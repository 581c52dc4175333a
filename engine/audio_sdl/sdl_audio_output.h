#pragma once
// Audio output through an SDL2 audio device: one-shots mix on top of each
// other, each source has one own voice (music loops there), every voice has its
// volume and its pitch (played by resampling). Clips are decoded once from
// their WAV files and kept.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

struct SdlAudioSettings {
    int sampleRate = 44100;
    int channels = 2;          // the mono clips play on every channel
    int bufferFrames = 1024;   // device buffer, in sample frames
    bool startPaused = false;  // true: the device never pulls; the owner calls Mix itself (tests)
};

// A clip as the mixer plays it: mono float samples at the file's own rate.
struct DecodedClip {
    std::vector<float> samples;
    int sampleRate = 0;
};

class SdlAudioOutput : public AudioOutput {
public:
    // Opens the default device; throws std::runtime_error naming the reason.
    explicit SdlAudioOutput(const SdlAudioSettings& settings = {});
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void Play(uint32_t source, const AudioClip& clip, const PlayRecord& how) override;
    void Stop(uint32_t source) override;
    void SetVolume(uint32_t source, float volume) override;
    bool IsPlaying(uint32_t source) const override;
    void SetPaused(bool paused) override;

    // Writes `frames` interleaved sample frames of every voice's sum (clipped to
    // -1..1) and advances the voices; the device's callback calls this.
    void Mix(float* out, int frames);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    size_t voiceCount() const;
    // The decoded clip of a WAV file (cached; null with a logged warning when it cannot be read).
    std::shared_ptr<const DecodedClip> Decode(const std::string& path);

private:
    struct Voice {
        std::shared_ptr<const DecodedClip> clip;
        double position = 0;  // in clip samples
        double step = 1;      // clip samples per output frame
        float volume = 1;
        bool loop = false;
        bool oneShot = false;
        uint32_t source = 0;
    };
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t device_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::map<std::string, std::shared_ptr<const DecodedClip>> clips_;
};

// The SDL output, or the null output with a logged warning when no audio device opens.
std::unique_ptr<AudioOutput> MakeAudioOutput(const SdlAudioSettings& settings = {});

}  // namespace engine
