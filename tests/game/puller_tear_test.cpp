#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/physics/rigidbody.h"
#include "game/frame/event_manager.h"
#include "game/puller/level_data.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;

// A tug of war: a green puller on one side of the crate, a blue one on the other.
const char* kTug = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "stage", "template": "puller_stage"},
    {"id": "level", "template": "puller_level", "components": [
        {"type": "ObjectToPullManager", "currentObjectToPull": {"ref": "crate", "component": "ObjectToPull"}},
        {"type": "LevelData", "ropeTearValue": 1.3, "ropeTearValueIfMoreThanOneAttached": 1.25, "ropeCutWaitTimeOnStretchedToLimit": 0.6}]},
    {"id": "crate", "template": "pull_crate", "transform": {"position": [0, 0.5, 6]}},
    {"id": "green", "name": "Green", "template": "rope_puller_green", "transform": {"position": [0, 0, -10]}},
    {"id": "blue", "name": "Blue", "template": "rope_puller_blue", "transform": {"position": [4, 0, 16]}}
]})";

float FastestParticle(RopeGenerator& g) {
    engine::RopeActor* rope = g.rope.Get();
    float fastest = 0;
    for (int i = 0; i < rope->activeParticleCount(); ++i)
        fastest = std::max(fastest, glm::length(rope->GetParticleVelocity(i)));
    return fastest;
}

int Pieces(const engine::RopeActor& rope) {
    const auto& els = rope.elements();
    int pieces = els.empty() ? 0 : 1;
    for (size_t i = 1; i < els.size(); ++i) pieces += els[i].particle1 != els[i - 1].particle2;
    return pieces;
}

class TugTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kTug), "_Level10");
        e.Run(2);
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        e.Run(30);
        InGameUI::Instance->OnClickRopePullerBtn("Green");
        e.Run(5);
        InGameUI::Instance->OnClickRopePullerBtn("Blue");
    }
    RopeGenerator& Generator(const char* name) { return *scene->Find(name)->GetComponent<RopeGenerator>(); }
    engine::Rigidbody& Crate() { return *scene->Find("Crate")->GetComponent<engine::Rigidbody>(); }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

// Two ropes reeled against each other go over the limit and tear. The tear
// lets no stretch out: the pieces fall under gravity, and the crate goes on
// with the speed it had instead of being slung by the rope left in the steps
// between two tears.
TEST_F(TugTest, ATearAddsNoEnergy) {
    RopeGenerator& green = Generator("Green");
    RopeGenerator& blue = Generator("Blue");
    float crateBefore = 0;
    int frames = 0;
    while (green.HasIntactRope() && blue.HasIntactRope() && frames++ < 1200) {
        crateBefore = glm::length(Crate().velocity());
        e.Run(1);
    }
    ASSERT_FALSE(green.HasIntactRope()) << "the tug of war never tore a rope";
    EXPECT_FALSE(blue.HasIntactRope()) << "the rope pulling the other way tore with it";
    float fastestPiece = 0, fastestCrate = 0;
    for (int f = 0; f < 30; ++f) {  // half a second: free fall reaches 4.9 m/s
        e.Run(1);
        fastestPiece = std::max({fastestPiece, FastestParticle(green), FastestParticle(blue)});
        fastestCrate = std::max(fastestCrate, glm::length(Crate().velocity()));
    }
    EXPECT_LT(fastestPiece, 7.0f);
    EXPECT_LT(fastestCrate, crateBefore + 2.0f);
}

// However many cuts reach a rope between two physics steps, it is torn once;
// a cut at a later step tears it again at the middle of its element list.
TEST_F(TugTest, CutsBetweenTwoStepsTearOnce) {
    RopeGenerator& green = Generator("Green");
    e.Run(1);
    for (int i = 0; i < 5; ++i) green.Cut();
    EXPECT_EQ(Pieces(*green.rope.Get()), 2);
    e.RunFor(0.05);  // past the next physics step
    green.Cut();
    EXPECT_EQ(Pieces(*green.rope.Get()), 3);
}

}  // namespace
