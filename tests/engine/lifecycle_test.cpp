/*
 * Checks the order in which the engine calls behaviour hooks as objects are loaded, run, switched
 * on and off, destroyed, instantiated and unloaded. A probe behaviour appends each hook it
 * receives to one shared journal, and the tests compare that journal with the exact sequence
 * expected, clearing it first wherever earlier hooks would get in the way. Handles to objects and
 * behaviours are also checked to read as dead once their target is gone, and a last test covers a
 * scene change requested from inside an update.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/scene.h"
#include "support/test_engine.h"

namespace {

// Shared by every probe and outliving each test's engine, so it has to be emptied before a test
// relies on it.
std::vector<std::string> journal;

// Writes every hook it receives, with its object's name.
class Probe : public engine::Behaviour {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    // An entry reads like "A.Awake", so one list shows both the order of hooks and the order of
    // objects.
    void Note(const char* hook) { journal.push_back(gameObject().name() + "." + hook); }
};

// The engine is a member, so each test gets a fresh one. The probe type is registered in SetUp
// because the scenes name it by the string "Probe" when they are loaded.
class LifecycleTest : public testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        e->registry().Type<Probe>("Probe");
    }
    testing_support::TestEngine e;
};

TEST_F(LifecycleTest, CreationPassThenFrameOrder) {
    e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "a", "name": "A", "components": [{"type": "Probe"}]},
        {"id": "b", "name": "B", "components": [{"type": "Probe"}]},
        {"id": "c", "name": "C", "active": false, "components": [{"type": "Probe"}]},
        {"id": "d", "name": "D", "components": [{"type": "Probe", "enabled": false}]}
    ]})"));
    // Inactive objects do not wake; disabled behaviours wake but are not enabled.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "D.Awake"}));
    journal.clear();
    e->Frame(0.02f);  // exactly one physics step
    // Hooks run phase by phase across all objects, not object by object: both Starts come before
    // the first FixedUpdate. C is inactive and D's probe is disabled, so neither appears.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.Start", "B.Start", "A.FixedUpdate", "B.FixedUpdate", "A.Update",
                                                 "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

// Two frames of 0.01 s add up to the one step that a 0.02 s frame gives. Start therefore comes
// before Update in the first frame and is not repeated when FixedUpdate first runs in the second.
TEST_F(LifecycleTest, StartRunsOnceWhetherAStepOrAnUpdateComesFirst) {
    e.Load(nlohmann::json::parse(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"));
    journal.clear();
    e->Frame(0.01f);  // no physics step in this frame
    e->Frame(0.01f);  // the first physics step
    EXPECT_EQ(journal, (std::vector<std::string>{"A.Start", "A.Update", "A.LateUpdate", "A.FixedUpdate", "A.Update",
                                                 "A.LateUpdate"}));
}

TEST_F(LifecycleTest, ActivationWakesAndDeactivationDisablesChildrenToo) {
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "p", "name": "P", "active": false, "components": [{"type": "Probe"}]},
        {"id": "k", "name": "K", "parent": "p", "components": [{"type": "Probe"}]}
    ]})"));
    EXPECT_TRUE(journal.empty());
    s.Find("K");  // inactive parent hides the child from searches
    EXPECT_EQ(s.Find("K"), nullptr);
    auto* p = s.objects()[0].get();
    // K was not switched off itself; only its parent kept it asleep, so activating P wakes both,
    // parent first.
    p->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"P.Awake", "P.OnEnable", "K.Awake", "K.OnEnable"}));
    journal.clear();
    p->SetActive(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"P.OnDisable", "K.OnDisable"}));
    journal.clear();
    p->SetActive(true);  // a second activation enables without waking again
    EXPECT_EQ(journal, (std::vector<std::string>{"P.OnEnable", "K.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyWithDelayTakesEffectAtTheEndOfTheDueFrame) {
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "a", "name": "A", "components": [{"type": "Probe"}]},
        {"id": "k", "name": "K", "parent": "a", "components": [{"type": "Probe"}]}
    ]})"));
    engine::Ref<engine::GameObject> a(s.objects()[0].get());
    engine::Ref<Probe> probe(a->GetComponent<Probe>());
    // Due at 0.5 s: the object must outlast the first 0.45 s and be gone by 0.55 s.
    s.Destroy(*a, 0.5f);
    e.RunFor(0.45);
    EXPECT_TRUE(a.Alive());
    journal.clear();
    e.RunFor(0.1);
    EXPECT_FALSE(a.Alive());
    EXPECT_FALSE(probe.Alive());
    // A handle whose target died still counts as assigned, which tells it apart from one that was
    // never set.
    EXPECT_TRUE(probe.Assigned());
    // Every behaviour of the tree is disabled before any is destroyed; children first.
    std::vector<std::string> ends(journal.end() - 4, journal.end());
    // The frames since the clear also wrote updates, so only the last four entries are compared.
    // Destroying A takes its child K along.
    EXPECT_EQ(ends, (std::vector<std::string>{"A.OnDisable", "K.OnDisable", "K.OnDestroy", "A.OnDestroy"}));
    EXPECT_EQ(s.objects().size(), 0u);
}

TEST_F(LifecycleTest, UnloadDisablesEverythingBeforeDestroyingAnything) {
    e.Load(nlohmann::json::parse(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe"}]},
        {"name": "B", "components": [{"type": "Probe"}]}
    ]})"));
    journal.clear();
    e->UnloadScene();
    // The two phases do not interleave, so B is already disabled when A's OnDestroy runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.OnDisable", "B.OnDisable", "A.OnDestroy", "B.OnDestroy"}));
}

TEST_F(LifecycleTest, InstantiateWakesACopyInTemplateOrder) {
    std::string error;
    auto t = e->content().AddTemplate("pair", nlohmann::json::parse(R"({"objects": [
        {"id": "r", "name": "Root", "components": [{"type": "Probe"}]},
        {"id": "c", "name": "Child", "parent": "r", "transform": {"position": [0, 1, 0]}, "components": [{"type": "Probe"}]}
    ]})"),
                                      &error);
    ASSERT_TRUE(t) << error;
    // The scene starts empty, so what the journal holds afterwards comes from the copy alone.
    auto& s = e.Load({{"objects", nlohmann::json::array()}});
    journal.clear();
    engine::GameObject& copy = t->Instantiate(s, {5, 0, 0}, engine::Quat(1, 0, 0, 0));
    EXPECT_EQ(journal, (std::vector<std::string>{"Root.Awake", "Root.OnEnable", "Child.Awake", "Child.OnEnable"}));
    EXPECT_EQ(copy.transform().childCount(), 1u);
    // The child's local offset (0, 1, 0) is added to the root's place (5, 0, 0), giving (5, 1, 0)
    // in the world.
    EXPECT_NEAR(copy.transform().GetChild(0)->position().y, 1.0f, 1e-6f);
    EXPECT_NEAR(copy.transform().GetChild(0)->position().x, 5.0f, 1e-6f);
}

TEST_F(LifecycleTest, HandlesReadEmptyOnceTheSceneIsUnloaded) {
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})"));
    engine::Ref<Probe> probe(s.objects()[0]->GetComponent<Probe>());
    EXPECT_TRUE(probe.Alive());
    // Loading another scene replaces the first one, and its objects go with it.
    e.Load({{"objects", nlohmann::json::array()}}, "Other");
    EXPECT_FALSE(probe.Alive());
}

}  // namespace

namespace {

TEST(SceneLoading, ALoadByBuildIndexReplacesTheSceneAtTheEndOfTheFrame) {
    testing_support::TestEngine e;
    ASSERT_TRUE(e->LoadSceneNow("_Level0"));
    struct Loader : engine::Behaviour {
        int updates = 0;
        void Update() override {
            ++updates;
            scene().engine().LoadScene(3);
            // The scene stays in place for the rest of this frame.
            EXPECT_EQ(scene().engine().activeScene(), &scene());
        }
    };
    auto& loader = e->activeScene()->CreateObject("loader").AddComponent<Loader>();
    // The loader dies with its scene during the run, so a handle is kept to ask about it
    // afterwards; the plain reference would dangle.
    engine::Ref<Loader> ref(&loader);
    e.Run(1);
    EXPECT_FALSE(ref.Alive());
    EXPECT_EQ(e->activeScene()->name(), "_Level2");  // index 0 is the entry scene
    EXPECT_EQ(e->activeScene()->buildIndex(), 3);
    auto scenes = e->trace().EventsOf("scene");
    EXPECT_EQ(scenes.back()["index"], 3);
}

}  // namespace
