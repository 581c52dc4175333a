#include <string>

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/scene.h"
#include "support/test_engine.h"

namespace {

enum class Mood { CALM, ANGRY };

class Holder : public engine::Behaviour {
public:
    float speed = 1;
    int count = 0;
    Mood mood = Mood::CALM;
    engine::Color tint;
    engine::Ref<engine::GameObject> target;
    engine::Ref<Holder> peer;
    std::vector<engine::Vec3> points;
};

class ContentTest : public testing::Test {
protected:
    void SetUp() override {
        engine::RegisterEnum<Mood>({{"CALM", Mood::CALM}, {"ANGRY", Mood::ANGRY}});
        e->registry()
            .Type<Holder>("Holder")
            .Field("speed", &Holder::speed)
            .Field("count", &Holder::count)
            .Field("mood", &Holder::mood)
            .Field("tint", &Holder::tint)
            .Field("target", &Holder::target)
            .Field("peer", &Holder::peer)
            .Field("points", &Holder::points);
    }
    std::string Refusal(const std::string& text) {
        EXPECT_FALSE(e->LoadSceneFromJson("Broken", nlohmann::json::parse(text)));
        return e->loadError();
    }
    testing_support::TestEngine e;
};

TEST_F(ContentTest, FieldsAndReferencesAreApplied) {
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "a", "name": "A", "tag": "Player", "layer": 3, "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
         "components": [{"type": "Holder", "speed": 2.5, "count": 4, "mood": "ANGRY", "tint": [1, 0, 0],
                         "target": {"ref": "b"}, "peer": {"ref": "b", "component": "Holder"},
                         "points": [[0, 0, 0], [1, 1, 1]]}]},
        {"id": "b", "name": "B", "parent": "a", "components": [{"type": "Holder", "mood": 0}]}
    ]})"));
    auto* a = s.Find("A");
    ASSERT_NE(a, nullptr);
    auto* h = a->GetComponent<Holder>();
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_EQ(h->count, 4);
    EXPECT_EQ(h->mood, Mood::ANGRY);
    EXPECT_EQ(h->tint, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(h->target.Get(), s.Find("B"));
    EXPECT_EQ(h->peer.Get(), s.Find("B")->GetComponent<Holder>());
    EXPECT_EQ(h->points.size(), 2u);
    EXPECT_EQ(a->tag(), "Player");
    EXPECT_EQ(a->layer(), 3);
    EXPECT_NEAR(s.Find("B")->transform().position().x, 1.0f, 1e-5f);
}

struct BadCase {
    const char* what;
    const char* scene;
    std::vector<std::string> mentions;  // all must appear in the message
};

TEST_F(ContentTest, BadContentIsRefusedWithFileObjectAndField) {
    const BadCase cases[] = {
        {"unknown type", R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Flubber"}]}]})",
         {"Broken", "Crate", "unknown component type \"Flubber\""}},
        {"misspelled field", R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "sped": 1}]}]})",
         {"Broken", "Crate", "field \"sped\"", "unknown field"}},
        {"wrong value type", R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "speed": "fast"}]}]})",
         {"Crate", "field \"speed\"", "expected a number"}},
        {"whole number expected", R"({"objects": [{"name": "Crate", "components": [{"type": "Holder", "count": 1.5}]}]})",
         {"Crate", "field \"count\"", "whole number"}},
        {"unknown enum value", R"({"objects": [{"name": "Crate", "components": [{"type": "Holder", "mood": "HAPPY"}]}]})",
         {"Crate", "field \"mood\"", "HAPPY", "CALM"}},
        {"dangling reference", R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "target": {"ref": "ghost"}}]}]})",
         {"Crate", "field \"target\"", "ghost"}},
        {"reference to the wrong kind", R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "peer": {"ref": "y"}}]},
                                                         {"id": "y", "name": "Empty"}]})",
         {"Crate", "field \"peer\"", "Holder"}},
        {"dangling parent", R"({"objects": [{"id": "x", "name": "Crate", "parent": "nobody"}]})",
         {"Crate", "field \"parent\"", "nobody"}},
        {"parent loop", R"({"objects": [{"id": "x", "name": "A", "parent": "y"}, {"id": "y", "name": "B", "parent": "x"}]})",
         {"loop"}},
        {"duplicate id", R"({"objects": [{"id": "x", "name": "A"}, {"id": "x", "name": "B"}]})", {"\"x\" is used twice"}},
        {"bad layer", R"({"objects": [{"name": "A", "layer": 40}]})", {"A", "field \"layer\"", "0 to 31"}},
        {"bad transform", R"({"objects": [{"name": "A", "transform": {"position": [1, 2]}}]})", {"A", "position", "3 numbers"}},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": 3}]})", {"A", "unknown field \"colour\""}},
        {"missing sound", R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": "nope"}]}]})",
         {"A", "field \"clip\"", "nope.wav"}},
        {"path in a template name", R"({"objects": [{"name": "A", "template": "../scenes/_Level0"}]})",
         {"A", "field \"template\"", "not a plain name"}},
        {"missing singleton", R"({"objects": [{"name": "A", "components": [{"type": "GameStateManager"}]}]})",
         {"GameStateManager", "needs a SoundManager"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = Refusal(c.scene);
        for (const auto& m : c.mentions) EXPECT_NE(message.find(m), std::string::npos) << message;
        EXPECT_EQ(e->activeScene(), nullptr);  // nothing was started
    }
}

TEST_F(ContentTest, EveryProblemOfAFileIsReportedAtOnce) {
    const std::string message = Refusal(R"({"objects": [
        {"name": "A", "components": [{"type": "Holder", "speed": true}]},
        {"name": "B", "components": [{"type": "Nope"}]}]})");
    EXPECT_NE(message.find("\"A\""), std::string::npos);
    EXPECT_NE(message.find("\"B\""), std::string::npos);
}

TEST_F(ContentTest, ALoadThatFailsKeepsTheRunningScene) {
    e.Load({{"objects", {{{"name", "Keep"}}}}}, "Good");
    e->LoadScene("NoSuchScene");
    e.Run(1);
    ASSERT_NE(e->activeScene(), nullptr);
    EXPECT_EQ(e->activeScene()->name(), "Good");
    EXPECT_NE(e->loadError().find("NoSuchScene"), std::string::npos);
}

TEST(ContentFiles, EveryShippedSceneLoads) {
    testing_support::TestEngine e;
    for (const std::string& name : e->content().scenes()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(e->LoadSceneNow(name)) << e->loadError();
    }
}

}  // namespace
