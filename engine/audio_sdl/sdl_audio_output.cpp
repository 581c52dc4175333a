/*
 * Plays WAV clips by mixing voices into one float stream that SDL pulls from its audio thread.
 * Play takes a clip from the decode cache, turns it into a voice and adds it to voices_; Callback
 * hands the device buffer to Mix, which sums the voices, moves them forward and drops the finished
 * ones. The mutex guards voices_ and the pause flag, which both threads use. The clip cache stays
 * outside the lock: Mix reaches samples only through the pointer each voice holds, so Decode must
 * run on one thread at a time.
 */
#include "engine/audio_sdl/sdl_audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <SDL.h>

#include "engine/core/log.h"

namespace engine {

namespace {

// More voices than this drop their oldest one-shot: a burst of effects must not starve the mixer.
constexpr size_t kMaxVoices = 64;

// The result is always positive, so a play position only moves forward and never becomes a
// negative index: -2 gives 0.01, and NaN or infinity gives 1.
double PitchOf(float pitch) { return std::isfinite(pitch) ? std::clamp(static_cast<double>(pitch), 0.01, 16.0) : 1.0; }

}  // namespace

SdlAudioOutput::SdlAudioOutput(const SdlAudioSettings& settings) {
    if (settings.sampleRate < 8000 || settings.sampleRate > 192000 || settings.channels < 1 || settings.channels > 8 ||
        settings.bufferFrames < 64 || settings.bufferFrames > 65536)
        throw std::runtime_error("SdlAudioOutput: rate " + std::to_string(settings.sampleRate) + ", " +
                                 std::to_string(settings.channels) + " channels, buffer " +
                                 std::to_string(settings.bufferFrames) + " are outside 8000..192000, 1..8, 64..65536");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("SdlAudioOutput: SDL audio does not start: ") + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = settings.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(settings.channels);
    // SDL takes the buffer size as 16 bits, where the permitted 65536 would wrap to 0, so larger
    // requests stop at 32768.
    want.samples = static_cast<Uint16>(std::min(settings.bufferFrames, 32768));
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the device's format, so Mix always writes what was asked.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // Copied before the subsystem shuts down, which could replace SDL's error text. The
        // destructor does not run when a constructor throws, so the subsystem is released here.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("SdlAudioOutput: no audio device opens: " + reason);
    }
    // Set before the device is unpaused below: Callback divides by channels_, which is 0 until
    // now. SDL opens devices paused, so no callback comes earlier.
    sampleRate_ = want.freq;
    channels_ = want.channels;
    if (!settings.startPaused) SDL_PauseAudioDevice(device_, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing the device ends the callbacks, so it must come before the mutex and voices that Mix
    // uses are destroyed.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // Bytes to sample frames: 8192 bytes / 4 per float / 2 channels = 1024 frames.
    output->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)) / output->channels_);
}

std::shared_ptr<const DecodedClip> SdlAudioOutput::Decode(const std::string& path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    std::shared_ptr<DecodedClip> clip;
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &wav, &data, &length) == nullptr) {
        Log::Warning("sound \"" + path + "\" cannot be read: " + SDL_GetError());
    } else {
        // To mono float at the file's own rate; the mixer resamples while it plays.
        SDL_AudioCVT cvt{};
        if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 1, wav.freq) < 0) {
            Log::Warning("sound \"" + path + "\" has a format SDL cannot convert: " + SDL_GetError());
        } else {
            // SDL converts in place, so the buffer needs room for the largest intermediate size,
            // len_mult times the input.
            std::vector<Uint8> buffer(static_cast<size_t>(length) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
            std::memcpy(buffer.data(), data, length);
            cvt.buf = buffer.data();
            cvt.len = static_cast<int>(length);
            if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
                Log::Warning("sound \"" + path + "\" does not convert: " + SDL_GetError());
            } else {
                // len_cvt is filled in by the conversion, so without one the input length counts.
                // 4000 bytes of 16-bit stereo are 1000 frames, which become 4000 bytes of mono
                // float, or 1000 samples.
                const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
                clip = std::make_shared<DecodedClip>();
                clip->sampleRate = wav.freq;
                clip->samples.resize(static_cast<size_t>(bytes) / sizeof(float));
                std::memcpy(clip->samples.data(), buffer.data(), clip->samples.size() * sizeof(float));
            }
        }
        SDL_FreeWAV(data);
    }
    // A failure is stored too, as null, so a bad file is read and warned about once, not on each
    // Play.
    clips_[path] = clip;
    return clip;
}

