#include <tuple>

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/physics/rigidbody.h"
#include "game/controls/controls_script.h"
#include "game/frame/event_manager.h"
#include "game/puller/level_data.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;

// A rope-puller field: a crate, and three pullers standing in a row in front of it.
const char* kField = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "stage", "template": "puller_stage"},
    {"id": "level", "template": "puller_level", "components": [
        {"type": "ObjectToPullManager", "currentObjectToPull": {"ref": "crate", "component": "ObjectToPull"}},
        {"type": "LevelData", "pullerOffsetAfterFall": [0, -2, 0]}]},
    {"id": "crate", "template": "pull_crate", "transform": {"position": [0, 0.5, 6]}},
    {"id": "green", "name": "Green", "template": "rope_puller_green", "transform": {"position": [0, 0, -8]}},
    {"id": "red", "name": "Red", "template": "rope_puller_red", "transform": {"position": [-4, 0, -8]}},
    {"id": "red2", "name": "Red2", "template": "rope_puller_red", "transform": {"position": [4, 0, -8]}}
]})";

// gtest builds a new fixture object for each test, so every test starts with its own engine and
// field, and no puller state or changed limit on a component carries over through the fixture.
class PullerTest : public testing::Test {
protected:
    // The two frames come before TAPPED_START so that the event reaches a scene that is already
    // running. No frame follows the event, so a test that needs one has to run it itself.
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kField), "_Level1");
        e.Run(2);
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    }
    // Takes the object's name, such as "Red2", not its id "red2". Nothing is checked before the
    // dereference, so the name must belong to an object in kField that carries a RopePullerMain.
    RopePullerMain& Puller(const char* name) { return *scene->Find(name)->GetComponent<RopePullerMain>(); }
    RopeHolder& Holder(const char* name) { return *Puller(name).ropeHolder.Get(); }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(PullerTest, ColourButtonsDriveOnlyTheirOwnPullers) {
    InGameUI& ui = *InGameUI::Instance.Get();
    ui.OnClickRopePullerBtn("Green");
    // The first press throws the rope, which moves the puller from CAN_MAKE_ROPE to CAN_RETRACT.
    // Reeling needs a second press.
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::CAN_RETRACT);
    EXPECT_EQ(Puller("Red").pullerState, PULLER_STATE::CAN_MAKE_ROPE);
    RopeHolder& holder = Holder("Green");
    const float multiple = holder.ropeGenerator->retractMultiple;
    // Right after the throw the final speed is scaled by the generator's retractMultiple, which
    // depends on the throw distance. Releasing the button, further down, leaves the plain final
    // speed.
    EXPECT_FLOAT_EQ(holder.currentRetractSpeed, holder.ropeRetractSpeedFinal * multiple);

    ui.OnClickRopePullerBtn("Green");
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::IS_RETRACTING);
    ui.OnUnClickRopePullerBtn("Green");
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::CAN_RETRACT);
    EXPECT_FLOAT_EQ(holder.currentRetractSpeed, holder.ropeRetractSpeedFinal);

    // One press reaches every puller of its colour.
    ui.OnClickRopePullerBtn("Red");
    EXPECT_EQ(Puller("Red").pullerState, PULLER_STATE::CAN_RETRACT);
    // Red2 is reached although its name differs from the button's argument: what it shares with
    // Red is the rope_puller_red template.
    EXPECT_EQ(Puller("Red2").pullerState, PULLER_STATE::CAN_RETRACT);
}

TEST_F(PullerTest, ACutFellsOnlyAReelingPuller) {
    InGameUI& ui = *InGameUI::Instance.Get();
    ui.OnClickRopePullerBtn("Green");
    Puller("Green").Cut();  // thrown but not reeling: stays up
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::CAN_RETRACT);
    ui.OnClickRopePullerBtn("Green");
    Puller("Green").Cut();
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::FALL);
    // The fall adds the level's pullerOffsetAfterFall, (0, -2, 0), to the starting place (0, 0,
    // -8), so y becomes -2 and z stays at -8.
    EXPECT_FLOAT_EQ(Puller("Green").transform().position().y, -2.0f);
    EXPECT_FLOAT_EQ(Puller("Green").transform().position().z, -8.0f);
}

TEST_F(PullerTest, SomethingBehindMeansFullPowerAndTheEndStopsEveryone) {
    Puller("Red").StopMoving();
    EXPECT_EQ(Puller("Red").pullerState, PULLER_STATE::PULLED_TO_MAX);
    InGameUI::Instance->OnClickRopePullerBtn("Red");  // no longer throws
    // The state alone would not show whether a rope was thrown, so the holder is asked too: it
    // must not be pulling after the press.
    EXPECT_FALSE(Holder("Red").isPulling);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    // Red was in PULLED_TO_MAX a moment ago, so this also shows that the end of the level
    // overrides that state.
    for (const char* name : {"Green", "Red", "Red2"}) EXPECT_EQ(Puller(name).pullerState, PULLER_STATE::STOP) << name;
    Puller("Green").Cut();  // after the end a cut changes nothing
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::STOP);
    Puller("Green").StopMoving();  // but something behind still switches it
    EXPECT_EQ(Puller("Green").pullerState, PULLER_STATE::PULLED_TO_MAX);
}

