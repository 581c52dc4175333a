/*
 * Checks the event bus with a small listening component in scenes built from inline JSON. Scenes
 * loaded through the shared helper put an EventManager object ahead of the listeners, and raises
 * go through static calls that find the bus of the loaded scene. The counters in the listeners
 * then show how often each was reached. The tests cover listeners that are toggled, leave during a
 * raise, subscribe twice or belong to a scene since replaced, and the errors logged when no active
 * bus is found.
 */
#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/scene.h"
#include "game/frame/event_manager.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::Action;
using VESK_COMMON::EventManager;

// Follows the listening convention; counts what it hears.
class Ear : public engine::Behaviour {
public:
    // Set from the scene JSON. When true, the ear disables itself inside its own callback, so
    // OnDisable removes it from the bus while the raise is still running.
    bool leaveOnFirstCall = false;
    int started = 0;
    // Kept as a field so that subscribing and leaving pass an equal action. It is bound in Awake,
    // which must run before OnEnable uses it.
    Action onStarted;

    void Awake() override { onStarted = Action::Bind(this, &Ear::Started); }
    void OnEnable() override { EventManager::StartListening(EVENT_TYPE::TAPPED_START, onStarted); }
    void OnDisable() override { EventManager::StopListening(EVENT_TYPE::TAPPED_START, onStarted); }
    void Started() {
        ++started;
        if (leaveOnFirstCall) SetEnabled(false);
    }
};

class EventBusTest : public testing::Test {
protected:
    // The type has to be registered before any load, since the scenes name it as "Ear".
    void SetUp() override { e->registry().Type<Ear>("Ear").Field("leaveOnFirstCall", &Ear::leaveOnFirstCall); }
    // The text is pasted after the bus entry and its comma, so it must hold at least one JSON
    // object; an empty string would leave a trailing comma and fail to parse.
    engine::Scene& LoadWithBus(const std::string& ears) {
        return e.Load(nlohmann::json::parse(
            R"({"objects": [{"name": "Bus", "components": [{"type": "EventManager"}]},)" + ears + "]}"));
    }
    Ear* EarNamed(const std::string& n) { return e->activeScene()->Find(n)->GetComponent<Ear>(); }
    testing_support::TestEngine e;
};

TEST_F(EventBusTest, EnableDisableEnableGivesOneCallPerRaise) {
    LoadWithBus(R"({"name": "E", "components": [{"type": "Ear"}]})");
    Ear* ear = EarNamed("E");
    // Loading has already subscribed the ear once. Add, remove, add must leave one entry, so each
    // raise adds exactly 1.
    ear->SetEnabled(false);
    ear->SetEnabled(true);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(ear->started, 1);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(ear->started, 2);
}

TEST_F(EventBusTest, ListenerLeavingDuringARaiseIsCalledInThatRaiseOnly) {
    // The first ear leaves, and so does the second, which the snapshot still reaches.
    LoadWithBus(R"({"name": "First", "components": [{"type": "Ear", "leaveOnFirstCall": true}]},
                  {"name": "Second", "components": [{"type": "Ear", "leaveOnFirstCall": true}]},
                  {"name": "Stays", "components": [{"type": "Ear"}]})");
    // The first raise brings the counts to 1, 1, 1; the second reaches only the last ear and gives
    // 1, 1, 2.
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(EarNamed("First")->started, 1);
    EXPECT_EQ(EarNamed("Second")->started, 1);
    EXPECT_EQ(EarNamed("Stays")->started, 2);
}

TEST_F(EventBusTest, AfterASceneReloadOldListenersAreNotCalled) {
    LoadWithBus(R"({"name": "E", "components": [{"type": "Ear"}]})");
    // A Ref can be asked whether its target still lives, which a raw pointer kept across the
    // reload could not tell.
    engine::Ref<Ear> old(EarNamed("E"));
    engine::Ref<EventManager> oldBus(EventManager::Instance());
    LoadWithBus(R"({"name": "E", "components": [{"type": "Ear"}]})");
    EXPECT_FALSE(old.Alive());
    EXPECT_FALSE(oldBus.Alive());
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    // One raise, one call: the new ear took its subscription to the new bus, and the old one is
    // not reached.
    EXPECT_EQ(EarNamed("E")->started, 1);
    EXPECT_EQ(EventManager::Instance(), e->activeScene()->Find("Bus")->GetComponent<EventManager>());
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 0u);
}

TEST_F(EventBusTest, WithoutABusStartAndTriggerLogOneErrorEachAndStopIsSilent) {
    e.Load(nlohmann::json::parse(R"({"objects": [{"name": "E", "components": [{"type": "Ear"}]}]})"));
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);  // the ear's StartListening
    Ear* ear = e->activeScene()->Find("E")->GetComponent<Ear>();
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 2u);
    // Leaving without a bus must stay quiet, whether called directly, through OnDisable or during
    // the unload, so the count remains 2.
    EventManager::StopListening(EVENT_TYPE::TAPPED_START, ear->onStarted);
    ear->SetEnabled(false);
    e->UnloadScene();
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 2u);
    EXPECT_EQ(engine::Log::Entries().back().text,
              "An active EventManager must be present on a scene object of the scene.");
}

TEST_F(EventBusTest, AnInactiveBusIsNotFound) {
    e.Load(nlohmann::json::parse(R"({"objects": [
        {"name": "Bus", "active": false, "components": [{"type": "EventManager"}]}]})"));
    // This scene has no listener, so the one error counted below comes from this lookup.
    EXPECT_EQ(EventManager::Instance(), nullptr);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
}

TEST_F(EventBusTest, ListenersAreEqualByReceiverAndMethodAndRemovalTakesEveryCopy) {
    LoadWithBus(R"({"name": "E", "components": [{"type": "Ear"}]})");
    Ear* ear = EarNamed("E");
    EventManager::StartListening(EVENT_TYPE::TAPPED_START, Action::Bind(ear, &Ear::Started));
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(ear->started, 2);  // subscribed twice: once by itself, once here
    // One removal with a freshly bound but equal action takes out both entries, so the next raise
    // leaves the count at 2.
    EventManager::StopListening(EVENT_TYPE::TAPPED_START, Action::Bind(ear, &Ear::Started));
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(ear->started, 2);
}

TEST_F(EventBusTest, PairEventsPassBothObjectsInOrder) {
    LoadWithBus(R"({"name": "A"}, {"name": "B"})");
    struct Pair : engine::Behaviour {
        engine::GameObject *first = nullptr, *second = nullptr;
        void Got(engine::GameObject* a, engine::GameObject* b) { first = a, second = b; }
    };
    // Added directly to the object, so this local type needs no registration, unlike Ear, which is
    // created from JSON.
    auto& p = e->activeScene()->Find("A")->AddComponent<Pair>();
    EventManager::StartListening(EVENT_TYPE::LEVEL_CLEAR, VESK_COMMON::ObjectPairAction::Bind(&p, &Pair::Got));
    // Two different objects are passed, so swapped arguments would show in the names.
    EventManager::TriggerPairEvent(EVENT_TYPE::LEVEL_CLEAR, e->activeScene()->Find("A"), e->activeScene()->Find("B"));
    EXPECT_EQ(p.first->name(), "A");
    EXPECT_EQ(p.second->name(), "B");
}

}  // namespace