void SdlAudioOutput::Play(uint32_t source, const AudioClip& clip, const PlayRecord& how) {
    // Decoded before the lock is taken, so reading a file does not hold up the audio thread.
    std::shared_ptr<const DecodedClip> decoded = Decode(clip.path);
    std::lock_guard lock(mutex_);
    // A source has at most one voice of its own, so the new one replaces it. This comes before the
    // clip check: a clip that cannot be played still silences the source.
    if (!how.oneShot) std::erase_if(voices_, [&](const Voice& v) { return !v.oneShot && v.source == source; });
    if (!decoded || decoded->samples.empty()) return;
    Voice voice;
    voice.clip = decoded;
    // Clip samples per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz device steps 0.5,
    // and at pitch 2 it steps 1.
    voice.step = decoded->sampleRate * PitchOf(how.pitch) / sampleRate_;
    voice.volume = std::isfinite(how.volume) ? std::max(how.volume, 0.0f) : 0.0f;
    voice.loop = !how.oneShot && how.loop;
    voice.oneShot = how.oneShot;
    voice.source = source;
    if (voices_.size() >= kMaxVoices) {
        // New voices go to the end and erasing keeps the order, so the first one-shot found is the
        // oldest. If all 64 are sources' own voices, the new sound is dropped.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.oneShot; });
        if (oldest == voices_.end()) return;
        voices_.erase(oldest);
    }
    voices_.push_back(std::move(voice));
}

void SdlAudioOutput::Stop(uint32_t source) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return !v.oneShot && v.source == source; });
}

void SdlAudioOutput::SetVolume(uint32_t source, float volume) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (!v.oneShot && v.source == source) v.volume = std::isfinite(volume) ? std::max(volume, 0.0f) : 0.0f;
}

bool SdlAudioOutput::IsPlaying(uint32_t source) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return !v.oneShot && v.source == source; });
}

size_t SdlAudioOutput::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void SdlAudioOutput::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void SdlAudioOutput::Mix(float* out, int frames) {
    std::lock_guard lock(mutex_);
    const size_t channels = static_cast<size_t>(channels_);
    // Voices are added onto the buffer, so it must start at zero; this also supplies the silence
    // while paused.
    std::fill(out, out + static_cast<size_t>(std::max(frames, 0)) * channels, 0.0f);
    // Held: silence, and every voice stays where it is.
    if (paused_) return;
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        const double n = static_cast<double>(s.size());
        for (int f = 0; f < frames; ++f) {
            if (v.position >= n) {
                if (!v.loop) break;
                // Keeps the fraction past the end, so the loop does not drift: in a clip of 100
                // samples, 100.5 becomes 0.5. Play refuses empty clips, so n is never 0 here.
                v.position = std::fmod(v.position, n);
            }
            // Linear interpolation between the two clip samples around the play position.
            const auto i = static_cast<size_t>(v.position);
            const double t = v.position - static_cast<double>(i);
            // After the last sample a loop blends into its first one, so the seam does not click;
            // a voice that ends holds its last sample.
            const size_t j = i + 1 < s.size() ? i + 1 : (v.loop ? 0 : i);
            const float sample = static_cast<float>(s[i] * (1.0 - t) + s[j] * t) * v.volume;
            float* frame = out + static_cast<size_t>(f) * channels;
            for (size_t c = 0; c < channels; ++c) frame[c] += sample;
            v.position += v.step;
        }
    }
    // Once a source's unlooped clip has played out, its voice goes here, and IsPlaying turns
    // false.
    std::erase_if(voices_,
                  [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->samples.size()); });
    // Clamped after all voices are summed, so loud ones can still cancel: 0.8 + 0.8 - 0.7 gives
    // 0.9, while 0.8 + 0.8 is cut to 1.
    for (size_t k = 0; k < static_cast<size_t>(std::max(frames, 0)) * channels; ++k)
        out[k] = std::clamp(out[k], -1.0f, 1.0f);
}

// Every std::exception from the constructor, bad settings included, ends in the null output, so
// callers get an object either way.
std::unique_ptr<AudioOutput> MakeAudioOutput(const SdlAudioSettings& settings) {
    try {
        return std::make_unique<SdlAudioOutput>(settings);
    } catch (const std::exception& e) {
        Log::Warning(std::string(e.what()) + "; playing no sound");
        return std::make_unique<NullAudioOutput>();
    }
}

}  // namespace engine