TEST_F(PullerTest, BackWalkSpeedGrowsWithEveryOtherPullersRope) {
    InGameUI& ui = *InGameUI::Instance.Get();
    ui.OnClickRopePullerBtn("Green");
    ui.OnClickRopePullerBtn("Red");  // two red ropes at once
    // Three ropes are out, and each puller counts the two that are not its own: Green counts Red
    // and Red2, Red counts Green and Red2. The speed starts at 1 and gains moveBackSpeedAddValue
    // twice.
    for (const char* name : {"Green", "Red", "Red2"})
        EXPECT_FLOAT_EQ(Puller(name).moveBackSpeed, 1 + 2 * Puller(name).moveBackSpeedAddValue) << name;
}

TEST_F(PullerTest, NoGroundDropsThePuller) {
    Puller("Red").NoGroundBelowFeet();
    EXPECT_EQ(Puller("Red").pullerState, PULLER_STATE::NOGROUND);
    EXPECT_EQ(Puller("Red").gameObject().layer(), 7);
    auto* body = Puller("Red").GetComponent<engine::Rigidbody>();
    EXPECT_FALSE(body->isKinematic);  // physics takes the puller from here: it falls and tumbles
    EXPECT_EQ(body->constraints, engine::RigidbodyConstraints::None);
}

TEST_F(PullerTest, RetractMultipleFollowsTheThrowDistance) {
    RopeGenerator& generator = *scene->Find("Green")->GetComponent<RopeGenerator>();
    generator.blueprintResolution = 0.5f;
    // The first two cases follow distance / 100: 20 gives 0.2 and 150 gives 1.5. At 20000 the same
    // division would give 200, and the multiple is 1 instead.
    const std::pair<float, float> cases[] = {{20, 0.2f}, {150, 1.5f}, {20000, 1.0f}};
    for (auto [distance, multiple] : cases) {
        // Both attachment arguments may be null, and the same generator can build again and again:
        // retractMultiple describes the latest rope.
        generator.GenerateRope({0, 1, 0}, {0, 1, distance}, nullptr, nullptr);
        EXPECT_NEAR(generator.retractMultiple, multiple, 1e-5f) << distance;
    }
}

// A far throw or a huge resolution builds no more particles than a level can use: the
// rope is built at a lower resolution, with a log line; a near one is built as asked.
TEST_F(PullerTest, ARopeNeverHoldsMoreParticlesThanALevelUses) {
    RopeGenerator& generator = *scene->Find("Green")->GetComponent<RopeGenerator>();
    const std::tuple<float, float, bool> cases[] = {{10, 3, false}, {9000, 3, true}, {10, 50, false}, {60, 50, true}};
    for (auto [distance, resolution, limited] : cases) {
        SCOPED_TRACE(distance);
        generator.blueprintResolution = resolution;
        engine::Log::Clear();
        engine::RopeActor* rope = generator.GenerateRope({0, 1, 0}, {0, 1, distance}, nullptr, nullptr);
        ASSERT_NE(rope, nullptr);
        EXPECT_LE(static_cast<int>(rope->solverIndices().size()), RopeGenerator::kMaxRopeParticles);
        bool logged = false;
        for (const auto& entry : engine::Log::Entries())
            logged = logged || entry.text.find("limited to") != std::string::npos;
        EXPECT_EQ(logged, limited);
        if (!limited) {
            EXPECT_GE(rope->activeParticleCount(), static_cast<int>(distance * resolution));
        }
    }
}

TEST_F(PullerTest, TheHolderReelsInOnlyAboveItsRetractedLength) {
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    RopeHolder& holder = Holder("Green");
    engine::RopeActor& rope = *holder.ropeGenerator->rope.Get();
    const float before = rope.restLength();
    // Replaces the speed the throw has set, so that one second of reeling takes 2 units off the
    // rest length whatever the throw distance was.
    holder.currentRetractSpeed = 2;
    e.RunFor(1.0);
    EXPECT_NEAR(rope.restLength(), before - 2.0f, 0.1f);
    holder.retractRope = false;
    const float held = rope.restLength();
    e.RunFor(0.5);
    EXPECT_FLOAT_EQ(rope.restLength(), held);
    holder.retractRope = true;
    // The rope is now one unit shorter than the length where reeling stops. It must neither
    // shorten further nor be let out again to reach that length.
    holder.retractedLength = held + 1;
    e.RunFor(0.5);
    EXPECT_FLOAT_EQ(rope.restLength(), held);
}

