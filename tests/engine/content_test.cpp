/*
 * Loads scenes, templates, sounds and pictures through the engine's content layer and checks what
 * gets built, what is refused and what the message says. The scene tests hand JSON text straight
 * to the engine; the template tests write files into a temporary folder and start an engine on it.
 * A scene load that fails returns false and leaves its reason in loadError(), so the tests read
 * the message afterwards. A small component registered by the fixture gives the scenes fields of
 * several kinds to fill.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/json_file.h"
#include "engine/core/scene.h"
#include "support/test_engine.h"

namespace {

// Scene text may write a value by its registered name or as a number: one object below has
// "ANGRY", another 0.
enum class Mood { CALM, ANGRY };

// Has a field for each kind of value the tests need: number, whole number, enum, colour, reference
// to an object, reference to a component and list of vectors. The defaults of speed, count and
// mood differ from the values loaded into A below, so a field that was not applied shows up.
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
    // Runs before each test, on that test's own engine. Holder goes into this engine's registry,
    // so it has to be registered before a scene names it, or the load would fail like the one with
    // "Flubber". The strings are the field names that scene text must use; a key that matches
    // none, such as "sped", is an error.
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
    // Loads text that must be refused and returns the message. EXPECT_FALSE is used because the
    // ASSERT macros need a function that returns void; if the load does succeed, the failure is
    // recorded and the caller's checks still run. The text must be well-formed JSON, as parse
    // throws on anything else, so the mistake under test has to lie in the content.
    std::string Refusal(const std::string& text) {
        EXPECT_FALSE(e->LoadSceneFromJson("Broken", nlohmann::json::parse(text)));
        return e->loadError();
    }
    testing_support::TestEngine e;
};

// Object a refers to b, which comes later in the list, while b names a as its parent. Both work
// only if references are resolved once the objects and their components exist.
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
    // The text gives three numbers, and alpha becomes 1.
    EXPECT_EQ(h->tint, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(h->target.Get(), s.Find("B"));
    EXPECT_EQ(h->peer.Get(), s.Find("B")->GetComponent<Holder>());
    EXPECT_EQ(h->points.size(), 2u);
    EXPECT_EQ(a->tag(), "Player");
    EXPECT_EQ(a->layer(), 3);
    // B has no transform of its own, so it sits at its parent's origin: x is A's 1. A's turn of 90
    // degrees about y does not move a child with zero offset.
    EXPECT_NEAR(s.Find("B")->transform().position().x, 1.0f, 1e-5f);
}

struct BadCase {
    const char* what;
    const char* scene;
    std::vector<std::string> mentions;  // all must appear in the message
};

// Walks a table of scenes to refuse and checks that the message leads to the mistake. The parts
// looked for are such things as the object's name, the field and the reason, often with the
// allowed range, so a change to a bound or to the wording of a message has to be made here too.
// Parts such as "found 1e-06" also fix how numbers are printed.
TEST_F(ContentTest, BadContentIsRefusedWithFileObjectAndField) {
    // Some values are chosen for where they could slip through. 4294967299 is 2^32 + 3, so cut to
    // 32 bits it would read as 3, a legal number of sides; the check must come before any
    // narrowing. 1e39 is past the largest float, about 3.4e38, while 1e20 fits in a float and is
    // refused all the same, so the limit is tighter than the type. "#1" names an object without an
    // id by its place in the list, counted from 0: A's parent is B and B's is A.
    const BadCase cases[] = {
        {"unknown type",
         R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Flubber"}]}]})",
         {"Broken", "Crate", "unknown component type \"Flubber\""}},
        {"misspelled field",
         R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "sped": 1}]}]})",
         {"Broken", "Crate", "field \"sped\"", "unknown field"}},
        {"wrong value type",
         R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "speed": "fast"}]}]})",
         {"Crate", "field \"speed\"", "expected a number"}},
        {"whole number expected",
         R"({"objects": [{"name": "Crate", "components": [{"type": "Holder", "count": 1.5}]}]})",
         {"Crate", "field \"count\"", "whole number"}},
        {"unknown enum value",
         R"({"objects": [{"name": "Crate", "components": [{"type": "Holder", "mood": "HAPPY"}]}]})",
         {"Crate", "field \"mood\"", "HAPPY", "CALM"}},
        {"dangling reference",
         R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "target": {"ref": "ghost"}}]}]})",
         {"Crate", "field \"target\"", "ghost"}},
        {"reference to the wrong kind",
         R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "Holder", "peer": {"ref": "y"}}]},
                                                         {"id": "y", "name": "Empty"}]})",
         {"Crate", "field \"peer\"", "Holder"}},
        {"dangling parent",
         R"({"objects": [{"id": "x", "name": "Crate", "parent": "nobody"}]})",
         {"Crate", "field \"parent\"", "nobody"}},
        {"parent loop",
         R"({"objects": [{"id": "x", "name": "A", "parent": "y"}, {"id": "y", "name": "B", "parent": "x"}]})",
         {"loop"}},
        {"duplicate id",
         R"({"objects": [{"id": "x", "name": "A"}, {"id": "x", "name": "B"}]})",
         {"\"x\" is used twice"}},
        {"bad layer", R"({"objects": [{"name": "A", "layer": 40}]})", {"A", "field \"layer\"", "0 to 31"}},
        {"bad transform",
         R"({"objects": [{"name": "A", "transform": {"position": [1, 2]}}]})",
         {"A", "position", "3 numbers"}},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": 3}]})", {"A", "unknown field \"colour\""}},
        {"missing sound",
         R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": "nope"}]}]})",
         {"A", "field \"clip\"", "nope.wav"}},
        {"sound that is no name",
         R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": 3}]}]})",
         {"A", "field \"clip\"", "expected a sound name"}},
        {"picture that is no name",
         R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": [1]}]}]})",
         {"A", "field \"sprite\"", "expected a picture name"}},
        {"missing picture",
         R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": "nope"}]}]})",
         {"A", "field \"sprite\"", "nope.png: picture file not found"}},
        {"template that is no name",
         R"({"objects": [{"name": "A", "components": [{"type": "LevelData", "pullerTemplate": 5}]}]})",
         {"A", "field \"pullerTemplate\"", "expected a template name"}},
        {"path in a template name",
         R"({"objects": [{"name": "A", "template": "../scenes/_Level0"}]})",
         {"A", "field \"template\"", "not a plain name"}},
        {"missing singleton",
         R"({"objects": [{"name": "A", "components": [{"type": "GameStateManager"}]}]})",
         {"GameStateManager", "needs a SoundManager"}},
        {"parent loop without ids",
         R"({"objects": [{"name": "A", "parent": "#1"}, {"name": "B", "parent": "#0"}]})",
         {"loop"}},
        {"beyond the float range",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1e39}]}]})",
         {"A", "field \"speed\"", "expected a number from"}},
        {"huge finite number",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1e20}]}]})",
         {"A", "field \"speed\"", "expected a number from"}},
        {"huge list item",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "points": [[0, 0, 1e30]]}]}]})",
         {"A", "field \"points\"", "item 0", "item 2"}},
        {"far position",
         R"({"objects": [{"name": "A", "transform": {"position": [0, 0, 1e9]}}]})",
         {"A", "position", "item 2"}},
        {"huge rotation",
         R"({"objects": [{"name": "A", "transform": {"rotation": [1e39, 0, 0]}}]})",
         {"A", "rotation", "item 0"}},
        {"rope resolution past its bound",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "blueprintResolution": 100000}]}]})",
         {"A", "field \"blueprintResolution\"", "from 0"}},
        {"rope pool past its bound",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "blueprintPooledParticles": 70000}]}]})",
         {"A", "field \"blueprintPooledParticles\"", "from 0 to 512"}},
        {"soft-body share of linear deformation past 1",
         R"({"objects": [{"name": "A", "components": [{"type": "SoftbodyActor", "beta": 1.5}]}]})",
         {"A", "field \"beta\"", "from 0 to 1"}},
        {"dragged rope resolution past its bound",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGeneratorDragging", "blueprintResolution": 100000}]}]})",
         {"A", "field \"blueprintResolution\"", "from 0"}},
        {"dragged rope substeps past their bound",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGeneratorDragging", "solverSubsteps": 2000000000}]}]})",
         {"A", "field \"solverSubsteps\"", "from 1 to 64"}},
        {"rope section of too many sides",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "section": 4294967299}]}]})",
         {"A", "field \"section\"", "3 to 64 sides"}},
        {"rope section of too many points",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "section": [[0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]]}]}]})",
         {"A", "field \"section\"", "3 to 64 [x, y] points"}},
        {"rope section point past the float range",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "section": [[0, 0], [1, 0], [0, 1e39]]}]}]})",
         {"A", "field \"section\"", "section point 2: item 1"}},
        {"solver substeps past their bound",
         R"({"objects": [{"name": "A", "components": [{"type": "SolverUpdater", "substeps": 2000000000}]}]})",
         {"A", "field \"substeps\"", "from 1 to 64"}},
        // Physical values no level could mean: each is refused with its component and field named.
        {"cloth spacing of a kilometre",
         R"({"objects": [{"name": "A", "components": [{"type": "ClothActor", "spacing": 1e6}]}]})",
         {"A", "ClothActor", "field \"spacing\"", "from 0.005 to 1, found 1000000"}},
        {"cloth spacing below zero",
         R"({"objects": [{"name": "A", "components": [{"type": "ClothActor", "spacing": -1}]}]})",
         {"A", "ClothActor", "field \"spacing\"", "found -1"}},
        {"cloth particles a kilometre wide",
         R"({"objects": [{"name": "A", "components": [{"type": "ClothActor", "particleRadius": 1e6}]}]})",
         {"A", "ClothActor", "field \"particleRadius\"", "from 0.001 to 1"}},
        {"soft body of a micrometre",
         R"({"objects": [{"name": "A", "components": [{"type": "SoftbodyActor", "radius": 1e-6}]}]})",
         {"A", "SoftbodyActor", "field \"radius\"", "from 0.05 to 10, found 1e-06"}},
        {"soft body of no mass",
         R"({"objects": [{"name": "A", "components": [{"type": "SoftbodyActor", "totalMass": 1e-30}]}]})",
         {"A", "SoftbodyActor", "field \"totalMass\"", "from 0.001 to 1000"}},
        {"soft-body stiffness past 1",
         R"({"objects": [{"name": "A", "components": [{"type": "SoftbodyActor", "localStiffness": 3}]}]})",
         {"A", "SoftbodyActor", "field \"localStiffness\"", "from 0 to 1"}},
        {"soft-body group of a huge radius",
         R"({"objects": [{"name": "A", "components": [{"type": "SoftbodyActor", "groups": [{"name": "G", "center": [0, 0, 0], "radius": 1e5}]}]}]})",
         {"A", "SoftbodyActor", "field \"groups\"", "radius: expected a number from 0 to 20"}},
        {"rope a kilometre thick",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeActor", "thickness": 1000}]}]})",
         {"A", "RopeActor", "field \"thickness\"", "from 0.001 to 1"}},
        {"rope particles of no mass",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeActor", "particleMass": 0}]}]})",
         {"A", "RopeActor", "field \"particleMass\"", "from 1e-05 to 100"}},
        {"rope builder's rope a kilometre thick",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "blueprintThickness": 1000}]}]})",
         {"A", "RopeGenerator", "field \"blueprintThickness\""}},
        {"wall rope builder's rope a kilometre thick",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGeneratorNew", "blueprintThickness": 1000}]}]})",
         {"A", "RopeGeneratorNew", "field \"blueprintThickness\""}},
        {"dragged rope a kilometre thick",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGeneratorDragging", "blueprintThickness": 1000}]}]})",
         {"A", "RopeGeneratorDragging", "field \"blueprintThickness\""}},
        {"solver gravity of a thousand g",
         R"({"objects": [{"name": "A", "components": [{"type": "ParticleSolver", "gravity": [0, -9810, 0]}]}]})",
         {"A", "ParticleSolver", "field \"gravity\"", "item 1: expected a number from -100 to 100"}},
        {"solver gravity as one number",
         R"({"objects": [{"name": "A", "components": [{"type": "ParticleSolver", "gravity": -9.81}]}]})",
         {"A", "ParticleSolver", "field \"gravity\"", "3 numbers"}},
        {"rope builder's gravity of a thousand g",
         R"({"objects": [{"name": "A", "components": [{"type": "RopeGenerator", "solverGravity": [0, -9810, 0]}]}]})",
         {"A", "RopeGenerator", "field \"solverGravity\"", "item 1"}},
        {"negative friction",
         R"({"objects": [{"name": "A", "components": [{"type": "ParticleCollider", "friction": -1}]}]})",
         {"A", "ParticleCollider", "field \"friction\"", "from 0 to 2"}},
        {"negative compliance",
         R"({"objects": [{"name": "A", "components": [{"type": "ParticleAttachment", "compliance": -1}]}]})",
         {"A", "ParticleAttachment", "field \"compliance\"", "from 0 to 10"}},
        {"a tear strain below rest length",
         R"({"objects": [{"name": "A", "components": [{"type": "LevelData", "ropeTearValue": 0.5}]}]})",
         {"A", "LevelData", "field \"ropeTearValue\"", "from 1 to 1000"}},
        {"solver iterations past their bound",
         R"({"objects": [{"name": "A", "components": [{"type": "ParticleSolver", "distanceIterations": 2000000000}]}]})",
         {"A", "field \"distanceIterations\"", "from 1 to 64"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = Refusal(c.scene);
        for (const auto& m : c.mentions) EXPECT_NE(message.find(m), std::string::npos) << message;
        EXPECT_EQ(e->activeScene(), nullptr);  // nothing was started
    }
}

// Names and values that come from the file are quoted short, as valid UTF-8, however long,
// deep or broken they are, and a name too long for the file system is just "not found".
TEST_F(ContentTest, MessagesQuoteOddValuesShortAndSafely) {
    // Well past the 255 bytes that common file systems allow for one name, so the system reports a
    // different error from that of a missing file.
    const std::string longName(5000, 'a');
    std::string deep = "1";
    for (int i = 0; i < 60; ++i) deep = "[" + deep + "]";
    // Each raw string is closed, the long value is joined in, and a second raw string goes on with
    // the JSON. Thirty nines are more than a 64-bit integer holds, which has at most 20 digits, so
    // the parser keeps the number as floating point, and count has to refuse a value far outside
    // int.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": ")" + longName + R"("}]}]})",
         {"field \"clip\"", "not found"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": ")" + longName + R"("}]}]})",
         {"field \"sprite\"", "not found"}},
        {R"({"objects": [{"name": "A", "components": [{"type": "StayAboveGround", "mask": )" + deep + R"(}]}]})",
         {"field \"mask\""}},
        {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": )" + std::string(30, '9') +
             R"(}]}]})",
         {"field \"count\""}},
    };
    for (const auto& [text, mentions] : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        const std::string message = Refusal(text);
        for (const auto& m : mentions) EXPECT_NE(message.find(m), std::string::npos) << message.substr(0, 400);
        // Leaves room for the long name once, but not twice: 2 x 5000 is already past 6000.
        EXPECT_LT(message.size(), 6000u);
        // dump() throws on a string that is not valid UTF-8, so a quote cut in the middle of a
        // character would be caught here.
        EXPECT_NO_THROW((void)nlohmann::json(message).dump());  // valid UTF-8
    }
}

// A scene file nested deeper than any reader walks is refused before it is parsed.
TEST(JsonFile, DeepNestingIsRefusedBeforeParsing) {
    std::string deep(100000, '[');
    nlohmann::json doc;
    std::string error;
    // The closing brackets make this well-formed JSON, so depth is the only reason to refuse it.
    EXPECT_FALSE(engine::ParseJsonText(deep + std::string(100000, ']'), doc, &error, "deep.json"));
    EXPECT_NE(error.find("deep.json"), std::string::npos);
    EXPECT_NE(error.find("nest deeper"), std::string::npos);
    // Brackets inside strings do not count, and a document at the limit parses.
    EXPECT_TRUE(engine::ParseJsonText("{\"a\": \"" + deep + "\"}", doc, &error, "text.json")) << error;
    // Exactly kMaxJsonDepth levels pass, so the limit itself is included.
    EXPECT_TRUE(engine::ParseJsonText(std::string(engine::kMaxJsonDepth, '[') + std::string(engine::kMaxJsonDepth, ']'),
                                      doc, &error, "limit.json"))
        << error;
    // A double ends near 1.8e308, so 1e400 has no finite value.
    EXPECT_FALSE(engine::ParseJsonText("[1e400]", doc, &error, "big.json"));
    EXPECT_FALSE(engine::ParseJsonText("\"\xff\xfe\"", doc, &error, "bytes.json"));
}

// Templates that name each other through a template field: a copy that makes copies of
// itself is fine; one that places, through the other, the template that names it is a loop.
TEST(ContentTemplates, LoopsThroughTemplateFieldsAreRefusedNotRecursed) {
    const std::string dir = testing_support::TempDir("template-loops");
    std::filesystem::create_directories(dir + "/templates");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the engine can read the whole text afterwards.
    auto write = [&](const std::string& file, const std::string& text) { std::ofstream(dir + "/" + file) << text; };
    write("build.json", R"({"scenes": []})");
    // A template field only names what may be copied later, so a template can name itself there.
    write("templates/spawner.json",
          R"({"objects": [{"name": "S", "components": [{"type": "LevelData", "pullerTemplate": "spawner"}]}]})");
    // Placing a reads its field and so needs b; b is built by placing a, which needs b again. This
    // circle goes through one field and one placement, unlike spawner, which closes through a
    // field alone.
    write("templates/a.json",
          R"({"objects": [{"name": "A", "components": [{"type": "LevelData", "pullerTemplate": "b"}]}]})");
    write("templates/b.json", R"({"objects": [{"name": "B", "template": "a"}]})");
    // contentDir is handed over when the engine is constructed, so it is set first; the files are
    // in place by then.
    engine::EngineConfig config;
    config.contentDir = dir;
    testing_support::TestEngine e(config);
    EXPECT_TRUE(
        e->LoadSceneFromJson("Spawn", nlohmann::json::parse(R"({"objects": [{"name": "X", "template": "spawner"}]})")))
        << e->loadError();
    EXPECT_FALSE(
        e->LoadSceneFromJson("Loop", nlohmann::json::parse(R"({"objects": [{"name": "X", "template": "a"}]})")));
    EXPECT_NE(e->loadError().find("contains itself"), std::string::npos) << e->loadError();
}

// A spawner copies its templates again and again: one whose template holds the spawner
// itself (directly or through another spawner) would double the copies at each interval.
TEST(ContentTemplates, ASpawnerThatSpawnsItselfIsRefused) {
    const std::string dir = testing_support::TempDir("template-spawners");
    std::filesystem::create_directories(dir + "/templates");
    auto write = [&](const std::string& file, const std::string& text) { std::ofstream(dir + "/" + file) << text; };
    auto spawner = [](const std::string& name, const std::string& spawns) {
        return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Spline"},
            {"type": "SplineSpawner", "timeToNext": 0.05, "templates": [")" +
               spawns + R"("]}]}]})";
    };
    write("build.json", R"({"scenes": []})");
    write("templates/plain.json", R"({"objects": [{"name": "P"}]})");
    write("templates/self.json", spawner("S", "self"));
    write("templates/a.json", spawner("A", "b"));
    // Names its partner with the extension, so "a" and "a.json" must count as the same template
    // for the circle a, b, a to be found.
    write("templates/b.json", spawner("B", "a.json"));
    // What this one spawns holds no spawner, so its copies add up steadily and do not multiply.
    write("templates/once.json", spawner("O", "plain"));
    engine::EngineConfig config;
    config.contentDir = dir;
    testing_support::TestEngine e(config);
    for (const char* name : {"self", "a"}) {
        SCOPED_TRACE(name);
        // In these braces a list of pairs that start with a string becomes an object and any other
        // list an array, so "objects" holds one object with a name and a template.
        EXPECT_FALSE(e->LoadSceneFromJson("Loop", {{"objects", {{{"name", "X"}, {"template", name}}}}}));
        EXPECT_NE(e->loadError().find("so each copy would spawn copies too"), std::string::npos) << e->loadError();
    }
    EXPECT_TRUE(e->LoadSceneFromJson("Once", {{"objects", {{{"name", "X"}, {"template", "once"}}}}})) << e->loadError();
}

// However copies are asked for, a scene stops making them at its cap, with one error; the
// caller gets an inactive stand-in.
TEST(ContentTemplates, CopiesStopAtTheScenesCap) {
    const std::string dir = testing_support::TempDir("template-cap");
    std::filesystem::create_directories(dir + "/templates");
    std::ofstream(dir + "/build.json") << R"({"scenes": []})";
    std::ofstream(dir + "/templates/pair.json")
        << R"({"objects": [{"id": "a", "name": "A"}, {"name": "B", "parent": "a"}]})";
    engine::EngineConfig config;
    config.contentDir = dir;
    testing_support::TestEngine e(config);
    engine::Scene& scene = e.Load({{"objects", nlohmann::json::array()}}, "Cap");
    std::string error;
    engine::TemplateRef pair = e->content().GetTemplate("pair", &error);
    ASSERT_TRUE(pair) << error;
    // Clears what start-up may have logged, since the errors are counted below.
    engine::Log::Clear();
    engine::GameObject* last = nullptr;
    for (size_t i = 0; i < engine::Template::kMaxSceneObjects; ++i) last = &pair->Instantiate(scene);
    EXPECT_LE(scene.objects().size(), engine::Template::kMaxSceneObjects + 1);
    EXPECT_FALSE(last->activeSelf());
    // A real copy would have B as its child; having none shows that last is not one.
    EXPECT_EQ(last->transform().childCount(), 0u);
    EXPECT_EQ(&pair->Instantiate(scene), last);  // the same stand-in every time
    // Roughly half the calls were turned down, yet the error is logged once, so the log does not
    // fill up.
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
    EXPECT_NE(engine::Log::Entries().back().text.find("is not made"), std::string::npos);
    e.Run(2);
}

// Two objects with a mistake each: true is not taken as a number, and no type is called Nope.
// Loading has to go on past the first mistake and collect both.
TEST_F(ContentTest, EveryProblemOfAFileIsReportedAtOnce) {
    const std::string message = Refusal(R"({"objects": [
        {"name": "A", "components": [{"type": "Holder", "speed": true}]},
        {"name": "B", "components": [{"type": "Nope"}]}]})");
    EXPECT_NE(message.find("\"A\""), std::string::npos);
    EXPECT_NE(message.find("\"B\""), std::string::npos);
}

// A frame runs between LoadScene and the checks, so a change of scene that waits for a frame would
// show. The scene from before must still be active, with the failure told in loadError().
TEST_F(ContentTest, ALoadThatFailsKeepsTheRunningScene) {
    e.Load({{"objects", {{{"name", "Keep"}}}}}, "Good");
    e->LoadScene("NoSuchScene");
    e.Run(1);
    ASSERT_NE(e->activeScene(), nullptr);
    EXPECT_EQ(e->activeScene()->name(), "Good");
    EXPECT_NE(e->loadError().find("NoSuchScene"), std::string::npos);
}

// Sounds and pictures come by plain name, with or without their extension, once each;
// a path or a missing file is refused with the name or the file it looked for.
TEST(ContentFiles, SoundsAndPicturesByPlainName) {
    // Runs on the engine's default content, which has to hold win.wav and dot.png.
    testing_support::TestEngine e;
    engine::Content& content = e->content();
    struct Case {
        const char* kind;
        const char* name;
        const char* extension;
        const char* folder;
    };
    const Case cases[] = {{"sound", "win", ".wav", "/sounds/"}, {"picture", "dot", ".png", "/sprites/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clips and sprites have different types, so both come back as untyped addresses, which is
        // enough to test for null and for being the same one.
        auto get = [&](const std::string& name, std::string* error) -> const void* {
            return std::string(c.kind) == "sound" ? static_cast<const void*>(content.GetClip(name, error).get())
                                                  : static_cast<const void*>(content.GetSprite(name, error).get());
        };
        std::string error;
        const void* plain = get(c.name, &error);
        ASSERT_NE(plain, nullptr) << error;
        EXPECT_EQ(get(std::string(c.name) + c.extension, &error), plain);  // the same one, kept
        // Refused for its form: the message quotes the name as given and holds no file path, while
        // an unknown plain name gets the full path that was tried, such as dir() +
        // "/sounds/nowhere.wav".
        EXPECT_EQ(get(std::string("../") + c.name, &error), nullptr);
        // The same string is used for each call and compared whole, so a new error has to replace
        // the old text, not follow it.
        EXPECT_EQ(error, std::string(c.kind) + " name \"../" + c.name + "\" is not a plain name");
        EXPECT_EQ(get("nowhere", &error), nullptr);
        EXPECT_EQ(error, content.dir() + c.folder + "nowhere" + c.extension + ": " + c.kind + " file not found");
    }
    std::string error;
    ASSERT_NE(content.GetClip("win", &error), nullptr);
    EXPECT_EQ(content.GetClip("win")->path, content.dir() + "/sounds/win.wav");
    EXPECT_EQ(content.GetSprite("dot")->name, "dot");
}

// The scene names come from the content itself, so a scene added there is tested without a change
// here. One engine loads them in turn, which also tests replacing a scene by the next.
TEST(ContentFiles, EveryShippedSceneLoads) {
    testing_support::TestEngine e;
    for (const std::string& name : e->content().scenes()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(e->LoadSceneNow(name)) << e->loadError();
    }
}

}  // namespace
