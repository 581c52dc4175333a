// Animation clips: sampling between keys, clip checking, the clip player's
// states, waiting for a clip's end, and the puller character's five clips.

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/content/content.h"
#include "engine/core/scene.h"
#include "engine/graphics/graphics_types.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::AnimationClip;
using engine::AnimationClipRef;
using engine::Vec3;

// Expects the document to be accepted. A refusal is recorded as a failure with the parser's
// message, and the empty ref is still returned, so bad documents are tested through FromJson
// directly.
AnimationClipRef ClipOf(const json& doc, const std::string& name = "test") {
    std::string error;
    AnimationClipRef clip = AnimationClip::FromJson(doc, name, "clips/" + name + ".json", &error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// An arm that moves from (0, 0, 0) to (2, 4, 0) and turns 90 degrees about y over one second.
json ArmClip(bool loop) {
    // In these initializer lists, a list made up of pairs that start with a string becomes a JSON
    // object, and other lists become arrays. The extra braces around the track therefore make
    // "tracks" an array of one object.
    return {{"length", 1.0},
            {"loop", loop},
            {"tracks",
             {{{"path", "Body/Arm"},
               {"position", {{{"time", 0}, {"value", {0, 0, 0}}}, {{"time", 1}, {"value", {2, 4, 0}}}}},
               {"rotation", {{{"time", 0}, {"value", {0, 0, 0}}}, {{"time", 1}, {"value", {0, 90, 0}}}}}}}}};
}

// The dot product of two unit quaternions is the cosine of half the angle between them, hence the
// doubling: a 90 degree turn gives 0.707, an acos of 45, and 90 again. The absolute value is
// needed because q and -q are the same rotation, and the min keeps a dot rounded just above 1 from
// giving NaN.
float AngleBetween(engine::Quat a, engine::Quat b) {
    return glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))))));
}

TEST(AnimationClip, SamplesBetweenKeysLinearlyAndSlerpsRotations) {
    AnimationClipRef clip = ClipOf(ArmClip(false));
    const engine::ClipTrack& track = clip->tracks.at(0);
    struct Case {
        float t;
        Vec3 position;
        float yaw;
    };
    // A quarter of the way gives a quarter of (2, 4, 0) and of 90 degrees. The times -1 and 2 lie
    // outside the keys and must give the first and last key, not a pose extended past them.
    for (const Case& c : {Case{0.25f, {0.5f, 1, 0}, 22.5f}, Case{0.5f, {1, 2, 0}, 45}, Case{-1, {0, 0, 0}, 0},
                          Case{2, {2, 4, 0}, 90}}) {
        const Vec3 p = *track.PositionAt(c.t);
        EXPECT_NEAR(p.x, c.position.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.position.y, 1e-5f) << c.t;
        EXPECT_LT(AngleBetween(*track.RotationAt(c.t), engine::EulerToQuat({0, c.yaw, 0})), 0.01f) << c.t;
    }
}

// The label becomes the end of the test's name, so it must be unique in the suite and use only
// letters, digits and underscores. The problem is a fragment that the error must contain.
struct BadClipCase {
    const char* label;
    json doc;
    const char* problem;
};

class BadClip : public ::testing::TestWithParam<BadClipCase> {};