TEST_F(PullerTest, TheCutButtonTearsEveryRopeInTheMiddle) {
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    engine::RopeActor& rope = *Holder("Green").ropeGenerator->rope.Get();
    const size_t elements = rope.elements().size();
    InGameUI::Instance->OnClickCutRopes();
    // The pins that tie the rope to its ends go with the tear, so a pin batch count of 0 serves as
    // the sign of a torn rope in later tests as well.
    EXPECT_EQ(rope.pinBatchCount(), 0);
    EXPECT_EQ(rope.elements().size(), elements);  // a tear splits a shared particle; the elements stay
    bool split = false;
    // Elements are listed along the rope, and in an intact one each starts at the particle where
    // the previous one ended, as in (0,1), (1,2). A tear gives one side a particle of its own, as
    // in (0,1), (9,2), and the chain no longer matches there.
    for (size_t i = 1; i < rope.elements().size(); ++i)
        split |= rope.elements()[i].particle1 != rope.elements()[i - 1].particle2;
    EXPECT_TRUE(split);
}

TEST(ObjectToPull, LiftFallsWithEveryExtraRope) {
    testing_support::TestEngine e;
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
        {"id": "crate", "template": "pull_crate", "components": [
            {"type": "ObjectToPull", "isFlying": true, "upForceFlying": 30, "upForceReduction": 5}]}]})"));
    e.Run(1);
    auto* object = s.Find("Crate")->GetComponent<ObjectToPull>();
    // Each further rope takes off upForceReduction times the number of ropes already attached: 30,
    // then 30 - 5 = 25, 25 - 10 = 15, and 15 - 15 = 0.
    const float lifts[] = {30, 25, 15, 0};
    for (float lift : lifts) {
        object->AddedRope({0, 0, 1}, nullptr);
        EXPECT_FLOAT_EQ(s.Find("Crate")->GetComponent<engine::ConstantForce>()->force.y, lift);
    }
}

// The flying crate's warning counts whole seconds up, never down to zero early,
// and says when the crate is on its way down.
TEST(EscapeCountdown, SecondsLeftOrComingDown) {
    struct Case {
        float height, rise;
        const char* label;
    };
    const Case cases[] = {
        {5, 1, "FLIES AWAY IN 7 s"},  {11, 2, "FLIES AWAY IN 1 s"}, {10.5f, 0.5f, "FLIES AWAY IN 3 s"},
        {13, 1, "FLIES AWAY IN 0 s"}, {8, 0, "COMING DOWN"},        {8, -2, "COMING DOWN"}};
    for (const Case& c : cases)
        EXPECT_EQ(EscapeCountdown::LabelFor(c.height, c.rise, 12), c.label) << c.height << " " << c.rise;
}

// A puller struck by the train loses its rope and falls; a fallen one stays down.
TEST_F(PullerTest, AKnockedDownPullerDropsItsRopeAndCanNoLongerAct) {
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    e.Run(2);
    RopePullerMain& green = Puller("Green");
    ASSERT_TRUE(green.CanStillAct());
    green.KnockDown();
    e.Run(1);
    EXPECT_EQ(green.pullerState, PULLER_STATE::FALL);
    EXPECT_FALSE(green.GetComponent<RopeGenerator>()->HasIntactRope());
    EXPECT_FALSE(green.CanStillAct());
    Puller("Red").KnockDown();  // never threw
    EXPECT_EQ(Puller("Red").pullerState, PULLER_STATE::FALL);
    EXPECT_FALSE(Puller("Red").CanStillAct());
}

TEST(ObjectToPull, OppositeRopesCancelTheSteadyPull) {
    testing_support::TestEngine e;
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
        {"id": "crate", "template": "pull_crate"}]})"));
    e.Run(1);
    auto* object = s.Find("Crate")->GetComponent<ObjectToPull>();
    e.Run(1);
    EXPECT_EQ(object->directionOfForce, engine::Vec3(0));  // nothing pulls before the first rope
    object->AddedRope({0, 0, 1}, nullptr);
    object->AddedRope({0, 0, -1}, nullptr);
    e.Run(1);
    // The sum of the two directions is the zero vector, which has no direction to normalise. The
    // result must be exactly zero, not NaN.
    EXPECT_EQ(object->directionOfForce, engine::Vec3(0));
    object->AddedRope({0, 0, 3}, nullptr);
    e.Run(1);
    // A rope direction of length 3 is brought to length 1 after the frame, so the length of the
    // vector passed in does not make the pull stronger.
    EXPECT_NEAR(glm::length(object->directionOfForce), 1.0f, 1e-6f);
}

