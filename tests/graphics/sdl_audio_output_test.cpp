/*
 * Plays short WAV files through the SDL audio output and checks the mixed samples one by one. The
 * suite writes its clips once, each holding a single constant value, so that sums, volumes and
 * lengths can be read straight from the buffer. Open gives a paused output, and the tests call Mix
 * themselves in place of the device. The cases cover overlapping one-shots, pitch and sample rate,
 * a source's own voice, clipping, decoding, and the fallback when no device opens.
 */
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio_sdl/sdl_audio_output.h"
#include "engine/core/log.h"
#include "support/test_engine.h"

namespace {

using engine::AudioClip;
using engine::PlayRecord;
using engine::SdlAudioOutput;

// Writes a 16-bit mono WAV of `count` samples, every one equal to `value`.
void WriteWav(const std::string& path, int16_t value, uint32_t count, uint32_t rate = 22050) {
    // The helpers write numbers in the machine's own byte order, which has to be little-endian
    // because WAV files are. A sample of 8192 plays as 8192 / 32768 = 0.25.
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The size of all that follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for
    // the data header, then the samples. For 100 samples that is 36 + 200 = 236.
    u32(36 + count * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    // Bytes per second, then below it bytes per sample frame and bits per sample: one channel of
    // two bytes.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(count * 2);
    for (uint32_t i = 0; i < count; ++i) u16(static_cast<uint16_t>(value));
}

class SdlAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before any output opens, so the tests need no sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = testing_support::TempDir("audio");
        WriteWav(dir_ + "/quarter100.wav", 8192, 100);  // 0.25 for 100 samples
        WriteWav(dir_ + "/eighth50.wav", 4096, 50);     // 0.125 for 50 samples
        WriteWav(dir_ + "/quarter10.wav", 8192, 10);
    }
    // A paused output: the device never pulls, so Mix sees every sample.
    static std::unique_ptr<SdlAudioOutput> Open(int rate = 22050, int channels = 1) {
        engine::SdlAudioSettings s;
        s.sampleRate = rate;
        s.channels = channels;
        s.startPaused = true;
        return std::make_unique<SdlAudioOutput>(s);
    }
    static AudioClip Clip(const std::string& name) { return {name, dir_ + "/" + name + ".wav"}; }
    // The last two values differ between the helpers: the first of them marks a one-shot as
    // against the source's own voice, the second says whether it loops.
    static PlayRecord OneShot(float pitch = 1, float volume = 1) { return {"", pitch, volume, true, false}; }
    static PlayRecord Own(bool loop, float volume = 1) { return {"", 1, volume, false, loop}; }
    static std::vector<float> Mix(SdlAudioOutput& out, int frames) {
        // Filled with -9, which no mix can produce, so a sample that Mix leaves unwritten shows up
        // as wrong rather than as silence.
        std::vector<float> buffer(static_cast<size_t>(frames * out.channels()), -9.0f);
        out.Mix(buffer.data(), frames);
        return buffer;
    }
    // Number of leading samples that are not silent.
    static int SoundingLength(const std::vector<float>& samples) {
        int n = 0;
        while (n < static_cast<int>(samples.size()) && samples[static_cast<size_t>(n)] != 0.0f) ++n;
        return n;
    }
    static inline std::string dir_;
};

TEST_F(SdlAudio, OverlappingOneShotsAddUp) {
    auto out = Open();
    out->Play(1, Clip("quarter100"), OneShot());
    const std::vector<float> before = Mix(*out, 20);
    out->Play(1, Clip("eighth50"), OneShot());
    const std::vector<float> after = Mix(*out, 100);
    for (float s : before) ASSERT_FLOAT_EQ(s, 0.25f);
    // The first clip has 80 samples left; the second one sounds for the first 50 of them.
    for (int i = 0; i < 100; ++i) {
        // Both clips together give 0.25 + 0.125 = 0.375 up to sample 50, then the first one alone
        // up to 80, then silence.
        const float expected = i < 50 ? 0.375f : i < 80 ? 0.25f : 0.0f;
        ASSERT_FLOAT_EQ(after[static_cast<size_t>(i)], expected) << "sample " << i;
    }
    // Finished voices must be dropped by the mix that reaches their end, with no further call.
    EXPECT_EQ(out->voiceCount(), 0u);
}

