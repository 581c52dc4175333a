/*
 * Runs particle effects without drawing to check how they emit, move, end and report bad fields,
 * then draws one particle to check its colour. Effect builds the JSON of one object named Sparks;
 * the ParticleEffects fixture loads it into a new engine with a chosen seed, and the tests step
 * that engine by frames or seconds before they look the effect up again. The drawing test uses the
 * graphics fixture with a camera instead. Times and counts are picked so that the expected numbers
 * can be worked out by hand.
 */
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/core/log.h"
#include "engine/effects/particle_effect.h"
#include "graphics_fixture.h"

namespace {

using graphics_testing::Bytes;
using graphics_testing::CameraObject;
using graphics_testing::GraphicsTest;
using graphics_testing::Near;
using nlohmann::json;

// Both arguments are copies, so adding the type, id, name and components leaves the caller's JSON
// as it was. Extra keys in object, such as a transform, are kept.
json Effect(json fields, json object = json::object()) {
    fields["type"] = "ParticleEffect";
    object["id"] = "fx";
    object["name"] = "Sparks";
    object["components"] = {fields};
    return object;
}

class ParticleEffects : public ::testing::Test {
protected:
    // Replaces the engine, so a scene reference or effect pointer from an earlier Load is dead
    // afterwards. The reset comes first so that the old engine is gone before the new one is
    // built. The same seed gives the same particles again.
    engine::Scene& Load(json fields, json object = json::object(), uint64_t seed = 1) {
        engine::EngineConfig config;
        config.seed = seed;
        te_.reset();
        te_ = std::make_unique<testing_support::TestEngine>(config);
        graphics_testing::RegisterTypes((*te_)->registry());
        return te_->Load({{"objects", {Effect(fields, object)}}});
    }
    // Looks the effect up anew on each call and gives null once its object has been removed. Tests
    // that expect a removal must therefore call this again rather than keep the pointer.
    engine::ParticleEffect* Fx() {
        engine::GameObject* o = (*te_)->activeScene()->Find("Sparks");
        return o ? o->GetComponent<engine::ParticleEffect>() : nullptr;
    }
    std::unique_ptr<testing_support::TestEngine> te_;
};

TEST_F(ParticleEffects, ABurstWithStopActionDestroyRemovesItsObjectOnceEverythingDied) {
    struct Case {
        float duration, lifetime;
    };
    // The effect ends when the cycle is over and the last particle has died: at max(duration, lifetime).
    for (const Case& c : {Case{0.5f, 1.0f}, Case{1.0f, 0.25f}}) {
        SCOPED_TRACE("duration " + std::to_string(c.duration) + ", lifetime " + std::to_string(c.lifetime));
        Load({{"burstCount", 12},
              {"emissionRate", 0},
              {"duration", c.duration},
              {"startLifetime", c.lifetime},
              {"stopAction", "Destroy"}});
        te_->Run(1);
        ASSERT_TRUE(Fx());
        EXPECT_EQ(Fx()->particleCount(), 12);
        EXPECT_TRUE(Fx()->isPlaying());
        // Stops short of the end: for duration 0.5 and lifetime 1 this runs 0.9 s more after the
        // first frame, so the effect must still be there.
        te_->RunFor(std::max(c.duration, c.lifetime) - 0.1);
        ASSERT_TRUE(Fx()) << "gone too early";
        EXPECT_TRUE(Fx()->isPlaying());
        // The sum of both times is longer than what is left of either, so by now the object must
        // have gone.
        te_->RunFor(c.duration + c.lifetime);
        EXPECT_EQ((*te_)->activeScene()->Find("Sparks"), nullptr);
    }
}

TEST_F(ParticleEffects, WhatEndsAnEffect) {
    struct Case {
        std::string name;
        json fields;
        bool stopAfterHalfASecond;
        bool objectRemains, playing;
    };
    const json burst = {{"burstCount", 5}, {"emissionRate", 0}, {"duration", 0.5}, {"startLifetime", 0.5}};
    // Copies the burst and lets the extra keys override or extend it.
    auto with = [&](json extra) {
        json f = burst;
        f.update(extra);
        return f;
    };
    const Case cases[] = {
        {"stop action none keeps the object", with({{"stopAction", "None"}}), false, true, false},
        {"a loop never ends by itself", with({{"stopAction", "Destroy"}, {"loop", true}}), false, true, true},
        {"Stop ends a loop", with({{"stopAction", "Destroy"}, {"loop", true}}), true, false, false},
        {"not played on awake", with({{"stopAction", "Destroy"}, {"playOnAwake", false}}), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.fields);
        te_->RunFor(0.5);
        // Only the looping case stops by hand. The remaining 2 s are far more than the 0.5 s its
        // last particles live.
        if (c.stopAfterHalfASecond) Fx()->Stop();
        te_->RunFor(2);
        EXPECT_EQ(Fx() != nullptr, c.objectRemains);
        if (Fx()) {
            EXPECT_EQ(Fx()->isPlaying(), c.playing);
        }
    }
}

TEST_F(ParticleEffects, ContinuousEmissionFollowsTheRate) {
    // 20 per second for a 1 s cycle, living 10 s: 20 particles, give or take the last frame.
    Load({{"emissionRate", 20}, {"duration", 1}, {"startLifetime", 10}});
    // At 1.5 s the 1 s cycle is over but no particle has reached its 10 s, so the living count
    // equals the number emitted.
    te_->RunFor(1.5);
    EXPECT_NEAR(Fx()->particleCount(), 20, 1);
    EXPECT_FALSE(Fx()->isEmitting());
}

TEST_F(ParticleEffects, DirectionsStayInsideTheConeAndGravityPullsThemDown) {
    // The object faces +x (a quarter turn about y); the cone opens 30 degrees around it.
    Load({{"burstCount", 200},
          {"emissionRate", 0},
          {"coneAngle", 30},
          {"startSpeed", 2},
          {"gravityModifier", 0.5},
          {"startLifetime", 5},
          {"duration", 5}},
         {{"transform", {{"rotation", {0, 90, 0}}}}});
    te_->Run(1);
    const float cos30 = std::cos(glm::radians(30.0f));
    // After a single frame the velocities must still be those of the emission: length 2, with no
    // pull from gravity yet. The small slack on the cosine lets a direction lie right on the edge
    // of the cone.
    for (const auto& p : Fx()->particles()) {
        ASSERT_NEAR(glm::length(p.velocity), 2.0f, 1e-4f);
        ASSERT_GE(glm::dot(glm::normalize(p.velocity), engine::Vec3(1, 0, 0)), cos30 - 1e-4f);
    }
    // A copy, because the effect's own list changes as it runs. Comparing by index works since no
    // particle dies or is born in the next half second: the lifetime is 5 s and the rate is 0.
    const std::vector<engine::ParticleEffect::Particle> start = Fx()->particles();
    te_->Run(30);  // half a second: the vertical speed drops by 0.5 * 9.81 * 0.5
    for (size_t i = 0; i < start.size(); ++i)
        ASSERT_NEAR(Fx()->particles()[i].velocity.y - start[i].velocity.y, -0.5f * 9.81f * 0.5f, 1e-3f);
}

TEST_F(ParticleEffects, ASphereEmitsEveryWayAndTheSeedFixesTheParticles) {
    // Each call loads a new engine, so the runs share nothing but the seed. Ten frames let the
    // particles move away from where they started.
    auto positions = [&](uint64_t seed) {
        Load({{"burstCount", 100}, {"emissionRate", 0}, {"shape", "Sphere"}, {"duration", 5}, {"startLifetime", 5}}, {},
             seed);
        te_->Run(10);
        std::vector<engine::Vec3> out;
        for (const auto& p : Fx()->particles()) out.push_back(p.position);
        return out;
    };
    const auto a = positions(7);
    int backwards = 0;
    for (engine::Vec3 p : a) backwards += p.z < 0;
    EXPECT_GT(backwards, 25);  // about half of 100 go towards -z
    EXPECT_LT(backwards, 75);
    // Exact equality is meant: the same seed must repeat every position to the last bit.
    EXPECT_EQ(positions(7), a);
    EXPECT_NE(positions(8), a);
}

TEST_F(ParticleEffects, BadFieldsAreNamedAndReplaced) {
    // The log outlives a single engine, so it is emptied before the load to count only this
    // effect's errors.
    engine::Log::Clear();
    Load({{"duration", -1}, {"maxParticles", 0}, {"coneAngle", 400}});
    std::vector<std::string> errors;
    for (const auto& e : engine::Log::Entries())
        if (e.level == engine::LogLevel::Error) errors.push_back(e.text);
    ASSERT_EQ(errors.size(), 3u);
    for (const char* field : {"duration", "maxParticles", "coneAngle"}) {
        bool named = false;
        // One message has to hold both the field and the object's name; finding them in two
        // different messages does not count.
        for (const auto& e : errors)
            named = named || (e.find(field) != std::string::npos && e.find("Sparks") != std::string::npos);
        EXPECT_TRUE(named) << field;
    }
    // The effect still loads with usable values: -1 becomes 1, 0 becomes 200 and 400 degrees
    // becomes 180.
    EXPECT_EQ(Fx()->duration, 1);
    EXPECT_EQ(Fx()->maxParticles, 200);
    EXPECT_EQ(Fx()->coneAngle, 180);
}

class ParticleDrawing : public GraphicsTest {};

TEST_F(ParticleDrawing, ParticlesFaceTheCameraInTheirColour) {
    struct Case {
        std::string name;
        json color;
        glm::ivec3 centre;
    };
    // One big still particle in front of a blue background; half alpha blends half of each.
    const Case cases[] = {{"opaque", {1, 1, 0, 1}, Bytes(1, 1, 0)},
                          {"half alpha", {1, 1, 1, 0.5}, Bytes(0.5f, 0.5f, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already called SetUp once before the body. Calling the pair by
        // hand gives each case its own engine, so the fixture must bear being set up and torn down
        // repeatedly.
        SetUp();
        // Speed 0 keeps the particle in place, and equal start and end colours make its age
        // irrelevant. White at half alpha over blue gives 0.5 * (1, 1, 1) + 0.5 * (0, 0, 1) =
        // (0.5, 0.5, 1).
        Load({{"objects",
               {CameraObject(), Effect({{"burstCount", 1},
                                        {"emissionRate", 0},
                                        {"startSpeed", 0},
                                        {"startSize", 2},
                                        {"startColor", c.color},
                                        {"endColor", c.color},
                                        {"duration", 10},
                                        {"startLifetime", 10}})}}});
        engine_->Run(1);
        EXPECT_TRUE(Near(Centre(Draw()), c.centre));
        TearDown();
    }
}

}  // namespace