TEST(SwipeRule, DirectionsAndThreshold) {
    struct Case {
        float dx, dy;
        std::optional<SwipeDirection> expected;
    };
    const Case cases[] = {{30, 10, SwipeDirection::Right}, {-10, -25, SwipeDirection::Down},
                          {15, 15, std::nullopt},          {25, 25, SwipeDirection::Right},
                          {-25, 0, SwipeDirection::Left},  {0, 21, SwipeDirection::Up}};
    for (const auto& c : cases) {
        VESK_CONTROLS::SwipeRecognizer r;
        r.fingerUpPosition = {100, 100};
        r.fingerDownPosition = {100 + c.dx, 100 + c.dy};
        std::optional<SwipeData> sent;
        r.DetectSwipe([&](const SwipeData& d) { sent = d; });
        ASSERT_EQ(sent.has_value(), c.expected.has_value()) << c.dx << "," << c.dy;
        if (!sent) continue;
        EXPECT_EQ(sent->Direction, *c.expected);
        EXPECT_EQ(sent->StartPosition, engine::Vec2(100 + c.dx, 100 + c.dy));
        EXPECT_EQ(sent->EndPosition, engine::Vec2(100, 100));
        EXPECT_EQ(r.fingerUpPosition, r.fingerDownPosition);  // the next swipe is measured from here
    }
}

}  // namespace

namespace {

TEST_F(PullerTest, AnOverStrainedRopeTearsAfterTheLevelsWaitUnlessAnotherRopeArrives) {
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    RopeGenerator& generator = *scene->Find("Green")->GetComponent<RopeGenerator>();
    Holder("Green").retractRope = false;  // keep the strain steady
    e.RunFor(1.2);                        // past the first second's lenient limit
    auto pins = [&] { return generator.rope->pinBatchCount(); };

    // At the limit exactly nothing happens.
    generator.ropeStrainMaxValueBeforeTearing = 1e9f;
    generator.Update();
    const float strain = generator.Strain();
    generator.ropeStrainMaxValueBeforeTearing = strain;
    LevelData::Instance->ropeTearValue = strain;
    LevelData::Instance->ropeCutWaitTimeOnStretchedToLimit = 0.5f;
    EXPECT_EQ(pins(), 1);

    // Over the limit a wait starts; another puller's rope drops the pending cut.
    generator.ropeStrainMaxValueBeforeTearing = strain * 0.5f;
    LevelData::Instance->ropeTearValue = strain * 0.5f;
    e.Run(3);
    // With more than one rope on the object, the limit is the level's several-ropes value.
    LevelData::Instance->ropeTearValueIfMoreThanOneAttached = 1e9f;
    InGameUI::Instance->OnClickRopePullerBtn("Red");
    e.RunFor(1.0);
    EXPECT_EQ(pins(), 1);

    // Left over the limit, the rope is torn once the wait is over.
    LevelData::Instance->ropeTearValueIfMoreThanOneAttached = strain * 0.5f;
    e.RunFor(0.3);
    EXPECT_EQ(pins(), 1);
    e.RunFor(0.4);
    EXPECT_EQ(pins(), 0);
}

TEST_F(PullerTest, StrainThinsAndReddensTheRope) {
    InGameUI::Instance->OnClickRopePullerBtn("Green");
    RopeGenerator& generator = *scene->Find("Green")->GetComponent<RopeGenerator>();
    e.Run(1);
    const float s = generator.Strain();
    ASSERT_GT(s, 1.0f);  // the pins stretch a fresh rope a little
    struct Case {
        float limit, thickness, toNormal;
    };
    // t = (L - s) / (L - 1): at L = 2s - 1 the rope is half way; at or under s it is at the
    // minimum and fully red; a rope no longer than its rest (L far above s) shows the normal colour.
    const Case cases[] = {{2 * s - 1, generator.ropeThicknessMax * 0.5f, 0.5f},
                          {s, generator.ropeThicknessMin, 0.0f},
                          {1e6f, generator.ropeThicknessMax, 1.0f}};
    for (const auto& c : cases) {
        generator.ropeStrainMaxValueBeforeTearing = c.limit;
        generator.RopeColorThicknessAdjuster();
        EXPECT_NEAR(generator.ropeExtrudedRenderer->thicknessScale, std::max(c.thickness, generator.ropeThicknessMin),
                    1e-3f);
        const engine::Color colour = engine::ActorMaterial(generator.rope->gameObject()).color;
        const float expected =
            generator.tensionColor.g + (generator.normalColor.g - generator.tensionColor.g) * c.toNormal;
        EXPECT_NEAR(colour.g, expected, 1e-3f);
    }
}

}  // namespace
