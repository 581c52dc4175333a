/*
 * Checks the stock of pullers and the colour buttons against a small scene with real labels.
 * LevelData places copies of a template and lowers its stock, and the count label and a static
 * event tell of the result. InGameUI announces a colour press together with a callback, and the
 * button's label changes only if a listener calls that callback. The listeners are small
 * behaviours that record what they hear, and each test removes its own from the static events
 * before its engine goes away.
 */
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "game/puller/level_data.h"
#include "support/test_engine.h"

namespace {

// The stock is a single puller, so the first placement is also the last. The texts in btnTexts are
// listed red, green, blue, and each label starts with its own colour's word so that a change to
// the wrong one shows.
const char* kScene = R"({"objects": [{"id": "frame", "template": "level_frame"},
    {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}]},
    {"id": "count", "name": "Count", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
    {"id": "red", "name": "RedLabel", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "RED"}]},
    {"id": "green", "name": "GreenLabel", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "GREEN"}]},
    {"id": "blue", "name": "BlueLabel", "parent": "canvas", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "BLUE"}]},
    {"id": "ui", "name": "InGameUI", "components": [{"type": "InGameUI",
        "btnTexts": [{"ref": "red", "component": "Text"}, {"ref": "green", "component": "Text"}, {"ref": "blue", "component": "Text"}],
        "peopleCountText": {"ref": "count", "component": "Text"}}]},
    {"id": "data", "name": "LevelData", "components": [{"type": "LevelData", "numOfPuller": 1, "pullerTemplate": "test_marker"}]}
]})";

// The template must be registered before anything is placed, as LevelData refers to it by name. If
// that fails, the ASSERT leaves SetUp early and the test body is not run, so the null scene is
// never used.
class LevelDataTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e->content().AddTemplate("test_marker",
                                             nlohmann::json::parse(R"({"objects": [{"name": "Placed"}]})"), &error))
            << error;
        scene = &e.Load(nlohmann::json::parse(kScene));
        e.Run(1);
    }
    std::string Label(const char* name) { return scene->Find(name)->GetComponent<engine::ui::Text>()->text; }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

struct Counter : engine::Behaviour {
    int raised = 0;
    void Count() { ++raised; }
};

TEST_F(LevelDataTest, TheLastPlacementShowsZeroAndSaysSoOnce) {
    EXPECT_EQ(Label("Count"), "x1");  // the first frame shows the stock
    // Subscribed after the first frame, so the counter hears only what the placements below raise.
    auto& counter = scene->CreateObject("counter").AddComponent<Counter>();
    LevelData::NoMorePullersLeft.Subscribe(engine::Listener<>::Bind(&counter, &Counter::Count));
    LevelData::Instance->CreatePuller({3, 0, 4});
    // Read with no frame run in between: the label and the event must both be up to date when
    // CreatePuller returns.
    EXPECT_EQ(Label("Count"), "x0");
    EXPECT_EQ(counter.raised, 1);
    ASSERT_NE(scene->Find("Placed"), nullptr);
    EXPECT_EQ(scene->Find("Placed")->transform().position(), engine::Vec3(3, 0, 4));
    // With the stock at zero this call must do nothing: no second object, and no second signal.
    LevelData::Instance->CreatePuller({5, 0, 5});
    int placed = 0;
    // Counts by name over the whole scene, because Find returns one object and could not reveal a
    // duplicate.
    for (auto& o : scene->objects()) placed += o->name() == "Placed";
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(counter.raised, 1);
    LevelData::NoMorePullersLeft.Unsubscribe(engine::Listener<>::Bind(&counter, &Counter::Count));
}

// Plays the part of the waiting pullers. It records every press but calls back only for its own
// colour, green unless changed, so one listener covers both an answered and an unanswered press.
struct Thrower : engine::Behaviour {
    ROPE_PULLER_COLOR colour = ROPE_PULLER_COLOR::GREEN;
    std::vector<ROPE_PULLER_COLOR> heard;
    void Click(ROPE_PULLER_COLOR c, InGameUI::Callback callback) {
        heard.push_back(c);
        if (c == colour) callback();  // a waiting puller of this colour threw its rope
    }
};

TEST_F(LevelDataTest, AColourPressRelabelsOnlyItsOwnButton) {
    auto& thrower = scene->CreateObject("thrower").AddComponent<Thrower>();
    // Kept in a variable so that the same binding is used to subscribe and to unsubscribe.
    const auto listener = engine::Listener<ROPE_PULLER_COLOR, InGameUI::Callback>::Bind(&thrower, &Thrower::Click);
    InGameUI::OnClickedRopeBtn.Subscribe(listener);
    InGameUI* ui = InGameUI::Instance.Get();
    ui->OnClickRopePullerBtn("Blue");  // nobody of that colour waits: no label changes
    EXPECT_EQ(Label("BlueLabel"), "BLUE");
    // The thrower is green, so it runs the callback and the label turns to PULL ROPE at once,
    // while the red one keeps its word.
    ui->OnClickRopePullerBtn("Green");
    EXPECT_EQ(Label("GreenLabel"), "PULL ROPE");
    EXPECT_EQ(Label("RedLabel"), "RED");
    InGameUI::OnClickedRopeBtn.Unsubscribe(listener);
    // Both presses were heard, in order. The blue label therefore stayed as it was because nobody
    // called back, not because the press was never announced.
    EXPECT_EQ(thrower.heard, (std::vector<ROPE_PULLER_COLOR>{ROPE_PULLER_COLOR::BLUE, ROPE_PULLER_COLOR::GREEN}));
}

// Matching is case-sensitive: "Green" gives green, but "green" falls back to red just as "Purple"
// does. ColorOf is called on the class itself, so no engine or scene is needed.
TEST(InGameUIColours, NamesMatchExactlyAndAnythingElseIsRed) {
    const std::pair<const char*, ROPE_PULLER_COLOR> cases[] = {
        {"Red", ROPE_PULLER_COLOR::RED},   {"Green", ROPE_PULLER_COLOR::GREEN}, {"Blue", ROPE_PULLER_COLOR::BLUE},
        {"green", ROPE_PULLER_COLOR::RED}, {"", ROPE_PULLER_COLOR::RED},        {"Purple", ROPE_PULLER_COLOR::RED}};
    for (auto& [name, colour] : cases) EXPECT_EQ(InGameUI::ColorOf(name), colour) << name;
}

}  // namespace