// The error is searched for fragments rather than compared whole, so the wording around the file
// path and the problem may change without breaking the cases.
TEST_P(BadClip, IsRefusedNamingFileTrackAndKey) {
    std::string error;
    EXPECT_FALSE(AnimationClip::FromJson(GetParam().doc, "bad", "clips/bad.json", &error));
    EXPECT_NE(error.find("clips/bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().problem), std::string::npos) << error;
}

// Wraps position keys in a valid one-second clip with a single track, so the keys are the only
// thing a case can get wrong.
json OneTrack(json keys) { return {{"length", 1.0}, {"tracks", {{{"path", "Arm"}, {"position", std::move(keys)}}}}}; }

// 1e39 is a valid double but above the largest float, about 3.4e38, so it has to be caught by
// range and not by type. 3601 is one second over the limit. Tracks and keys are counted from 0 in
// the messages: the key at 0.2 that follows the one at 0.5 is key 1.
INSTANTIATE_TEST_SUITE_P(
    Clips, BadClip,
    ::testing::Values(
        BadClipCase{"no_length", {{"tracks", json::array()}}, "field \"length\""},
        BadClipCase{"length_past_float_range", {{"length", 1e39}, {"tracks", json::array()}}, "field \"length\""},
        BadClipCase{"length_over_an_hour", {{"length", 3601}, {"tracks", json::array()}}, "at most 3600"},
        BadClipCase{"keys_out_of_order",
                    OneTrack({{{"time", 0.5}, {"value", {0, 0, 0}}}, {{"time", 0.2}, {"value", {0, 0, 0}}}}),
                    "track 0 (\"Arm\"), position key 1, field \"time\": keys must be in increasing time"},
        BadClipCase{"short_value", OneTrack({{{"time", 0}, {"value", {0, 0}}}}),
                    "track 0 (\"Arm\"), position key 0, field \"value\""},
        BadClipCase{"key_past_the_end", OneTrack({{{"time", 1.5}, {"value", {0, 0, 0}}}}), "is past the clip's length"},
        BadClipCase{"unknown_track_field",
                    {{"length", 1.0}, {"tracks", {{{"path", "Arm"}, {"scale", json::array()}}}}},
                    "unknown field \"scale\""}),
    [](const auto& test) { return std::string(test.param.label); });

// Gives each test the tree root > Body > Arm and Leg, with the player on the root, so the clips'
// paths such as "Body/Arm" start below the root.
class AnimationTest : public UiTest {
protected:
    AnimationTest() {
        // The rest positions (7, 7, 7) and (3, 3, 3) match no key in the clips used here, so a
        // test can tell a restored pose from one that a clip has set.
        te.Load(
            Scene({{{"id", "root"}, {"name", "root"}, {"components", {{{"type", "Animation"}}}}},
                   {{"id", "body"}, {"name", "Body"}, {"parent", "root"}},
                   {{"id", "arm"}, {"name", "Arm"}, {"parent", "body"}, {"transform", {{"position", {7, 7, 7}}}}},
                   {{"id", "leg"}, {"name", "Leg"}, {"parent", "body"}, {"transform", {{"position", {3, 3, 3}}}}}}));
    }
    engine::Animation& player() { return *Find("root").GetComponent<engine::Animation>(); }
    Vec3 ArmPosition() { return Find("Arm").transform().localPosition(); }
};

// 30 frames are 0.5 s, half-way to (2, 4, 0). 40 more bring the time to about 1.17 s, past the end
// of the one-second clip, and the last 30 show that the end callback is not called a second time.
TEST_F(AnimationTest, ANonLoopingClipEndsOnceAndHoldsItsLastPose) {
    engine::AnimationState s = player().Play(ClipOf(ArmClip(false)));
    int ends = 0;
    s.SetOnEnd([&] { ++ends; });
    // No frame has run yet, so the arm can only have left (7, 7, 7) through Play itself.
    EXPECT_EQ(ArmPosition(), Vec3(0, 0, 0)) << "play poses at once";
    te.Run(30);
    EXPECT_NEAR(ArmPosition().x, 1, 1e-4f);
    EXPECT_NEAR(ArmPosition().y, 2, 1e-4f);
    EXPECT_FALSE(s.ended());
    te.Run(40);
    EXPECT_TRUE(s.ended());
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ArmPosition(), Vec3(2, 4, 0));
    te.Run(30);
    EXPECT_EQ(ends, 1);
}

TEST_F(AnimationTest, ALoopingClipNeverEndsAndWrapsAround) {
    engine::AnimationState s = player().Play(ClipOf(ArmClip(true)));
    te.Run(150);  // 2.5 s: half-way through the third loop
    EXPECT_FALSE(s.ended());
    EXPECT_TRUE(s.isPlaying());
    // A clip that stopped at its last key would give x = 2 here; wrapping 2.5 s to 0.5 s gives x =
    // 1.
    EXPECT_NEAR(ArmPosition().x, 1, 1e-3f);
}

TEST_F(AnimationTest, AnotherClipReplacesAtOnceAndRestoresWhatItLeavesAlone) {
    engine::AnimationState first = player().Play(ClipOf(ArmClip(true)));
    te.Run(30);
    // A single key at time 0 holds its value for the whole clip. The clip has no track for the
    // arm, which is what the last check depends on.
    json legOnly = {{"length", 1.0},
                    {"tracks", {{{"path", "Body/Leg"}, {"position", {{{"time", 0}, {"value", {0, 9, 0}}}}}}}}};
    engine::AnimationState second = player().Play(ClipOf(legOnly, "leg"));
    // The old state can still be asked after it has been replaced. It reports neither playing nor
    // ended, so code that polls it must not take "not playing" to mean that the clip reached its
    // end.
    EXPECT_FALSE(first.isPlaying());
    EXPECT_FALSE(first.ended()) << "replaced, not ended";
    EXPECT_EQ(Find("Leg").transform().localPosition(), Vec3(0, 9, 0));
    EXPECT_EQ(ArmPosition(), Vec3(7, 7, 7)) << "the arm returns to its pose from before any clip";
}

// Waits in a routine for a clip's end, as a play-with-callback behaviour does.
class EndWaiter : public engine::Behaviour {
public:
    bool resumed = false;
    // The state is taken by value so that the coroutine keeps its own copy while suspended; a
    // reference to the temporary that the caller passes would dangle after the first suspension.
    engine::Routine WaitFor(engine::AnimationState state) {
        auto ended = state.WaitForEnd();
        co_await ended;
        resumed = true;
    }
};

// 50 frames are about 0.83 s, short of the clip's one second, and 70 are about 1.17 s, so the
// routine has to resume somewhere in the second run.
TEST_F(AnimationTest, ARoutineCanWaitForTheEnd) {
    auto& waiter = Find("root").AddComponent<EndWaiter>();
    waiter.StartCoroutine(waiter.WaitFor(player().Play(ClipOf(ArmClip(false)))));
    te.Run(50);
    EXPECT_FALSE(waiter.resumed);
    te.Run(20);
    EXPECT_TRUE(waiter.resumed);
}

TEST_F(AnimationTest, ClipsAreLoadedByNameAndABadNameIsRefused) {
    // Loads through the engine rather than te.Load, because the second load below is meant to fail
    // and te.Load would record that as a failure and throw.
    ASSERT_TRUE(te->LoadSceneFromJson(
        "ClipFixture",
        Scene({{{"id", "a"}, {"name", "a"}, {"components", {{{"type", "Animation"}, {"clip", "puller_idle"}}}}}})))
        << te->loadError();
    auto* a = te->activeScene()->Find("a")->GetComponent<engine::Animation>();
    ASSERT_TRUE(a->clip);
    EXPECT_EQ(a->clip->name, "puller_idle");
    EXPECT_TRUE(a->clip->loop);
    EXPECT_FALSE(te->LoadSceneFromJson(
        "ClipFixture", Scene({{{"id", "a"},
                               {"name", "a"},
                               {"components", {{{"type", "Animation"}, {"clips", {"puller_idle", "puller_fly"}}}}}}})));
    // Items are counted from 0, so item 1 is "puller_fly"; "puller_idle" before it loads, as the
    // first half of the test has shown.
    EXPECT_NE(te->loadError().find("field \"clips\": item 1: "), std::string::npos) << te->loadError();
    EXPECT_NE(te->loadError().find("clips/puller_fly.json: clip file not found"), std::string::npos) << te->loadError();
}

// The puller character: its parts, and what each clip makes of them.
class PullerCharacter : public UiTest {
protected:
    // The scene is empty and only gives Make an active scene to instantiate templates into.
    void SetUp() override { te.Load(Scene(json::array())); }
    // Throws with the content's own message when the template cannot be had, so a test never goes
    // on with a missing character.
    engine::GameObject& Make(const std::string& templateName) {
        std::string error;
        auto t = te->content().GetTemplate(templateName, &error);
        if (!t) throw std::runtime_error(error);
        return t->Instantiate(*te->activeScene(), {0, 0, 0}, engine::Quat(1, 0, 0, 0));
    }
    // Walks down from the root one name at a time: "Pivot/Torso" looks for "Pivot" under the root,
    // then "Torso" under that. A name that is not found ends the walk, and the error gives the
    // whole path.
    static engine::Transform& Part(engine::GameObject& root, const std::string& path) {
        engine::Transform* t = &root.transform();
        size_t start = 0;
        while (t && start <= path.size()) {
            const size_t slash = path.find('/', start);
            t = t->Find(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (!t) throw std::runtime_error("no part " + path);
        return *t;
    }
    // Plays a clip by name for `seconds` and returns the character.
    void PlayFor(engine::GameObject& c, const std::string& clip, double seconds) {
        c.GetComponent<engine::Animation>()->Play(clip);
        te.RunFor(seconds);
    }
};

TEST_F(PullerCharacter, EveryColourHasTheRigAndTheFiveClips) {
    for (const char* name :
         {"puller_character", "puller_character_red", "puller_character_green", "puller_character_blue"}) {
        engine::GameObject& c = Make(name);
        auto* a = c.GetComponent<engine::Animation>();
        ASSERT_NE(a, nullptr) << name;
        // The size is asserted, not just expected, because the loop below indexes five clips.
        // Their order is checked too, so reordering the list in a template fails here.
        ASSERT_EQ(a->clips.size(), 5u) << name;
        const char* order[] = {"puller_idle", "puller_pull", "puller_fall_down", "puller_run", "puller_win"};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a->clips[i]->name, order[i]) << name;
        EXPECT_TRUE(a->isPlaying()) << "idle plays from the start";
        // The hand is at the end of the right arm, about at hip height when standing.
        const Vec3 hand = Part(c, "Pivot/Torso/ArmR/Hand").position();
        // No frame has run since the character was made. The hand must be out on the +x side and
        // within 0.15 of the height of the leg's joint.
        EXPECT_GT(hand.x, 0.2f) << name;
        EXPECT_NEAR(hand.y, Part(c, "Pivot/LegR").position().y, 0.15f) << name;
    }
}

TEST_F(PullerCharacter, TheClipsReadAtAGlance) {
    engine::GameObject& c = Make("puller_character_green");
    // Gives the world direction of a limb's own -y axis. A limb hanging straight down gives (0,
    // -1, 0), z near 1 means it points forward, and y near 1 means it is raised.
    auto down = [&](const std::string& limb) { return Part(c, limb).rotation() * Vec3(0, -1, 0); };

    PlayFor(c, "puller_pull", 0.2);
    // The torso's up axis tipped to z = -0.3 is a lean of about 17 degrees, the least that passes.
    EXPECT_LT((Part(c, "Pivot/Torso").rotation() * Vec3(0, 1, 0)).z, -0.3f) << "pull leans back";
    EXPECT_GT(down("Pivot/Torso/ArmR").z, 0.8f) << "pull holds the arms forward";

    PlayFor(c, "puller_win", 0.2);
    EXPECT_GT(down("Pivot/Torso/ArmL").y, 0.8f) << "win raises the arms";
    EXPECT_GT(down("Pivot/Torso/ArmR").y, 0.8f);
    EXPECT_GT(Part(c, "Pivot").position().y, 0.2f) << "win jumps";

    PlayFor(c, "puller_run", 0.3);
    EXPECT_GT(down("Pivot/LegL").z * down("Pivot/LegR").z, -1.0f);
    // The product is negative only when the legs point to opposite sides: 0.5 and -0.5 give -0.25,
    // which passes, while two legs swung the same way give a positive number.
    EXPECT_LT(down("Pivot/LegL").z * down("Pivot/LegR").z, -0.2f) << "run swings one leg forward, the other back";

    // Played directly rather than through PlayFor, because the test needs the state to see that
    // the clip ends within 1.5 s.
    engine::AnimationState fall = c.GetComponent<engine::Animation>()->Play("puller_fall_down");
    te.RunFor(1.5);
    EXPECT_TRUE(fall.ended());
    const Vec3 up = Part(c, "Pivot").rotation() * Vec3(0, 1, 0);
    // An up axis with z below -0.99 is within about 8 degrees of lying flat.
    EXPECT_LT(up.z, -0.99f) << "fall down lies on its back, head behind the feet";
    EXPECT_GT(Part(c, "Pivot/Torso/Head").position().y, 0.05f) << "lying on the ground, not under it";
}

}  // namespace
}  // namespace ui_test
