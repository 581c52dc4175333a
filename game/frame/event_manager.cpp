/*
 * Carries level-wide events from static calls to the listeners of the scene's bus, with one map
 * for plain listeners and one for listeners that take a pair of objects. Subscribing and raising
 * go through Instance(), which finds the bus and sets up its maps, while unsubscribing and reading
 * the loss reason use the stored handle alone. An event without an entry in its map is traced but
 * calls nobody. LoseLevel stores its reason before it raises GAME_OVER, so listeners can already
 * read it.
 */
#include "game/frame/event_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

const char* EventTypeName(EVENT_TYPE type) {
    switch (type) {
    case EVENT_TYPE::TAPPED_START:
        return "TAPPED_START";
    case EVENT_TYPE::LEVEL_CLEAR:
        return "LEVEL_CLEAR";
    case EVENT_TYPE::GAME_OVER:
        return "GAME_OVER";
    case EVENT_TYPE::TUTORIAL_HIDE:
        return "TUTORIAL_HIDE";
    }
    // Reached only by a value outside the enumerators; without a default case a compiler can warn
    // when a new event has no name here.
    return "?";
}

namespace VESK_COMMON {

EventManager* EventManager::Instance() {
    if (EventManager* bus = eventManager.Get()) return bus;
    EventManager* found = nullptr;
    if (engine::Engine::HasCurrent())
        if (engine::Scene* scene = engine::Engine::Current().activeScene())
            found = scene->FindObjectOfType<EventManager>();
    // A failed search stores an empty handle, so the next call searches again and logs again.
    eventManager = engine::Ref<EventManager>(found);
    if (!found) {
        engine::Log::Error("An active EventManager must be present on a scene object of the scene.");
        return nullptr;
    }
    // The callers dereference the maps unchecked, so they must exist before the pointer is handed
    // out.
    found->Init();
    return found;
}

void EventManager::Init() {
    // Emplacing over an existing map would destroy it along with its listeners.
    if (!eventDictionary) eventDictionary.emplace();
    if (!pairEventDictionary) pairEventDictionary.emplace();
}

void EventManager::StartListening(EVENT_TYPE eventName, const Action& listener) {
    EventManager* bus = Instance();
    if (!bus) return;
    (*bus->eventDictionary)[eventName].AddListener(listener);
}

void EventManager::StopListening(EVENT_TYPE evenyName, const Action& listener) {
    // No search while the scene is being torn down: a dead bus means nothing to remove.
    EventManager* bus = eventManager.Get();
    if (!bus || !bus->eventDictionary) return;
    auto it = bus->eventDictionary->find(evenyName);
    // Uses find, not operator[], so removing from an unknown event adds no empty entry.
    if (it != bus->eventDictionary->end()) it->second.RemoveListener(listener);
}

void EventManager::TriggerEvent(EVENT_TYPE eventName) {
    EventManager* bus = Instance();
    if (!bus) return;
    engine::Engine::Current().trace().Emit("bus", {{"type", EventTypeName(eventName)}});
    auto it = bus->eventDictionary->find(eventName);
    if (it == bus->eventDictionary->end()) return;
    // Copied, so a listener that (un)subscribes cannot touch the raise in progress.
    const ActionEvent event = it->second;
    event.Invoke();
}

// Pair listeners live in their own map: TriggerEvent does not reach them, even for the same event
// type.
void EventManager::StartListening(EVENT_TYPE eventName, const ObjectPairAction& listener) {
    EventManager* bus = Instance();
    if (!bus) return;
    (*bus->pairEventDictionary)[eventName].AddListener(listener);
}

void EventManager::StopListening(EVENT_TYPE evenyName, const ObjectPairAction& listener) {
    EventManager* bus = eventManager.Get();
    if (!bus || !bus->pairEventDictionary) return;
    auto it = bus->pairEventDictionary->find(evenyName);
    if (it != bus->pairEventDictionary->end()) it->second.RemoveListener(listener);
}

void EventManager::TriggerPairEvent(EVENT_TYPE eventName, engine::GameObject* g1, engine::GameObject* g2) {
    EventManager* bus = Instance();
    if (!bus) return;
    engine::Engine::Current().trace().Emit("bus", {{"type", EventTypeName(eventName)}, {"pair", true}});
    auto it = bus->pairEventDictionary->find(eventName);
    if (it == bus->pairEventDictionary->end()) return;
    const ObjectPairEvent event = it->second;
    event.Invoke(g1, g2);
}

void EventManager::LoseLevel(const std::string& reason) {
    if (EventManager* bus = Instance()) {
        // With "A" and then "B" as reasons, "A" stays and is traced both times; an empty reason
        // leaves the place free for a later one.
        if (bus->lossReason.empty()) bus->lossReason = reason;
        engine::Engine::Current().trace().Emit("loss", {{"reason", bus->lossReason}});
    }
    // Raised on every call, so a caller that runs each frame must check the state first, as
    // LevelBounds does.
    TriggerEvent(EVENT_TYPE::GAME_OVER);
}

const std::string& EventManager::LossReason() {
    // Static, so the returned reference stays valid without a bus; the other reference lasts only
    // as long as the bus.
    static const std::string none;
    EventManager* bus = eventManager.Get();
    return bus ? bus->lossReason : none;
}

void StartListeningLevel(const Action& onStarted, const Action& onCleared, const Action& onGameOver) {
    if (onStarted) EventManager::StartListening(EVENT_TYPE::TAPPED_START, onStarted);
    if (onCleared) EventManager::StartListening(EVENT_TYPE::LEVEL_CLEAR, onCleared);
    if (onGameOver) EventManager::StartListening(EVENT_TYPE::GAME_OVER, onGameOver);
}

// Must mirror StartListeningLevel event for event, or a listener stays subscribed.
void StopListeningLevel(const Action& onStarted, const Action& onCleared, const Action& onGameOver) {
    if (onStarted) EventManager::StopListening(EVENT_TYPE::TAPPED_START, onStarted);
    if (onCleared) EventManager::StopListening(EVENT_TYPE::LEVEL_CLEAR, onCleared);
    if (onGameOver) EventManager::StopListening(EVENT_TYPE::GAME_OVER, onGameOver);
}

}  // namespace VESK_COMMON