TEST_F(SdlAudio, PitchAndRateSetHowLongAClipLasts) {
    struct Case {
        int outputRate;
        float pitch;
        int expectedLength;
    };
    // A 100-sample clip at 22050 Hz: pitch p and output rate R give 100 * R / (22050 p) samples.
    const Case cases[] = {{22050, 1, 100}, {22050, 2, 50}, {22050, 0.5f, 200}, {44100, 1, 200}, {44100, 2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputRate) + " Hz, pitch " + std::to_string(c.pitch));
        auto out = Open(c.outputRate);
        out->Play(7, Clip("quarter100"), OneShot(c.pitch));
        // Longer than the longest case of 200 samples, so the silence after the clip is seen as
        // well.
        const std::vector<float> samples = Mix(*out, 400);
        EXPECT_EQ(SoundingLength(samples), c.expectedLength);
        EXPECT_FLOAT_EQ(samples[0], 0.25f);
    }
}

TEST_F(SdlAudio, ASourceOwnVoiceLoopsTakesItsVolumeAndStops) {
    auto out = Open(22050, 2);
    out->Play(3, Clip("quarter10"), Own(true, 1));
    EXPECT_TRUE(out->IsPlaying(3));
    EXPECT_FALSE(out->IsPlaying(4));
    // With two channels this holds 70 values. The mono clip must sound in both channels, with no
    // gap where the loop starts over.
    std::vector<float> looped = Mix(*out, 35);  // three and a half times the clip
    for (float s : looped) ASSERT_FLOAT_EQ(s, 0.25f);
    out->SetVolume(3, 0.5f);
    // The new volume acts on the voice that is already playing: 0.25 * 0.5 = 0.125.
    for (float s : Mix(*out, 5)) ASSERT_FLOAT_EQ(s, 0.125f);
    // Play replaces the source's own voice rather than adding another.
    out->Play(3, Clip("eighth50"), Own(false, 1));
    // If the old loop were still there at half volume, the sum would be 0.125 + 0.125 = 0.25.
    for (float s : Mix(*out, 5)) ASSERT_FLOAT_EQ(s, 0.125f);
    out->Stop(3);
    EXPECT_FALSE(out->IsPlaying(3));
    for (float s : Mix(*out, 5)) ASSERT_FLOAT_EQ(s, 0.0f);
}

TEST_F(SdlAudio, TheSumIsClippedAndVolumeScalesOneShots) {
    auto out = Open();
    for (int i = 0; i < 5; ++i) out->Play(1, Clip("quarter100"), OneShot());
    EXPECT_FLOAT_EQ(Mix(*out, 1)[0], 1.0f);  // 1.25 clipped
    out->Stop(1);                            // Stop ends a source's own voice only; its one-shots play on
    EXPECT_EQ(out->voiceCount(), 5u);
    // The one-shots have 99 samples left after the first mix, so 200 frames see them all out.
    Mix(*out, 200);
    EXPECT_EQ(out->voiceCount(), 0u);
    out->Play(1, Clip("quarter100"), OneShot(1, 0.2f));
    EXPECT_FLOAT_EQ(Mix(*out, 1)[0], 0.05f);
}

TEST_F(SdlAudio, GameClipsDecodeOnceAndAMissingFileIsAWarning) {
    auto out = Open();
    const auto win = out->Decode(std::string(TETHER_CONTENT_DIR) + "/sounds/win.wav");
    ASSERT_TRUE(win);
    EXPECT_EQ(win->sampleRate, 22050);
    EXPECT_EQ(win->samples.size(), 19183u);  // the file's sample frames
    // The same handle comes back, so the second call must reuse the decoded clip instead of making
    // another.
    EXPECT_EQ(out->Decode(std::string(TETHER_CONTENT_DIR) + "/sounds/win.wav"), win);

    engine::Log::Clear();
    // Even a looping voice must not start without its file: one warning, nothing playing, and
    // silence from the mix.
    out->Play(1, AudioClip{"nothing", dir_ + "/nothing.wav"}, Own(true));
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
    EXPECT_FALSE(out->IsPlaying(1));
    EXPECT_FLOAT_EQ(Mix(*out, 4)[0], 0.0f);
}

TEST_F(SdlAudio, NoDeviceFallsBackToTheNullOutput) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    engine::Log::Clear();
    std::unique_ptr<engine::AudioOutput> out = engine::MakeAudioOutput();
    // Put back before the checks, so that a failure here cannot leave later tests without a
    // driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(dynamic_cast<engine::NullAudioOutput*>(out.get()), nullptr);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
}

}  // namespace
