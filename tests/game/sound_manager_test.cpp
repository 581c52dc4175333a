/*
 * Plays effects through SoundManager and checks what reached the audio output, which keeps a
 * record of clip, pitch, volume and one-shot flag for each play. Entries are in playing order, so
 * back() is the latest.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "game/frame/sound_manager.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::SoundManager;

class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override {
        e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"}]})"));
    }
    // The cast is unchecked and relies on the test engine using the null output.
    const engine::NullAudioOutput& Audio() { return static_cast<engine::NullAudioOutput&>(e->audio()); }
    testing_support::TestEngine e;
};

TEST_F(SoundManagerTest, EffectsGetARandomPitchInRangeAndOverlap) {
    SoundManager* sound = SoundManager::Instance.Get();
    ASSERT_NE(sound, nullptr);
    for (int i = 0; i < 200; ++i) sound->PlaySfx(sound->collect);
    std::vector<float> pitches;
    for (auto& p : Audio().played())
        if (p.clip == "collect") {
            EXPECT_TRUE(p.oneShot);
            EXPECT_GE(p.pitch, 0.95f);
            EXPECT_LE(p.pitch, 1.05f);
            pitches.push_back(p.pitch);
        }
    ASSERT_EQ(pitches.size(), 200u);  // every one-shot sounds, none cuts another off
    // A constant pitch would pass the range checks, so two of the 200 must differ.
    EXPECT_NE(*std::min_element(pitches.begin(), pitches.end()), *std::max_element(pitches.begin(), pitches.end()));
}

TEST_F(SoundManagerTest, StopSfxSilencesEffectsUntilPlaySfx) {
    SoundManager* sound = SoundManager::Instance.Get();
    sound->StopSfx();
    sound->PlaySfx(sound->win);
    // A silenced effect is still played and recorded, but at volume 0.
    EXPECT_EQ(Audio().played().back().clip, "win");
    EXPECT_EQ(Audio().played().back().volume, 0.0f);
    sound->PlaySfx();
    sound->PlaySfx(sound->win);
    EXPECT_EQ(Audio().played().back().volume, 1.0f);
}

// Uses generators of its own, so earlier draws cannot shift the sequence.
TEST_F(SoundManagerTest, TheSameSeedGivesTheSamePitches) {
    auto pitchesFor = [](uint64_t seed) {
        engine::Random r(seed);
        std::vector<float> v;
        for (int i = 0; i < 5; ++i) v.push_back(r.Range(0.95f, 1.05f));
        return v;
    };
    EXPECT_EQ(pitchesFor(7), pitchesFor(7));
    EXPECT_NE(pitchesFor(7), pitchesFor(8));
}

}  // namespace
